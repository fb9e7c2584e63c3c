/*
 * Shows what is being prepared or selected in a compact bar, with dialogs for the details. A
 * refresh reads the stores, decides between the image, the printer file and nothing, and keeps
 * that choice in shown_, which later decides the dialog that openInfo creates. A selected printer
 * file takes precedence over the image. The image dialog is a snapshot of the bar's texts, while
 * the file dialog listens to the stores itself and rebuilds its rows when the file, unit or locale
 * changes.
 */
#include "prepare/info/preview_info_bar.h"

#include "foundation/app_settings.h"
#include "foundation/bidi_text.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/units.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/icon_button.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/layout_margins.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "prepare/info/ink_amounts.h"
#include "prepare/info/print_file_info.h"
#include "prepare/page/file_intake.h"
#include "prepare/store/prepare_state.h"
#include "printer/printer_model.h"

#include <QDateTime>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kv {

namespace {

// The last second a date can show (31 December 9999, 23:59:59 UTC).
constexpr quint64 kLatestShownSecond = 253402300799ULL;

// Both rows use this, so their buttons share one object name; the bar's accessors tell them apart.
QToolButton* infoToolButton(QWidget* parent) {
  auto* button = new IconButton(glyph::info, QStringLiteral("previewInfoButton"),
                                AppLocalizations::of(parent).general_moreInfo(), parent, {.pixelSize = 22});
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// The bar's summary and the details dialog both take their size text from here, so the two agree.
QString lengthPair(const k5::filesystem::FileInfo& file, Unit unit, const QString& locale) {
  return formatSizePair(formatLength(unit, locale, static_cast<double>(file.printwidth()), false, true),
                        formatLength(unit, locale, static_cast<double>(file.printheight()), false, true), unit,
                        SizeJoin::tight);
}

QString dpiPair(const k5::filesystem::FileInfo& file) {
  return formatResolution(file.hdpi(), file.vdpi()) + QStringLiteral(" dpi");
}

// Unlike the other stores the selection is optional: null is a valid result, and callers test for
// it before they connect or read.
PrintFileSelection* selectionOrRegistered(PrintFileSelection* given) {
  if (given) return given;
  return serviceLocator().isRegistered<PrintFileSelection>() ? &serviceLocator().get<PrintFileSelection>() : nullptr;
}

}  // namespace

// Looks in the uploads first, so an id present in both maps gives the upload. The result is a
// copy, which stays valid when a later report replaces the printer's maps.
std::optional<k5::filesystem::FileInfo> printerFileById(const PrinterModel& printer, const QString& id) {
  const auto& fs = printer.filesystem();
  if (!fs) return std::nullopt;
  const std::string key = id.toStdString();
  if (const auto it = fs->uploadfiles().find(key); it != fs->uploadfiles().end()) return it->second;
  if (const auto it = fs->files().find(key); it != fs->files().end()) return it->second;
  return std::nullopt;
}

// The greedy first group runs to the last dot: "a.b.c" gives "a.b" and "a." gives "a". A name
// whose only dot comes first, such as ".abc", gives an empty text. The option lets the group cross
// line breaks in a name.
QString withoutLastExtension(const QString& fileName) {
  static const QRegularExpression pattern(QStringLiteral("^(.*)\\.[^.]*$"),
                                          QRegularExpression::DotMatchesEverythingOption);
  const auto match = pattern.match(fileName);
  return match.hasMatch() ? match.captured(1) : fileName;
}

QString formatProcessingTime(quint64 secondsSinceEpoch, const QString& localeText) {
  // The range is tested while the value is still unsigned; a count above the signed range would
  // turn negative in the cast below and pass for an early date.
  if (secondsSinceEpoch > kLatestShownSecond) return QStringLiteral("–");
  const QDateTime when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secondsSinceEpoch)).toLocalTime();
  if (!when.isValid()) return QStringLiteral("–");
  return formatFileDate(static_cast<qint64>(secondsSinceEpoch), localeText);
}

// Units other than centimetres and the two inch kinds keep the millimetre value. Fractional inches
// are shown as decimals here too. For example, 1234 mm in centimetres is 123.4, formatted with two
// decimals and then cut back to "123.4".
QString formatInfoLength(Unit unit, const QString& localeText, double millimetres) {
  double value = millimetres;
  if (unit == Unit::cm) value = millimetres / kMillimetresPerCentimetre;
  if (unit == Unit::fractInch || unit == Unit::deimalInch) value = millimetres / kMillimetresPerInch;
  const QLocale locale(localeText);
  QString text = formatGroupedDecimal(locale, std::round(value * 100) / 100, 2);
  // At most two decimals: trailing zeros and a bare separator go. The text already has Latin
  // digits and separators, also where the locale's own are Arabic ("282.00" stayed in ar).
  const QString point = bidi::latinDigits(locale.decimalPoint());
  // Zeros are cut only when there is a decimal separator, as a plain "100" would otherwise shrink
  // to "1". "100.00" loses its zeros first and then the separator.
  if (text.contains(point)) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(point)) text.chop(point.size());
  }
  return text;
}

