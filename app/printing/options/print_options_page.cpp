/*
 * Builds the print options step: a preview and info card of the selected file beside, or above, a
 * scrolling column of options. The stores hold the truth. Controls write to them, their change
 * signals lead to refresh(), and refreshOnce() copies the stored values back into the controls,
 * correcting a mode or pass count that does not suit the file. The constructor builds the column
 * section by section, and the order matters, because later steps and the event filter use widgets
 * made earlier. Without a selected file an empty placeholder stands in for the content, and the
 * option controls stay built but hidden.
 */
#include "printing/options/print_options_page.h"

#include "controls/channel_names.h"
#include "controls/widgets/printer_connection_gate.h"
#include "foundation/app_settings.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/units.h"
#include "foundation/widgets/icon_button.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/divided_slider.h"
#include "foundation/widgets/flow_layout.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/layout_margins.h"
#include "foundation/widgets/number_field.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/button_row.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/roles.h"
#include "foundation/widgets/stacking_row.h"
#include "l10n/app_localizations.h"
#include "prepare/info/preview_views.h"
#include "prepare/info/print_file_info.h"
#include "controls/printer_dialogs.h"
#include "foundation/coalesced_refresh.h"
#include "printer/printer_model.h"
#include "printing/home/floating_button.h"
#include "printing/options/print_options_rules.h"
#include "printing/print_estimates.h"
#include "printing/print_start.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

using k5::globals::InkChannel;
using k5::printjob::ChannelMode;

// A rounded, full-width surface whose look says whether its value differs from the default
// (the theme's option row, quiet at the default).
// A row at its default fades its texts to 38 % of the text colour; set, they are full black.
void styleRow(QWidget* row, bool set) {
  // The style sheet and the label painting read these dynamic properties. An empty reason means
  // the label is not faded, so the same call also undoes an earlier fade. Labels added to the row
  // after this call keep their look until the row is styled again.
  row->setProperty("optionRow", true);
  for (QLabel* label : row->findChildren<QLabel*>()) {
    label->setProperty(kFadedTextReasonProperty,
                       set ? QString() : QStringLiteral("a print option at its default is drawn at 38 %"));
  }
  setStyleProperty(row, "set", set);
}

QPushButton* toggle(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setCheckable(true);
  // An auto-default button inside a dialog can be pressed by the Enter key, which would switch an
  // option unasked.
  button->setAutoDefault(false);
  button->setMinimumHeight(40);
  return button;
}

// The toggle rows: the theme's toggles, the checked one in the primary colours (a row stacks
// where they do not fit, see StackingRowLayout).
void styleToggles(QWidget* holder) {
  holder->setProperty("toggleRow", true);
  holder->setProperty(kCheckedLabelColorProperty, AppTheme::current().colors().onPrimary);
}

QString channelLetters(InkChannel channel, const AppLocalizations& t) { return channelName(channel, t).left(2); }

// The selected file in the printer's files or uploads (an upload wins), copied.
std::optional<k5::filesystem::FileInfo> selectedFileInfo(const PrintOptionsModel& options,
                                                         const PrinterModel& printer) {
  const auto& id = options.selectedFile();
  const auto& fs = printer.filesystem();
  // No selection and no file list from the printer yet are treated alike, and so is an id found in
  // neither map below: the page then shows its placeholder.
  if (!id || !fs) return std::nullopt;
  const std::string key = id->toStdString();
  if (const auto it = fs->uploadfiles().find(key); it != fs->uploadfiles().end()) return it->second;
  if (const auto it = fs->files().find(key); it != fs->files().end()) return it->second;
  return std::nullopt;
}

// The bottom fade over the options column.
class Fade : public QWidget {
 public:
  explicit Fade(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("printOptionsFade"));
    // The fade lies over the last visible rows, so clicks must pass through it to the controls
    // underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    QColor surface = AppTheme::current().colors().surface;
    // Both ends use the same surface colour and differ only in opacity, so the rows seem to
    // dissolve into the page in light and dark themes alike.
    QColor clear = surface;
    clear.setAlpha(0);
    g.setColorAt(0, clear);
    g.setColorAt(1, surface);
    p.fillRect(rect(), g);
  }
};

}  // namespace

QString printEstimateText(const PrintTimeEstimate& estimate, const QString& localeText) {
  // An estimate that could not be made, or whose seconds do not convert to a whole number, is
  // shown as a dash and not as a duration of zero.
  if (!estimate.ok()) return QStringLiteral("–");
  const auto seconds = wholeSeconds(estimate.seconds);
  if (!seconds) return QStringLiteral("–");
  // A negative duration is raised to zero, so -3 seconds is formatted like 0.
  return formatDuration(std::max<std::int64_t>(0, *seconds), localeText, false);
}

// ---- PrintOptionsSection ------------------------------------------------------------------

