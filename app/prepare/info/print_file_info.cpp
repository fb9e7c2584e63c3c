/*
 * Turns the engine's read of a local print file into a dialog, and a printer's file record into a
 * compact card. readKorvane starts the read and its callback either reports the error or fills the
 * dialog's Options. The dialog's UPLOAD calls uploadPrintFile, which on failure calls readKorvane
 * again, so the two form a retry loop. The services travel round that loop by value, and with them
 * the hold on a temporary file. Dialog and card share the date and resolution formatting, so both
 * show a file alike.
 */
#include "prepare/info/print_file_info.h"

#include "foundation/app_settings.h"
#include "foundation/bidi_text.h"
#include "foundation/log.h"
#include "foundation/units.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/message_bar.h"
#include "l10n/app_localizations.h"
#include "prepare/bridge/native.h"
#include "prepare/info/preview_views.h"
#include "prepare/loading/image_loading.h"
#include "prepare/store/prepare_state.h"
#include "prepare/upload/upload.h"
#include "printer/printer_model.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kv {

namespace {

// A profile's file name has no blanks to wrap at ("K5_600x720_Bi_V1.icc"): in the panel's narrow
// value column it may break after its joiners, with a zero-width space that draws nothing.
QString breakableName(const QString& name) {
  // "K5_V1.icc" gets a zero-width space after "_" and after ".". The result no longer equals the
  // file name, so rowValues() strips these characters again.
  QString out;
  out.reserve(name.size() + 8);
  for (const QChar c : name) {
    out += c;
    if (c == u'_' || c == u'-' || c == u'.') out += QChar(0x200B);
  }
  return out;
}

// The given object wins over the registered one. The result is null when there is neither, so
// callers have to check it.
template <class T>
T* registeredOrNull(T* given) {
  if (given) return given;
  return serviceLocator().isRegistered<T>() ? &serviceLocator().get<T>() : nullptr;
}

// Measures the app window, not the monitor. The fallback matches the default in Options.
QSize screenOf(RootNavigator& navigator) {
  if (QWidget* context = navigator.context()) return context->window()->size();
  return {1280, 800};
}

}  // namespace

// The division is done in double: 1000 px at 300 dpi is 84.67 mm and shows as 85, where whole
// inches would give 76. A resolution of 0 or less returns the dash before it can divide.
QString pixelLengthText(qint64 pixels, qint64 dpi, const QString& localeText) {
  if (dpi <= 0) return QStringLiteral("–");
  const double mm = double(pixels) / double(dpi) * 25.4;
  // The millimetres grouped as every other length of the language; the pixels as the file counts them.
  return formatDecimal(localeText, mm, 0) + QStringLiteral(" mm (") + QString::number(pixels) + QStringLiteral(" px)");
}

QString fullYearDatePattern(const QLocale& locale) {
  // The locale's numeric date with the whole year: "1/30/2024", "30.01.2024", "2024/01/30".
  static const QRegularExpression shortYear(QStringLiteral("(?<!y)y{1,2}(?!y)"));
  // Only a run of one or two y is widened: "M/d/yy" becomes "M/d/yyyy". The lookarounds keep the
  // pattern from matching inside "yyyy", which would otherwise double.
  QString pattern = locale.dateFormat(QLocale::ShortFormat);
  pattern.replace(shortYear, QStringLiteral("yyyy"));
  return pattern;
}

QString formatFileDate(qint64 secondsSinceEpoch, const QString& localeName) {
  const QLocale locale(localeName);
  // The seconds are an instant in UTC, so the same file can show another date in another time
  // zone.
  const QDateTime when = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toLocalTime();
  return bidi::latinDigits(locale.toString(when.date(), fullYearDatePattern(locale)) + QLatin1Char(' ') +
                           locale.toString(when.time(), QLocale::ShortFormat));
}

// ---- readKorvane ----------------------------------------------------------------------------