// ---- PreviewInfoBar -----------------------------------------------------------------------

PreviewInfoBar::PreviewInfoBar(PreviewInfoBarStores stores, QWidget* parent)
    : QFrame(parent),
      stores_(stores),
      state_(&storeOrLocated(stores.state)),
      settings_(&storeOrLocated(stores.settings)),
      printer_(&storeOrLocated(stores.printer)) {
  // Only the selection is written back into stores_. The other resolved stores live in state_,
  // settings_ and printer_, so the entries in stores_ may still be null.
  stores_.selection = selectionOrRegistered(stores_.selection);
  setObjectName(QStringLiteral("previewInfoBar"));
  setRole(this, roles::infoBar);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 60));
  setGraphicsEffect(shadow);
  auto* layout = new QHBoxLayout(this);
  setStartEndMargins(layout, {32, 6, 16, 6});

  // The image's row; the field lives as long as the bar, so typing is never interrupted.
  imageRow_ = new QWidget(this);
  auto* imageLayout = new QHBoxLayout(imageRow_);
  imageLayout->setContentsMargins(0, 0, 0, 0);
  imageLayout->setSpacing(0);
  name_ = new QLineEdit(imageRow_);
  name_->setObjectName(QStringLiteral("imageNameField"));
  name_->setFixedWidth(170);
  imageLayout->addWidget(name_);
  imageLayout->addSpacing(8);
  size_ = makeLabel(LabelRole::value, QString(), imageRow_, QStringLiteral("imageSizeText"));
  imageLayout->addWidget(size_);
  info_ = infoToolButton(imageRow_);
  imageLayout->addWidget(info_);
  // Both info buttons call the same slot, which goes by shown_ and not by the button pressed.
  connect(info_, &QToolButton::clicked, this, &PreviewInfoBar::openInfo);
  // textEdited fires for the user's typing but not for setText, so a name that refresh copies into
  // the field is not sent back to the store.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { state_->setImageName(text); });
  layout->addWidget(imageRow_);

  // The printer file's summary: plain labels, the struck "ICC" its own.
  // The row takes the window's direction, as the image's does: its info button stands at the
  // end. Only the sizes, resolution and date read as one technical line, left to right in
  // every locale.
  fileRow_ = new QWidget(this);
  auto* fileLayout = new QHBoxLayout(fileRow_);
  fileLayout->setContentsMargins(0, 0, 0, 0);
  fileLayout->setSpacing(0);
  auto* fileLine = new QWidget(fileRow_);
  fileLine->setObjectName(QStringLiteral("fileSummaryLine"));
  fileLine->setLayoutDirection(Qt::LeftToRight);
  auto* lineLayout = new QHBoxLayout(fileLine);
  lineLayout->setContentsMargins(0, 0, 0, 0);
  lineLayout->setSpacing(0);
  summary_ = makeLabel(LabelRole::value, QString(), fileLine, QStringLiteral("fileSummaryText"));
  icc_ = makeLabel(LabelRole::value, QStringLiteral("ICC"), fileLine, QStringLiteral("fileIccText"));
  date_ = makeLabel(LabelRole::value, QString(), fileLine, QStringLiteral("fileDateText"));
  lineLayout->addWidget(summary_);
  lineLayout->addWidget(icc_);
  lineLayout->addWidget(date_);
  fileLayout->addWidget(fileLine);
  fileInfo_ = infoToolButton(fileRow_);
  fileLayout->addWidget(fileInfo_);
  connect(fileInfo_, &QToolButton::clicked, this, &PreviewInfoBar::openInfo);
  layout->addWidget(fileRow_);

  connect(state_, &PrepareState::changed, this, &PreviewInfoBar::refresh);
  connect(settings_, &AppSettings::changed, this, &PreviewInfoBar::refresh);
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  // Without a selection the bar can show only the image or nothing.
  if (stores_.selection) {
    connect(stores_.selection, &PrintFileSelection::selectionChanged, this, &PreviewInfoBar::refresh);
  }
  // The first call fills the labels and sets the visibility, so it has to come after all the
  // widgets exist.
  refresh();
}