PrintOptionsSection::PrintOptionsSection(const k5::filesystem::FileInfo& info, PrintOptionsPageStores stores,
                                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("printOptionsSection"));
  AppSettings& settings = storeOrLocated(stores.settings);
  layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(kGap);
  thumbnail_ = new PrinterFileThumbnail(QString::fromStdString(info.fileid()), stores.printer, this);
  thumbnail_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  card_ = new PrintFileInfoCard(info, settings.unit(), settings.localeText(), this);
  // The widget has not been laid out yet, so this first arrangement may rest on a provisional
  // size; resizeEvent() rearranges it once the real size is known.
  arrange();
}

// Stacks in two cases: too narrow for two columns, or upright and tall enough to give the
// thumbnail room above the card. An upright section that is wide enough but not taller than
// kStackAboveHeight stays side by side.
bool PrintOptionsSection::stacksAt(QSize size) {
  return size.width() < kStackBelowWidth || (size.height() > size.width() && size.height() > kStackAboveHeight);
}

void PrintOptionsSection::arrange() {
  stacked_ = stacksAt(size());
  while (layout_->count() > 0) layout_->takeAt(0);
  if (stacked_) {
    layout_->setDirection(QBoxLayout::TopToBottom);
    layout_->addWidget(thumbnail_, 1);
    layout_->addWidget(card_, 0);
  } else {
    layout_->setDirection(QBoxLayout::LeftToRight);
    layout_->addWidget(card_, 0, Qt::AlignTop);
    layout_->addWidget(thumbnail_, 1);
  }
}

void PrintOptionsSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layout is touched only when the answer flips, so an ordinary resize does not shuffle the
  // widgets.
  if (stacksAt(size()) != stacked_) arrange();
}

// ---- PrintModeChooser ---------------------------------------------------------------------

PrintModeChooser::PrintModeChooser(InkChannel channel, PrintOptionsModel* options, QWidget* parent)
    : QWidget(parent), channel_(channel), options_(options) {
  setObjectName(QStringLiteral("channelChooser%1").arg(static_cast<int>(channel)));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  row->addWidget(makeLabel(LabelRole::body, channelLetters(channel, AppLocalizations::of(parent ? parent : this)), this,
                           QStringLiteral("channelLetters")));
  combo_ = new QComboBox(this);
  combo_->setObjectName(QStringLiteral("channelMode"));
  combo_->setMinimumWidth(50);
  // Walks the enum by number, so the modes from NO to MIDDLE_FULL have to stay consecutive. Each
  // one needs a case in shortLabel(), or its entry appears without text. The number is kept as
  // item data, which frees the lookups from the position in the list.
  for (int m = ChannelMode::NO; m <= ChannelMode::MIDDLE_FULL; ++m) {
    combo_->addItem(shortLabel(static_cast<ChannelMode>(m)), m);
  }
  row->addWidget(combo_);
  // Qt emits activated only for a choice made by the user, so the index set in refresh() never
  // writes back to the store.
  connect(combo_, &QComboBox::activated, this, [this](int index) {
    if (options_) options_->setCustomChannelMode(channel_, static_cast<ChannelMode>(combo_->itemData(index).toInt()));
  });
  refresh();
}

void PrintModeChooser::refresh() {
  if (!options_) return;
  const auto& modes = options_->customChannelModes();
  const auto it = modes.find(channel_);
  // A channel without an entry in the map counts as NORMAL; it is only shown that way, and nothing
  // is stored until the user picks a mode.
  const ChannelMode mode = it == modes.end() ? ChannelMode::NORMAL : it->second;
  const QSignalBlocker block(combo_);
  combo_->setCurrentIndex(combo_->findData(static_cast<int>(mode)));
}

QString PrintModeChooser::shortLabel(ChannelMode mode) {
  switch (mode) {
    case ChannelMode::NO:
      return QStringLiteral("No");
    case ChannelMode::NORMAL:
      return QStringLiteral("Nrml");
    case ChannelMode::FULL:
      return QStringLiteral("Full");
    case ChannelMode::LEFT:
      return QStringLiteral("Lft");
    case ChannelMode::RIGHT:
      return QStringLiteral("Rgt");
    case ChannelMode::LEFT_FULL:
      return QStringLiteral("LftF");
    case ChannelMode::RIGHT_FULL:
      return QStringLiteral("RgtF");
    case ChannelMode::OUTSIDE:
      return QStringLiteral("Out");
    case ChannelMode::MIDDLE:
      return QStringLiteral("Mid");
    case ChannelMode::MIDDLE_FULL:
      return QStringLiteral("MidF");
    default:
      break;
  }
  return {};
}

// ---- StartSwathDialog ---------------------------------------------------------------------