void readKorvane(const QString& path, bool allowUpload, PrintFileStores services) {
  AppSettings* settings = registeredOrNull(services.settings);
  const QString locale = settings ? settings->localeText() : QLocale().name();
  Native* native = services.native ? services.native : &Native::instance();
  RootNavigator* navigator = services.navigator ? services.navigator : &navigatorKey();
  // Written back so that the callback, the upload and a later retry all use the same navigator.
  services.navigator = navigator;
  QObject* context = navigator;
  // The read holds the file until it is read; then only the dialog's UPLOAD needs it again.
  auto hold = std::make_shared<std::shared_ptr<const void>>(std::exchange(services.fileHold, {}));
  // The hold was moved out of services into a shared box, so the copy of services captured here
  // keeps no file alive. The box also lets this const callback empty it: copies of the callback
  // share it, and the first run takes the hold.
  auto show = [services, hold, path, allowUpload, locale](const NativeResult<KorVaneFile>& result) {
    PrintFileStores kept = services;
    kept.fileHold = std::exchange(*hold, {});
    // Without an UPLOAD to come, the temporary file is let go here, before any dialog opens.
    if (!allowUpload || !result.ok()) kept.fileHold.reset();
    const Logger logger(QStringLiteral("readKorvane"));
    RootNavigator& navigator = *services.navigator;
    if (!result.ok()) {
      // Bridge and Panic errors are logged bare, the others with the engine prefix. The dialog
      // shows the bare message in both cases.
      const NativeError& error = result.error();
      logger.severe(error.kind == NativeError::Kind::Bridge || error.kind == NativeError::Kind::Panic
                        ? error.message
                        : QString::fromLatin1(kEngineErrorPrefix) + error.message);
      showPrepareErrorDialog(navigator, QStringLiteral("Error loading korvane"), error.message);
      // The store is optional here. Only a failed read touches it, ending the busy state and
      // clearing the preview.
      if (PrepareState* state = registeredOrNull(services.state)) {
        state->setBusy(false);
        state->setPreview(std::nullopt);
      }
      return;
    }
    // With no window the result is dropped. Returning also destroys `kept`, and with it this
    // callback's hold on the file.
    if (!navigator.hasContext()) {
      logger.warning(QStringLiteral("No window to show ") + path + QStringLiteral(" in"));
      return;
    }
    PrintFileInfoDialog::Options options;
    options.file = result.value();
    options.localeName = locale;
    // Reads options.file, so it has to follow the assignment of the result.
    options.ink = inkMapFromDroplets(options.file.inkDropletsTotal);
    options.allowUpload = allowUpload;
    options.path = path;
    options.screen = screenOf(navigator);
    PrinterModel* printer = registeredOrNull(services.printer);
    // Asked once, as the dialog opens. Without a printer the button is there but disabled.
    options.uploadEnabled = printer && printer->isFirmwareAtLeast(QStringLiteral("2.1.3"));
    // `kept` carries the file hold, so a temporary file lasts as long as this function or a copy
    // of it does.
    options.upload = [kept](const QString& file) { uploadPrintFile(file, kept); };
    navigator.openDialog(new PrintFileInfoDialog(std::move(options), navigator.context()));
  };
  native->readKorvane(path, context, std::move(show));
}

// The completion callback captures the services whole, so their file hold spans the upload and
// passes to the new read on failure.
void uploadPrintFile(const QString& path, PrintFileStores services, std::function<void(bool)> done) {
  UploadStores upload;
  upload.state = services.state;
  upload.printer = services.printer;
  uploadFile(
      path,
      [services, path, done = std::move(done)](const UploadOutcome& outcome) {
        if (!outcome.ok) {
          RootNavigator& navigator = services.navigator ? *services.navigator : navigatorKey();
          // The message needs a window, but the new read starts with or without one.
          if (QWidget* context = navigator.context()) {
            showMessageBar(context, AppLocalizations::of(context).prepare_upload_failed(outcome.error));
          }
          // The file is still only here: its dialog comes back with UPLOAD to try again.
          readKorvane(path, true, services);
        }
        // Runs for both outcomes. After a failure the file's new read has already been started,
        // though its dialog may not be open yet.
        if (done) done(outcome.ok);
      },
      QStringLiteral("/upload"), upload);
}

// ---- PrintFileInfoDialog --------------------------------------------------------------------