void PreviewInfoBar::refresh() {
  // The store's name into the field only when it is new; a name the field already holds (the
  // user's own typing coming back) leaves the text and the cursor alone.
  const QString storeName = state_->imageName().value_or(QString());
  // When the user types "ab", the store reports "ab" back: lastCopied_ takes it, but the field
  // already matches and is not set, which would move the cursor to the end. While the store's name
  // stays the same, the field is not touched at all.
  if (storeName != lastCopied_) {
    lastCopied_ = storeName;
    if (name_->text() != storeName) name_->setText(storeName);
  }
  const Unit unit = settings_->effectiveUnit();
  const QString locale = settings_->localeText();
  const auto selected = stores_.selection ? stores_.selection->selectedFileId() : std::nullopt;
  // Starts from nothing, so a branch that finds no size or no file leaves the bar hidden.
  shown_ = Shown::nothing;
  // A selected id that the printer does not know hides the bar; it does not fall back to the
  // image.
  if (!selected) {
    // Each axis chooses for itself: a custom width can stand beside a natural height. If either
    // axis has neither value, the image's row is not shown.
    const auto width = state_->customWidth() ? state_->customWidth() : state_->naturalWidth();
    const auto height = state_->customHeight() ? state_->customHeight() : state_->naturalHeight();
    if (width && height) {
      shown_ = Shown::image;
      // Both texts are kept as members so that the image dialog opens with exactly what the bar
      // shows.
      widthText_ = formatInfoLength(unit, locale, static_cast<double>(*width));
      heightText_ = formatInfoLength(unit, locale, static_cast<double>(*height));
      size_->setText(formatSizePair(widthText_, heightText_, unit, SizeJoin::spaced));
    }
  } else if (const auto file = printerFileById(*printer_, *selected)) {
    shown_ = Shown::printerFile;
    // Values only, read left to right as the row is: isolated as a whole.
    summary_->setText(bidi::leftToRight(lengthPair(*file, unit, locale) + QStringLiteral(" | ") + dpiPair(*file) +
                                        QStringLiteral(" | ")));
    // "ICC" stays in the line either way; it is struck through when the file was made without a
    // profile.
    setTextStrikeOut(icc_, !file->iccprofileused());
    // An Arabic or Hebrew time ends with its own word ("2:34 م"), which would turn the label
    // right to left and move its separator to the far end.
    date_->setText(QStringLiteral(" | ") + bidi::leftToRight(formatProcessingTime(file->processingtime(), locale)));
  }
  // At most one row is visible, and the bar itself is hidden when neither is.
  imageRow_->setVisible(shown_ == Shown::image);
  fileRow_->setVisible(shown_ == Shown::printerFile);
  setVisible(shown_ != Shown::nothing);
  // The size is adjusted after the rows are switched, because hidden rows take no space in the
  // layout. The signal comes last so that listeners find the new size.
  adjustSize();
  emit refreshed();
}

// With nothing shown no dialog is made, and the click has no effect.
void PreviewInfoBar::openInfo() {
  QDialog* dialog = nullptr;
  if (shown_ == Shown::image) {
    // The dialog gets finished texts, so later changes to the image or the unit do not reach it
    // while it is open.
    dialog = new ImageInfoDialog(state_->imageName(), widthText_, heightText_, settings_->effectiveUnit(), window());
  } else if (shown_ == Shown::printerFile) {
    // A copy of the stores is completed with the resolved settings and printer, so the dialog
    // follows the same objects as the bar and need not look them up again.
    PreviewInfoBarStores stores = stores_;
    stores.settings = settings_;
    stores.printer = printer_;
    dialog = new PrintFileDetails(stores, window());
  }
  if (dialog) openDialogFrom(this, dialog, stores_.navigator);
}

// ---- ImageInfoDialog ----------------------------------------------------------------------

ImageInfoDialog::ImageInfoDialog(const std::optional<QString>& imageName, QString widthText, QString heightText,
                                 Unit unit, QWidget* parent)
    : QDialog(parent) {
  // All texts are set once here; nothing connects this dialog to a store.
  setObjectName(QStringLiteral("imageInfoDialog"));
  setModal(true);
  // The fixed text stands in only when there is no name at all; a name that is present but empty
  // gives an empty title.
  const QString title = imageName.value_or(QStringLiteral("image name"));
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  QLabel* heading = makeLabel(LabelRole::title, title, this, QStringLiteral("dialogTitle"));
  layout->addWidget(heading);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  QLabel* content = makeLabel(LabelRole::body,
                              QStringLiteral("Size: ") + formatSizePair(widthText, heightText, unit, SizeJoin::spaced),
                              scroll, QStringLiteral("dialogContent"));
  // The scroll area takes ownership of the label here.
  scroll->setWidget(content);
  layout->addWidget(scroll, 1);
  auto* close = new QPushButton(escapeMnemonics(AppLocalizations::of(parent ? parent : this).general_close()), this);
  close->setObjectName(QStringLiteral("closeButton"));
  connectCloseAction(close);
  layout->addWidget(close, 0, Qt::AlignRight);
  resize(360, 180);
}