StartSwathDialog::StartSwathDialog(PrintOptionsModel* options, QWidget* parent) : QDialog(parent), options_(options) {
  setObjectName(QStringLiteral("startSwathDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  setWindowTitle(texts.print_step_options_startAt());
  auto* column = new QVBoxLayout(this);
  setDialogPadding(column);
  QLabel* title = makeDialogTitle(texts.print_step_options_startAt(), this, QStringLiteral("title"));
  column->addWidget(title);
  NumberFieldOptions o;
  o.autofocus = true;
  // The store counts swaths from 0 and the field from 1: a stored 4 is shown as 5. Without a store
  // the field starts at 1.
  o.initialValue = QString::number(options_ ? options_->startAt() + 1 : 1);
  // Every edit goes straight to the store through onTyped(). Closing the dialog in whatever way
  // therefore keeps what was typed, and there is no step that applies or reverts it.
  o.onChanged = [this](const QString& text) { onTyped(text); };
  o.onSubmitted = [this](const QString&) { accept(); };
  const QString tooLarge = texts.print_step_options_startAt_tooLarge(QString::number(kMaxTypedStartSwath));
  // The message is captured by value because the field keeps the validator after this constructor
  // has returned. Only a number that is too large is reported as an error.
  o.validator = [tooLarge](const QString& text) -> std::optional<QString> {
    if (readStartSwath(text).tooLarge) return tooLarge;
    return std::nullopt;
  };
  field_ = new NumberField(std::move(o), this);
  field_->setObjectName(QStringLiteral("startSwathField"));
  field_->setFixedWidth(200);
  field_->lineEdit()->selectAll();
  column->addWidget(field_);
  reset_ = new QPushButton(escapeMnemonics(texts.general_reset()), this);
  reset_->setObjectName(QStringLiteral("resetButton"));
  // With auto-default left on, Enter in the field could press Reset as the dialog's default button
  // and discard the number; now Enter reaches onSubmitted.
  reset_->setAutoDefault(false);
  close_ = new QPushButton(escapeMnemonics(texts.general_close()), this);
  close_->setObjectName(QStringLiteral("closeButton"));
  close_->setAutoDefault(false);
  column->addLayout(makeButtonRow({{reset_, ButtonRole::destructive}, {close_, ButtonRole::primary}}));
  connect(reset_, &QPushButton::clicked, this, [this] {
    if (options_) options_->setStartAt(0);
    accept();
  });
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

void StartSwathDialog::onTyped(const QString& text) {
  const StartSwathEntry entry = readStartSwath(text);
  // The typed text is replaced by 1 when the parser asks for it, and the cursor goes behind the
  // digit so that typing continues there.
  if (entry.showOne) {
    field_->setText(QStringLiteral("1"));
    field_->lineEdit()->setCursorPosition(1);
  }
  // A swath the job message cannot carry is not stored; the field says why.
  if (entry.startAt && options_) options_->setStartAt(*entry.startAt);
  // Validated last, so the message fits the text that is now in the field, including a replaced
  // one.
  field_->validate();
}

// ---- PrintOptionsPage ---------------------------------------------------------------------

PrintOptionsPage::PrintOptionsPage(PrintOptionsPageStores stores, QWidget* parent)
    : QWidget(parent),
      options_(&storeOrLocated(stores.options)),
      printer_(&storeOrLocated(stores.printer)),
      settings_(&storeOrLocated(stores.settings)),
      navigator_(stores.navigator ? stores.navigator : &navigatorKey()) {
  setObjectName(QStringLiteral("printOptionsPage"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  QVBoxLayout* outer = buildPageStack();
  buildInkTemperatureBanner(outer, texts);
  QVBoxLayout* column = buildOptionsColumn(outer);
  // The sections are parented to the scroll area's inner widget, which owns the column layout, and
  // not to the page.
  QWidget* inner = column->parentWidget();
  buildModeSection(inner, column, texts);
  buildPassesSection(inner, column, texts);
  buildEstimateRow(inner, column, texts);
  buildDirectionSection(inner, column, texts);
  buildDriveToLaserSection(inner, column, texts);
  buildStartSwathSection(inner, column, texts);
  column->addStretch(1);
  scroll_->setWidget(inner);
  // Made after the column is in place and before the filters are installed, because a resize event
  // caught by the filter calls placeFade(), which uses fade_ at once. It is a child of the scroll
  // area and not of the scrolled widget, so it stays put while the rows move.
  fade_ = new Fade(scroll_);
  scroll_->installEventFilter(this);              // the fade follows the column's height
  scroll_->viewport()->installEventFilter(this);  // and the room the scroll bar leaves

  connect(options_, &PrintOptionsModel::changed, this, &PrintOptionsPage::refresh);
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  connect(settings_, &AppSettings::changed, this, &PrintOptionsPage::refresh);
  // The first fill. It may find no selected file and leave the placeholder showing; resizeEvent()
  // still places the column then.
  refresh();
}

QVBoxLayout* PrintOptionsPage::buildPageStack() {
  // Two layers, one visible at a time: the empty placeholder and the content. showsFile() simply
  // asks which of them is current.
  stack_ = new QStackedLayout(this);
  placeholder_ = new QWidget(this);
  placeholder_->setObjectName(QStringLiteral("printOptionsPlaceholder"));
  stack_->addWidget(placeholder_);
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("printOptionsContent"));
  stack_->addWidget(content_);
  auto* outer = new QVBoxLayout(content_);
  outer->setContentsMargins(16, 8, 16, kPageBottomMargin);
  outer->setSpacing(8);
  return outer;
}

// The banner while the inks are colder than set.
void PrintOptionsPage::buildInkTemperatureBanner(QVBoxLayout* outer, const AppLocalizations& texts) {
  banner_ = new QWidget(content_);
  banner_->setObjectName(QStringLiteral("inkTemperatureBanner"));
  setRole(banner_, roles::dangerBanner);
  // A plain QWidget paints no style sheet background without this attribute, so the banner would
  // lose its colour.
  banner_->setAttribute(Qt::WA_StyledBackground);
  auto* bannerRow = new QHBoxLayout(banner_);
  setStartEndMargins(bannerRow, {12, 4, 4, 4});
  bannerText_ = makeLabel(LabelRole::body, QString(), banner_, QStringLiteral("bannerText"));
  bannerRow->addWidget(bannerText_, 1);
  bannerButton_ = new IconButton(glyph::thermostat, QStringLiteral("inkTemperatureButton"),
                                 texts.print_step_confirm_inkTempDiffPopup_title(), banner_,
                                 {.color = AppTheme::current().readable().onError});
  bannerRow->addWidget(bannerButton_);
  connect(bannerButton_, &QToolButton::clicked, this, [this] { InkTemperatureDialog::open(*printer_, *navigator_); });
  outer->addWidget(banner_);
}

QVBoxLayout* PrintOptionsPage::buildOptionsColumn(QVBoxLayout* outer) {
  // Holds the file section and the options column. Only the holder is put in place here:
  // refreshOnce() inserts the section at the front when a file is known, and place() adds the
  // column on its first run.
  auto* bodyHolder = new QWidget(content_);
  body_ = new QBoxLayout(QBoxLayout::LeftToRight, bodyHolder);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(16);
  outer->addWidget(bodyHolder, 1);

  // The options column, and below it the floating print button's corner, kept free so that no
  // row is ever under the button, however the column is scrolled.
  columnHolder_ = new QWidget(bodyHolder);
  columnHolder_->setObjectName(QStringLiteral("printOptionsColumnHolder"));
  auto* holderLine = new QVBoxLayout(columnHolder_);
  holderLine->setContentsMargins(0, 0, 0, 0);
  holderLine->setSpacing(0);
  scroll_ = new QScrollArea(columnHolder_);
  holderLine->addWidget(scroll_, 1);
  holderLine->addSpacing(floatingButtonRoom());
  scroll_->setObjectName(QStringLiteral("printOptionsColumn"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The rows are fitted to the column's width by the resizable widget, so only vertical scrolling
  // is offered.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(scroll_);
  inner->setObjectName(QStringLiteral("printOptionsColumnInner"));
  auto* column = new QVBoxLayout(inner);
  // Room below the last row for the fade, and before the scroll bar at the end side.
  setStartEndMargins(column, {0, 0, 8, kFadeHeight});
  column->setSpacing(6);
  return column;
}

void PrintOptionsPage::buildModeSection(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts) {
  buildModeRow(inner, column, texts);
  buildCustomModeRow(inner, column);
  modeCaption_ =
      makeLabel(LabelRole::caption, texts.print_step_options_mode_description(), inner, QStringLiteral("modeCaption"));
  column->addWidget(modeCaption_);
  column->addSpacing(8);
}

void PrintOptionsPage::buildModeRow(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts) {
  modeRow_ = new QWidget(inner);
  modeRow_->setObjectName(QStringLiteral("modeRow"));
  modeRow_->setAttribute(Qt::WA_StyledBackground);
  modeRow_->setCursor(Qt::PointingHandCursor);
  // The row and its label are both watched, so that a press beside the combo box opens it too; see
  // eventFilter().
  modeRow_->installEventFilter(this);
  auto* modeLine = new QHBoxLayout(modeRow_);
  setStartEndMargins(modeLine, {12, 4, 8, 4});
  modeLabel_ = makeLabel(LabelRole::body, texts.print_step_options_mode(), modeRow_, QStringLiteral("modeLabel"));
  modeLabel_->installEventFilter(this);
  modeLine->addWidget(modeLabel_, 1);
  modeChooser_ = new QComboBox(modeRow_);
  modeChooser_->setObjectName(QStringLiteral("modeChooser"));
  modeLine->addWidget(modeChooser_);
  // The mode is read from the item data and not from the index, since the list's content and order
  // change with the file and the settings.
  connect(modeChooser_, &QComboBox::activated, this,
          [this](int index) { options_->setPrintMode(static_cast<PrintMode>(modeChooser_->itemData(index).toInt())); });
  column->addWidget(modeRow_);
}

// The custom mode's head modes.
void PrintOptionsPage::buildCustomModeRow(QWidget* inner, QVBoxLayout* column) {
  customRow_ = new QWidget(inner);
  customRow_->setObjectName(QStringLiteral("customModeRow"));
  auto* customLine = new FlowLayout(customRow_, 8, 4);
  customLine->setContentsMargins(0, 0, 0, 0);
  // One chooser for each of five channels, in the order they appear. The pointers are kept because
  // refreshOnce() has to update them whenever the store changes; the row itself is visible only in
  // the custom mode.
  for (InkChannel ch :
       {InkChannel::CYAN, InkChannel::MAGENTA, InkChannel::YELLOW, InkChannel::KEY, InkChannel::FIFTH}) {
    auto* chooser = new PrintModeChooser(ch, options_, customRow_);
    channelChoosers_.push_back(chooser);
    customLine->addWidget(chooser);
  }
  column->addWidget(customRow_);
}

void PrintOptionsPage::buildPassesSection(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts) {
  const ColorScheme& colors = AppTheme::current().colors();
  auto* passBox = new QFrame(inner);
  passBox->setObjectName(QStringLiteral("passesBox"));
  setRole(passBox, roles::outlinedGroup);
  auto* passLine = new QHBoxLayout(passBox);
  passLine->setContentsMargins(8, 0, 8, 0);
  const GlyphColors iconColors{colors.onSurface, {}, {}};
  passLine->addWidget(
      makePictureLabel(glyphIcon(kIconsFontFamily, glyph::directionsRun, 24, iconColors).pixmap(24, 24), passBox));
  // The range here is a starting value. refreshOnce() moves it to 1 to 5 or 2 to 6, depending on
  // the mode's group.
  passes_ = new DividedSlider(1, 5, 4, passBox);
  passes_->setObjectName(QStringLiteral("passesSlider"));
  passes_->setFixedSize(200, 50);
  passLine->addWidget(passes_, 1, Qt::AlignCenter);
  passLine->addWidget(
      makePictureLabel(glyphIcon(kIconsFontFamily, glyph::directionsWalk, 24, iconColors).pixmap(24, 24), passBox));
  connect(passes_, &DividedSlider::moved, this, [this](double position) {
    // The slider reports fractions while it is dragged, so 2.4 becomes position 2 and 2.6 becomes
    // 3. The conversion uses shownMode_ and not the stored mode, because the two differ while a
    // mode correction is waiting and the slider shows the former's passes.
    options_->setPrintPasses(passesForSliderPosition(shownMode_, static_cast<int>(std::lround(position))));
  });
  column->addWidget(passBox);
  column->addWidget(
      makeLabel(LabelRole::caption, texts.print_step_options_quality(), inner, QStringLiteral("passesCaption")));
  column->addSpacing(8);
}

void PrintOptionsPage::buildEstimateRow(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts) {
  auto* estimateLine = new QHBoxLayout;
  estimateLine->addWidget(makeLabel(LabelRole::body, labelWithColon(texts.print_step_options_runtime()), inner,
                                    QStringLiteral("estimateLabel")));
  estimate_ = makeLabel(LabelRole::body, QString(), inner, QStringLiteral("estimate"));
  estimateLine->addWidget(estimate_, 1);
  column->addLayout(estimateLine);
  column->addSpacing(8);
}

void PrintOptionsPage::buildDirectionSection(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts) {
  const GlyphColors iconColors{AppTheme::current().colors().onSurface, {}, {}};
  auto* directionHolder = new QWidget(inner);
  directionHolder->setObjectName(QStringLiteral("directionButtons"));
  styleToggles(directionHolder);
  auto* directionLine = new StackingRowLayout(directionHolder);
  direction_ = new QButtonGroup(this);
  direction_->setExclusive(false);  // the store decides what is checked
  QPushButton* up = toggle(texts.print_step_options_strategy_uni(), QStringLiteral("uniUpButton"), directionHolder);
  up->setIcon(glyphIcon(kIconsFontFamily, glyph::arrowUpward, 18, iconColors));
  up->setToolTip(texts.print_step_options_strategy_uni_up_tooltip());
  QPushButton* down = toggle(texts.print_step_options_strategy_uni(), QStringLiteral("uniDownButton"), directionHolder);
  down->setIcon(glyphIcon(kIconsFontFamily, glyph::arrowDownward, 18, iconColors));
  down->setToolTip(texts.print_step_options_strategy_uni_down_tooltip());
  QPushButton* bi = toggle(texts.print_step_options_strategy_bi(), QStringLiteral("bidirButton"), directionHolder);
  // The ids given here are a contract: 0 is upwards, 1 downwards and 2 both ways.
  // pressDirection(), directionButton() and refreshOnce() rely on this order.
  int i = 0;
  for (QPushButton* b : {up, down, bi}) {
    direction_->addButton(b, i++);
    directionLine->addWidget(b);
  }
  connect(direction_, &QButtonGroup::idClicked, this, &PrintOptionsPage::pressDirection);
  column->addWidget(directionHolder);
  column->addWidget(
      makeLabel(LabelRole::caption, texts.print_step_options_strategy(), inner, QStringLiteral("directionCaption")));
  column->addSpacing(8);
}

void PrintOptionsPage::buildDriveToLaserSection(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts) {
  // Built without a parent because it is handed to the connection gate below, and it is the gate
  // that goes into the column.
  auto* laserHolder = new QWidget;
  laserHolder->setObjectName(QStringLiteral("laserButtons"));
  styleToggles(laserHolder);
  auto* laserLine = new StackingRowLayout(laserHolder);
  laser_ = new QButtonGroup(this);
  laser_->setExclusive(false);
  QPushButton* direct =
      toggle(texts.print_step_confirm_driveToLaser_here(), QStringLiteral("directButton"), laserHolder);
  // Starts without text: refreshOnce() names the upper or the lower laser according to the
  // direction in which the print will start.
  QPushButton* toLaser = toggle(QString(), QStringLiteral("toLaserButton"), laserHolder);
  laser_->addButton(direct, 0);
  laser_->addButton(toLaser, 1);
  laserLine->addWidget(direct);
  laserLine->addWidget(toLaser);
  connect(laser_, &QButtonGroup::idClicked, this, [this](int index) {
    // Index 0 starts from here and index 1 drives to the laser first, matching the ids given
    // above.
    options_->setDriveToLaser(index == 1);
    refresh();  // an unchanged store sends no signal, and the button must not stay toggled by the click
  });
  laserGate_ = new PrinterConnectionGate(texts.print_step_options_driveToLaser_tooltip(), true, laserHolder,
                                         gateStores(), inner);
  laserGate_->setObjectName(QStringLiteral("laserGate"));
  column->addWidget(laserGate_);
  column->addWidget(
      makeLabel(LabelRole::caption, texts.print_step_confirm_driveToLaser(), inner, QStringLiteral("laserCaption")));
  column->addSpacing(8);
}

void PrintOptionsPage::buildStartSwathSection(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts) {
  startSwath_ = new QPushButton;
  startSwath_->setObjectName(QStringLiteral("startSwathButton"));
  startSwath_->setAutoDefault(false);
  startSwath_->setMinimumHeight(44);
  // The label, divider and value are laid out inside the button itself. Being child widgets they
  // would take the mouse events, so each one is made transparent to them and the whole surface
  // acts as a single button.
  auto* swathLine = new QHBoxLayout(startSwath_);
  swathLine->setContentsMargins(12, 4, 12, 4);
  startSwathLabel_ =
      makeLabel(LabelRole::body, texts.print_step_options_startAt(), startSwath_, QStringLiteral("startSwathLabel"));
  startSwathLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  swathLine->addWidget(startSwathLabel_, 1);
  auto* divider = new QFrame(startSwath_);
  divider->setFrameShape(QFrame::VLine);
  divider->setAttribute(Qt::WA_TransparentForMouseEvents);
  swathLine->addWidget(divider);
  startSwathValue_ = makeLabel(LabelRole::value, QString(), startSwath_, QStringLiteral("startSwathValue"));
  setTextRole(startSwathValue_, TextRole::titleMedium);
  startSwathValue_->setAttribute(Qt::WA_TransparentForMouseEvents);
  swathLine->addWidget(startSwathValue_);
  connect(startSwath_, &QPushButton::clicked, this, &PrintOptionsPage::openStartSwathDialog);
  // The button is wrapped in the same kind of gate as the laser buttons, here with an empty text.
  startSwathGate_ = new PrinterConnectionGate(QString(), true, startSwath_, gateStores(), inner);
  startSwathGate_->setObjectName(QStringLiteral("startSwathGate"));
  column->addWidget(startSwathGate_);
  column->addWidget(makeLabel(LabelRole::caption, texts.print_step_options_startAt_description(), inner,
                              QStringLiteral("startSwathCaption")));
}

// The connection gates read the page's own stores.
PrinterStores PrintOptionsPage::gateStores() const {
  PrinterStores stores;
  stores.printer = printer_;
  stores.settings = settings_;
  stores.navigator = navigator_;
  return stores;
}

PrintOptionsPage::~PrintOptionsPage() = default;

bool PrintOptionsPage::showsFile() const { return stack_->currentWidget() == content_; }

// Takes the ids given in buildDirectionSection(); an unknown id gives null.
QPushButton* PrintOptionsPage::directionButton(int index) const {
  return qobject_cast<QPushButton*>(direction_->button(index));
}

QPushButton* PrintOptionsPage::laserButton(int index) const {
  return qobject_cast<QPushButton*>(laser_->button(index));
}

void PrintOptionsPage::refresh() {
  // A correction inside a refresh notifies again; that change is picked up by one more round
  // here instead of a nested refresh.
  if (refreshing_) {
    again_ = true;
    return;
  }
  refreshing_ = true;
  // One round is enough when nothing is corrected, and a correction normally needs a second. The
  // limit of four ends the loop even if the corrections keep triggering each other.
  for (int round = 0; round < 4; ++round) {
    again_ = false;
    refreshOnce();
    if (!again_) break;
  }
  refreshing_ = false;
}

void PrintOptionsPage::refreshOnce() {
  const auto info = selectedFileInfo(*options_, *printer_);
  // Switched before the early return below, so that losing the file hides the options at once.
  stack_->setCurrentWidget(info ? content_ : placeholder_);
  if (!info) {
    if (section_) {
      // Qt takes a deleted child out of its layout, so body_ needs no separate removal. Clearing
      // the key makes sure that the same file gets a new section when it is selected again.
      delete section_;
      section_ = nullptr;
      sectionKey_.clear();
    }
    return;
  }
  const AppLocalizations& texts = AppLocalizations::of(this);

  // The file's section, rebuilt only when the file's report changed.
  std::string key = info->SerializeAsString();
  if (!section_ || key != sectionKey_) {
    delete section_;
    section_ = new PrintOptionsSection(*info, {options_, printer_, settings_, navigator_}, body_->parentWidget());
    sectionKey_ = std::move(key);
    // Index 0 keeps the section before the options column, whichever of them was added first, and
    // its stretch of 1 gives it the space the column leaves.
    body_->insertWidget(0, section_, 1);
    // A child added to a parent that is already visible starts hidden, so it is shown explicitly.
    section_->show();
  }

  // Modes: an absent one is shown as the first and stored on the next turn.
  const std::vector<PrintMode> modes = availablePrintModes(info->iswhite(), settings_->servixMode());
  // The combo box is refilled only when the list differs, so a refresh caused by something else
  // does not rebuild its entries, for instance while its menu is open.
  if (modes != modes_) {
    modes_ = modes;
    const QSignalBlocker block(modeChooser_);
    QStringList labels;
    QVariantList data;
    for (PrintMode m : modes_) {
      labels << printModeLabel(m, texts);
      data << static_cast<int>(m);
    }
    replaceComboItems(modeChooser_, labels, data);
  }
  const bool listed = std::find(modes_.begin(), modes_.end(), options_->printMode()) != modes_.end();
  // front() needs a list with at least one entry, which availablePrintModes() has to provide. From
  // here on the page works with shownMode_, so all controls agree even before the store is
  // corrected.
  shownMode_ = listed ? options_->printMode() : modes_.front();
  if (!listed) correctModeLater();
  {
    const QSignalBlocker block(modeChooser_);
    modeChooser_->setCurrentIndex(modeChooser_->findData(static_cast<int>(shownMode_)));
  }
  // With a single mode there is no choice, so the row and its combo box are disabled, and
  // eventFilter() then opens no menu either.
  const bool oneMode = modes_.size() == 1;
  modeRow_->setEnabled(!oneMode);
  modeChooser_->setEnabled(!oneMode);
  const bool modeSet = shownMode_ != PrintMode::CMYK;
  // Restyling touches every label in the row, so it is done only on a change. styled_ forces it
  // the first time, when the remembered flag may already equal the new value without any style
  // having been applied.
  if (modeSet != modeRowSet_ || !styled_) styleRow(modeRow_, modeSet);
  modeRowSet_ = modeSet;
  customRow_->setVisible(shownMode_ == PrintMode::Custom);
  for (PrintModeChooser* chooser : channelChoosers_) chooser->refresh();
  modeCaption_->setEnabled(!oneMode);  // faded while there is nothing to choose

  // Passes, corrected at once into the shown mode's group.
  const int corrected = correctedPrintPasses(shownMode_, options_->printPasses());
  // Done before the slider and the estimate, which read the store again below and so get the
  // corrected number. If the store signals the change, it reaches refresh() during this round and
  // asks for one more.
  if (corrected != options_->printPasses()) options_->setPrintPasses(corrected);
  // Modes of the single-pass group start at 1 and all others at 2, and both ranges span five
  // positions. The range is set before the value, so that the value is placed in the new range.
  const int low = isSinglePassGroup(shownMode_) ? 1 : 2;
  passes_->setRange(low, low + 4);
  passes_->setValue(passSliderPosition(options_->printPasses()));
  passes_->setValueLabel(QString::number(options_->printPasses()));

  // Estimate.
  PrintTimeInput input;
  input.passes = options_->printPasses();
  input.bidirectional = options_->printBidir();
  input.width = static_cast<double>(info->printwidth());
  input.height = static_cast<double>(info->printheight());
  input.vdpi = info->vdpi();
  input.hdpi = info->hdpi();
  input.ySpeed = printer_->settings().yspeed();
  input.yResetSpeed = printer_->settings().yresetspeed();
  estimate_->setText(printEstimateText(estimatePrintTime(input), settings_->localeText()));

  // Direction.
  const bool bidir = options_->printBidir();
  const bool upwards = options_->startUpwards();
  directionButton(0)->setChecked(!bidir && upwards);
  directionButton(1)->setChecked(!bidir && !upwards);
  directionButton(2)->setChecked(bidir);

  // Drive to laser.
  laserButton(1)->setText(effectiveStartUpwards(*options_, *printer_)
                              ? texts.print_step_confirm_driveToLaser_UpperLaser()
                              : texts.print_step_confirm_driveToLaser_LowerLaser());
  laserButton(0)->setChecked(!options_->driveToLaser());
  laserButton(1)->setChecked(options_->driveToLaser());
  // Where to start from can be chosen only for a print that begins at the first swath. With a
  // later start both buttons keep showing the stored choice but are disabled.
  const bool fromStart = options_->startAt() == 0;
  laserButton(0)->setEnabled(fromStart);
  laserButton(1)->setEnabled(fromStart);

  // Start swath.
  startSwathValue_->setText(QString::number(options_->startAt() + 1));
  // The negation binds before the comparison: this asks whether "starts later than the first
  // swath" has changed since the last refresh. A stored start of 0 shows as 1 and counts as the
  // default.
  if (!fromStart != startSwathSet_ || !styled_) styleRow(startSwath_, !fromStart);
  startSwathSet_ = !fromStart;
  // Set only after both rows have had their first styling; setting it any earlier would let the
  // start swath row miss its own.
  styled_ = true;

  // The ink temperature banner.
  const qint64 shortfall = largestInkShortfall(*printer_);
  // A shortfall equal to the limit does not show the banner yet. The text is updated only while
  // the banner is visible, so a hidden one may hold an old number.
  banner_->setVisible(shortfall > kBannerShortfall);
  if (shortfall > kBannerShortfall) bannerText_->setText(texts.print_step_confirm_inkTempDiff(shortfall));
  place();
}

void PrintOptionsPage::correctModeLater() {
  // Several refreshes can ask for the correction before the timer fires; one pending timer serves
  // them all.
  if (correctionPending_) return;
  correctionPending_ = true;
  // The page is the timer's context: the correction dies with it.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the store is changed, so that a refresh caused by the change can schedule a
    // new correction if it finds one necessary.
    correctionPending_ = false;
    // The file, the settings and the mode may all have changed since the timer was started, so the
    // decision is made again from the current state. Without a file, or with a mode that is now
    // listed, nothing is written.
    const auto info = selectedFileInfo(*options_, *printer_);
    if (!info) return;
    const auto modes = availablePrintModes(info->iswhite(), settings_->servixMode());
    if (std::find(modes.begin(), modes.end(), options_->printMode()) == modes.end()) {
      options_->setPrintMode(modes.front());
    }
  });
}

void PrintOptionsPage::pressDirection(int index) {
  // The index decides both values: 0 gives one way and upwards, 1 one way and downwards, 2 both
  // ways with the start direction set to downwards.
  options_->setPrintBidir(index == 2);
  options_->setStartUpwards(index == 0);
  refresh();  // a press on the checked button changes nothing in the store
}

void PrintOptionsPage::openStartSwathDialog() {
  // The dialog gets the store and writes to it directly, so no result has to be read here; the new
  // start swath comes back through the store's signal.
  openDialogFrom(this, new StartSwathDialog(options_, navigator_->hasContext() ? navigator_->context() : window()),
                 navigator_);
}

void PrintOptionsPage::place() {
  const QWidget* win = window();
  const QSize windowSize = win ? win->size() : size();
  // The shape of the whole window decides, not that of this page, so the layout follows the window
  // even where other parts take up some of the height. A square window counts as wide.
  narrow_ = windowSize.width() < windowSize.height();
  if (narrow_) {
    body_->setDirection(QBoxLayout::TopToBottom);
    // Upright, the column gets nearly the full width and about half the height: a window of 600 by
    // 1000 gives 600 and 500, each less kNarrowMargin. The maximum keeps a tiny window from
    // producing a negative size.
    columnHolder_->setFixedSize(std::max(0, windowSize.width() - kNarrowMargin),
                                std::max(0, windowSize.height() / 2 - kNarrowMargin));
  } else {
    body_->setDirection(QBoxLayout::LeftToRight);
    // setFixedSize() in the upright case pins minimum and maximum of both dimensions. They have to
    // be released before the width is fixed again, or the column would keep its old height after
    // the window is turned.
    columnHolder_->setMinimumSize(0, 0);
    columnHolder_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    columnHolder_->setFixedWidth(kColumnWidth);
  }
  // Adds the column on the first call only; later calls find it in the layout and change just the
  // direction and sizes.
  if (body_->indexOf(columnHolder_) < 0) body_->addWidget(columnHolder_, 0);
  placeFade();
}

int PrintOptionsPage::floatingButtonRoom() {
  // The button's top edge lies this far above the step page's bottom; the page's own bottom
  // margin is part of it.
  return kFloatingButtonReach + 8 - kPageBottomMargin;
}

void PrintOptionsPage::placeFade() {
  // Over the rows only: the scroll bar, created when first needed, would lie above or below it
  // by the order the two were made in.
  const QRect rows = scroll_->viewport()->geometry();
  // QRect::bottom() is top plus height minus one, hence the + 1: for rows from 0 with a height of
  // 400 it is 399, and the fade ends exactly at the lower edge. The viewport's geometry is in the
  // scroll area's coordinates, which are also those of the fade.
  fade_->setGeometry(rows.left(), rows.bottom() + 1 - kFadeHeight, rows.width(), kFadeHeight);
  // Scroll bars and other children made later would otherwise lie above the fade.
  fade_->raise();
}

void PrintOptionsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

bool PrintOptionsPage::eventFilter(QObject* watched, QEvent* event) {
  // Only reacts and does not consume: the resize goes on to the scroll area and its viewport,
  // which need it themselves.
  if ((watched == scroll_ || watched == scroll_->viewport()) && event->type() == QEvent::Resize) placeFade();
  // A press anywhere on the mode row opens the chooser's menu.
  if ((watched == modeRow_ || watched == modeLabel_) && event->type() == QEvent::MouseButtonRelease &&
      modeChooser_->isEnabled()) {
    modeChooser_->showPopup();
    // Consuming the release keeps one on the label from travelling on to the row, which is watched
    // as well and would open the menu a second time.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kv