PrintFileInfoDialog::PrintFileInfoDialog(Options options, QWidget* parent)
    : QDialog(parent), options_(std::move(options)) {
  // The constructor argument has been moved from by now; everything below reads options_.
  setObjectName(QStringLiteral("printFileInfoDialog"));
  setWindowTitle(options_.file.filename);
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  const KorVaneFile& f = options_.file;
  // Decided once from the size in Options: 649 stacks, 650 does not. Resizing the dialog later
  // does not change the arrangement.
  narrow_ = options_.screen.width() < kNarrowDialogWidth;

  auto* outer = new QVBoxLayout(this);
  QLabel* title = makeLabel(LabelRole::title, f.filename, this, QStringLiteral("title"));
  outer->addWidget(title);

  auto* body = new QBoxLayout(narrow_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  body->setSpacing(16);
  outer->addLayout(body, 1);

  // The information panel.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("infoPanel"));
  scroll->setFixedWidth(300);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // When stacked, the panel takes half of the height left after 230 pixels, but at least 120: a
  // height of 800 gives 285, and 400 gives 120 instead of 85.
  if (narrow_) scroll->setFixedHeight(std::max(120, (options_.screen.height() - 230) / 2));
  auto* panel = new QWidget(scroll);
  auto* panelLayout = new QVBoxLayout(panel);
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(20);
  const bool hasProfile = f.iccOutputProfile.has_value();
  // The order here is the order on screen and in rowValues(). The loop below finds the output
  // profile by its index, 4, so moving that row means changing the index too.
  const std::array<std::pair<QString, QString>, 6> rows{{
      {texts.general_width(), pixelLengthText(f.width, f.xDpi, options_.localeName)},
      {texts.general_height(), pixelLengthText(f.height, f.yDpi, options_.localeName)},
      {texts.general_dpi(), formatResolution(f.xDpi, f.yDpi)},
      {texts.general_engine_version(), f.engineVersion},
      {texts.general_icc_output(), breakableName(f.iccOutputProfile.value_or(QString()))},
      {texts.general_date(), formatFileDate(f.timestamp, options_.localeName)},
  }};
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    QLabel* label = makeLabel(LabelRole::body, rows[static_cast<size_t>(i)].first, panel);
    // A file without a profile keeps the row, with its label struck out and an empty value.
    if (i == 4 && !hasProfile) {
      setTextStrikeOut(label, true);
      label->setObjectName(QStringLiteral("profileLabelStruck"));
    }
    // Names and dates may be longer than the panel's value column: they wrap.
    QLabel* value = makeLabel(LabelRole::body, rows[static_cast<size_t>(i)].second, panel, QStringLiteral("rowValue"));
    grid->addWidget(label, i, 0, Qt::AlignTop);
    grid->addWidget(value, i, 1, Qt::AlignTop);
  }
  grid->setColumnStretch(1, 1);
  panelLayout->addLayout(grid);
  panelLayout->addSpacing(16);
  // The total covers these four channels only. The rows below follow the ink map, so another
  // channel in it would get a row without adding to the total.
  double total = 0;
  for (const Channel c : {Channel::cyan, Channel::magenta, Channel::yellow, Channel::key})
    total += inkAmount(options_.ink, c);
  // The division by 1e9 turns picolitres into millilitres: a total of 2.5e9 is shown as 2.5.
  totalInk_ = makeLabel(LabelRole::body, texts.prepare_korVaneDialog_ink_estimates(formatMillilitreNumber(total / 1e9)),
                        panel, QStringLiteral("totalInk"));
  panelLayout->addWidget(totalInk_);
  for (const auto& [channel, amount] : options_.ink)
    panelLayout->addWidget(new InkAmountRow(options_.ink, channel, panel));
  panelLayout->addStretch();
  scroll->setWidget(panel);
  body->addWidget(scroll, 0);

  // A pair is passed whatever the file holds, so PreviewImage builds its zoomable view and not its
  // no-image text.
  auto* preview = new PreviewImage(PreviewPair{f.previewPng, f.previewWhitePng}, this);
  preview->setMinimumSize(200, 200);
  body->addWidget(preview, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  // upload_ stays null when uploads are not allowed, so users of uploadButton() must check it.
  if (options_.allowUpload) {
    upload_ = new QPushButton(QStringLiteral("UPLOAD"), this);
    upload_->setObjectName(QStringLiteral("upload"));
    upload_->setEnabled(options_.uploadEnabled);
    // The action the dialog offers; OK only confirms. The row keeps its own order, UPLOAD first.
    setButtonRole(upload_, ButtonRole::primary);
    // The upload starts before the dialog closes, while options_ is certain to be alive. With no
    // upload function set, the click only closes the dialog with kUpload.
    connect(upload_, &QPushButton::clicked, this, [this] {
      if (options_.upload) options_.upload(options_.path);
      done(kUpload);
    });
    buttons->addWidget(upload_);
  }
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("ok"));
  setButtonRole(ok_, ButtonRole::confirm);
  // kOk equals QDialog::Accepted, so OK also emits accepted(). kUpload is neither Accepted nor
  // Rejected and emits only finished().
  connect(ok_, &QPushButton::clicked, this, [this] { done(kOk); });
  buttons->addWidget(ok_);
  outer->addLayout(buttons);
  // The wide form is at most 720 high and leaves 40 pixels free: a height of 700 gives 660.
  resize(narrow_ ? QSize(340, options_.screen.height() - 80)
                 : QSize(900, std::min(720, options_.screen.height() - 40)));
}