// Finds the label by the object name given in the constructor, as contentText does, so name and
// lookup must change together.
QString ImageInfoDialog::titleText() const { return findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(); }

QString ImageInfoDialog::contentText() const { return findChild<QLabel*>(QStringLiteral("dialogContent"))->text(); }

// ---- PrintFileDetails ---------------------------------------------------------------------

PrintFileDetails::PrintFileDetails(PreviewInfoBarStores stores, QWidget* parent)
    : QDialog(parent),
      settings_(&storeOrLocated(stores.settings)),
      printer_(&storeOrLocated(stores.printer)),
      selection_(selectionOrRegistered(stores.selection)) {
  setObjectName(QStringLiteral("printFileDetails"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  title_ = makeLabel(LabelRole::title, QString(), this, QStringLiteral("dialogTitle"));
  layout->addWidget(title_);
  auto* scroll = new QScrollArea(this);
  // refresh finds the scroll area by this name, so it must be set before the first refresh.
  scroll->setObjectName(QStringLiteral("detailsScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  layout->addWidget(scroll, 1);
  auto* close = new QPushButton(escapeMnemonics(AppLocalizations::of(parent ? parent : this).general_close()), this);
  close->setObjectName(QStringLiteral("closeButton"));
  connectCloseAction(close);
  layout->addWidget(close, 0, Qt::AlignRight);
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  connect(settings_, &AppSettings::changed, this, &PrintFileDetails::refresh);
  // With no selection store the dialog stays at "No file selected".
  if (selection_) connect(selection_, &PrintFileSelection::selectionChanged, this, &PrintFileDetails::refresh);
  // Runs last because it needs the title label and the scroll area.
  refresh();
  resize(420, 640);
}

// Rebuilds the whole content instead of updating single labels, but only when something shown may
// have changed.
void PrintFileDetails::refresh() {
  const auto id = selection_ ? selection_->selectedFileId() : std::nullopt;
  const auto file = id ? printerFileById(*printer_, *id) : std::nullopt;
  const Unit unit = settings_->effectiveUnit();
  const QString locale = settings_->localeText();
  // The key joins the file's serialized bytes, the unit and the locale, so a change in any of them
  // causes a rebuild. Base64 turns the bytes into plain text, and "-" is not in its alphabet, so
  // having no file cannot be confused with a file.
  const QString key = (file ? QString::fromLatin1(QByteArray::fromStdString(file->SerializeAsString()).toBase64())
                            : QStringLiteral("-")) +
                      QString::number(static_cast<int>(unit)) + locale;
  // A printer report that leaves this file as it was ends here, which keeps the rows and the
  // scroll position. The test of content_ ensures that a first build takes place.
  if (key == builtKey_ && content_) return;
  builtKey_ = key;
  // This copy also decides showsFile and whether lines returns anything.
  shown_ = file;
  auto* scroll = findChild<QScrollArea*>(QStringLiteral("detailsScroll"));
  // The new content is built beside the old one, which stays in the scroll area until setWidget
  // replaces and deletes it. From here on content_ already points to the new widget.
  content_ = new QWidget(scroll);
  content_->setObjectName(QStringLiteral("detailsContent"));
  auto* column = new QVBoxLayout(content_);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeading);
  // An empty content is still installed, so that the rows of the file shown before are removed and
  // not just hidden.
  if (!file) {
    title_->setText(QStringLiteral("No file selected"));
    setWindowTitle(title_->text());
    scroll->setWidget(content_);  // deletes the former content
    scroll->setVisible(false);
    return;
  }
  scroll->setVisible(true);
  const AppLocalizations& texts = AppLocalizations::of(this);
  const QString name = QString::fromStdString(file->filename());
  // The title drops the extension; the full name appears in its own group further down.
  title_->setText(withoutLastExtension(name));
  setWindowTitle(title_->text());
  // The object name matters: lines collects labels by it, so a label under another name would be
  // missing from its result.
  const auto line = [&](const QString& text, const char* objectName = "detailsLine") {
    QLabel* label = makeLabel(LabelRole::body, text, content_, QString::fromLatin1(objectName));
    column->addWidget(label);
    return label;
  };
  line(labelWithColon(texts.general_size()) + u' ' + lengthPair(*file, unit, locale));
  column->addSpacing(16);
  line(labelWithColon(texts.print_step_selectImage_details_resolution()) + u' ' + dpiPair(*file));
  // The profile names are shown only when a profile was used. The labels are created row by row,
  // which gives lines the order input label, input name, output label, output name.
  if (file->iccprofileused()) {
    column->addSpacing(16);
    auto* table = new QGridLayout();
    table->setHorizontalSpacing(8);
    const QString lineName = QStringLiteral("detailsLine");
    table->addWidget(makeLabel(LabelRole::body, labelWithColon(texts.general_icc_input()), content_, lineName), 0, 0);
    table->addWidget(makeLabel(LabelRole::value, QString::fromStdString(file->iccinputprofile()), content_, lineName),
                     0, 1);
    table->addWidget(makeLabel(LabelRole::body, labelWithColon(texts.general_icc_output()), content_, lineName), 1, 0);
    table->addWidget(makeLabel(LabelRole::value, QString::fromStdString(file->iccoutputprofile()), content_, lineName),
                     1, 1);
    table->setColumnStretch(1, 1);
    column->addLayout(table);
  }
  column->addSpacing(16);
  const auto& ink = file->inkestimate();
  // The estimate's values are taken as picolitres as they stand; the droplet factor in
  // inkMapFromDroplets is not applied.
  InkMap map{{Channel::cyan, static_cast<double>(ink.cyan())},
             {Channel::magenta, static_cast<double>(ink.magenta())},
             {Channel::yellow, static_cast<double>(ink.yellow())},
             {Channel::key, static_cast<double>(ink.key())}};
  // Without a fifth value there is no row for it. A value of 0 that is present adds a row, which
  // InkAmountRow leaves empty.
  if (ink.has_fifth()) map.emplace_back(Channel::fifth, static_cast<double>(ink.fifth()));
  // The total covers the four colours and leaves out the white ink: 1e9, 2e9, 3e9 and 0.5e9
  // picolitres make 6.5 millilitres, whatever the fifth amount is.
  double total = 0;
  for (const Channel c : {Channel::cyan, Channel::magenta, Channel::yellow, Channel::key}) total += inkAmount(map, c);
  line(labelWithColon(texts.print_step_selectImage_details_total_ink()) + u' ' + formatMillilitres(total));
  auto* inks = new QWidget(content_);
  inks->setObjectName(QStringLiteral("inkList"));
  // At least 200 wide, wider for long ink names; as tall as its rows.
  inks->setMinimumWidth(200);
  inks->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* inkColumn = new QVBoxLayout(inks);
  inkColumn->setContentsMargins(0, 0, 0, 0);
  // Each row receives the whole map, not just its own amount, because its bar is drawn relative to
  // the largest one.
  for (const auto& [channel, amount] : map) inkColumn->addWidget(new InkAmountRow(map, channel, inks));
  inkColumn->addStretch();
  column->addWidget(inks);
  // Label and value become two labels under each other, so each group adds two entries to lines,
  // the second one empty when the value is.
  const auto group = [&](const QString& label, const QString& value) {
    line(labelWithColon(label));
    line(value, "detailsValue");
    column->addSpacing(6);
  };
  group(texts.print_step_selectImage_details_date(), formatProcessingTime(file->processingtime(), locale));
  group(texts.general_file_size(), formatByteSize(static_cast<double>(file->filesize())));
  group(texts.print_step_selectImage_details_fileName(), name);
  group(texts.general_engine_version(), QString::fromStdString(file->engineversion()));
  // Handed over only once the layout is filled, as a scroll area needs the widget's layout in
  // place to show it properly. This also deletes the former content.
  scroll->setWidget(content_);
}

QString PrintFileDetails::titleText() const { return title_->text(); }

// Reads the texts back from the labels in the order they were created. Labels with other names,
// such as the ink rows' amounts, are left out, and without a file the list is empty.
QStringList PrintFileDetails::lines() const {
  QStringList out;
  if (!content_ || !shown_) return out;
  for (const QLabel* label : content_->findChildren<QLabel*>()) {
    if (label->objectName() == QStringLiteral("detailsLine") || label->objectName() == QStringLiteral("detailsValue")) {
      out << label->text();
    }
  }
  return out;
}

}  // namespace kv