QStringList PrintFileInfoDialog::rowValues() const {
  QStringList values;
  for (const QLabel* label : findChildren<QLabel*>(QStringLiteral("rowValue")))
    values << QString(label->text()).remove(QChar(0x200B));
  return values;
}

QString PrintFileInfoDialog::totalInkText() const { return totalInk_->text(); }

// ---- PrintFileInfoCard ----------------------------------------------------------------------

PrintFileInfoCard::PrintFileInfoCard(const k5::filesystem::FileInfo& info, Unit unit, const QString& localeName,
                                     QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("printFileInfoCard"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  const double width = static_cast<double>(info.printwidth());
  const double height = static_cast<double>(info.printheight());
  int row = 0;
  // Each call fills the next grid row and records the same texts in rows_, so the order of calls
  // below is the order of both.
  const auto add = [&](const QString& label, const QString& value, const QString& tooltip = {},
                       LabelRole role = LabelRole::body) {
    QLabel* l = makeLabel(role, label, this, QStringLiteral("cardLabel"));
    QLabel* v = makeLabel(role, value, this, QStringLiteral("cardValue"));
    for (QLabel* cell : {l, v}) setTextRole(cell, TextRole::bodyMedium, QFont::Bold);
    if (!tooltip.isEmpty()) l->setToolTip(tooltip);
    grid->addWidget(l, row, 0, Qt::AlignTop);
    grid->addWidget(v, row, 1, Qt::AlignTop);
    rows_.append({label, value});
    ++row;
  };
  // Strictly greater: a height of exactly kLargestNormalHeight still gets the normal form.
  tall_ = info.printheight() > kLargestNormalHeight;
  if (!tall_) {
    add(texts.print_step_selectImage_details_size(),
        formatSizePair(formatLength(unit, localeName, width, false, true),
                       formatLength(unit, localeName, height, false, true), unit, SizeJoin::spaced));
  } else {
    // In the tall form the size moves to the label column and the warning takes the value column,
    // so the first entry of rows() has the size as its label.
    add(formatLength(unit, localeName, width) + QLatin1Char(' ') + formatLength(unit, localeName, height),
        texts.print_step_selectImage_details_sizeTooLarge(),
        texts.print_step_selectImage_details_sizeTooLarge_tooltip(), LabelRole::error);
  }
  add(texts.print_step_selectImage_details_fileName(), QString::fromStdString(info.filename()));
  // The time is unsigned 64-bit. It is capped before the cast so that it cannot turn negative, and
  // at INT64_MAX / 1000 because QDateTime counts in milliseconds.
  add(texts.print_step_selectImage_details_date(),
      formatFileDate(static_cast<qint64>(std::min<quint64>(info.processingtime(), quint64(INT64_MAX / 1000))),
                     localeName));
  add(texts.general_dpi(), formatResolution(info.hdpi(), info.vdpi()));
  // Unlike in the dialog, a file without a profile gets no row at all, so the card has four or
  // five rows.
  if (info.has_iccoutputprofile()) add(texts.general_icc_output(), QString::fromStdString(info.iccoutputprofile()));
  // Column 2 is empty and takes the spare width, which keeps labels and values close together.
  grid->setColumnStretch(2, 1);
}

QList<QPair<QString, QString>> PrintFileInfoCard::rows() const { return rows_; }

}  // namespace kv
