/*
 * Takes a print start from a confirmation summary to the command the printer receives. The summary
 * dialog leads a simulated run straight to createPrintJob, while a real run first passes
 * startPrint, which warns when automatic distance control is off, and then
 * checkInkTemperatureBeforePrint, which warns when an ink is too far below its set temperature.
 * The printStartOpen flag of AppState spans the whole chain: opening the summary sets it, and a
 * cancel, a dialog that ends without a result or a refused job clears it. A dialog closed with
 * "ignore" leaves the flag alone, because the next step then owns the flow. Each step fills in its
 * stores again, so it can also be called on its own.
 */
#include "printing/print_start.h"

#include "foundation/tutorial_target.h"

#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dialog_focus.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/fields.h"
#include "printing/app_state.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace kv {

using k5::globals::InkChannel;

namespace {

const Logger& flowLogger() {
  static const Logger logger(QStringLiteral("PrintStart"));
  return logger;
}

// Holds references, so code behind resolve() needs no null checks on the stores.
struct Resolved {
  PrintOptionsModel& options;
  PrinterModel& printer;
  AppState& appState;
  RootNavigator& navigator;
};

// A store passed in by the caller is handed to storeOrLocated(); a navigator passed in wins over
// navigatorKey().
Resolved resolve(const PrintStartStores& services) {
  return {storeOrLocated(services.options), storeOrLocated(services.printer), storeOrLocated(services.appState),
          services.navigator ? *services.navigator : navigatorKey()};
}

// Copies with every store filled in, so that later steps never look up again.
PrintStartStores filled(const PrintStartStores& services) {
  // Filling an already filled set gives the same stores again, so the repeated calls along the
  // chain are harmless. The copy also carries the caller's goToPage and later hooks on to the next
  // step.
  const Resolved r = resolve(services);
  PrintStartStores out = services;
  out.options = &r.options;
  out.printer = &r.printer;
  out.appState = &r.appState;
  out.navigator = &r.navigator;
  return out;
}

// The asking widget comes first here, the navigator's second. Both can be null once the widget
// that started the flow is gone, and the lookup then runs with a null widget.
const AppLocalizations& textsFor(QWidget* context, RootNavigator& navigator) {
  QWidget* from = context ? context : navigator.context();
  return from ? AppLocalizations::of(from) : AppLocalizations::of(nullptr);
}

// The stretch goes in before any button, which pushes the buttons added later to the trailing end.
// The column takes ownership of the row.
QHBoxLayout* buttonRow(QVBoxLayout* column) {
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  column->addSpacing(16);
  column->addLayout(row);
  return row;
}

// Returns false when the dialog could not be shown; the caller must not touch the dialog pointer
// after that. The dismissal is installed before opening, so that even an immediate close clears
// the flag.
bool openFlowDialog(QWidget* context, PrintFlowDialog* dialog, AppState& appState, RootNavigator& navigator) {
  // The dialog may end after the AppState is destroyed, for example during shutdown, so the
  // callback checks a guarded pointer.
  QPointer<AppState> state(&appState);
  dialog->setOnDismissed([state] {
    if (state) state->setPrintStartOpen(false);
  });
  if (openDialogFrom(context, dialog, &navigator)) return true;
  // Nowhere to show it: the flow ends here (the dialog is gone, and with it its dismissal).
  appState.setPrintStartOpen(false);
  return false;
}

// Prefers the navigator's widget, since the asking one may already be closed. If there is no
// widget, or the bar cannot be shown, the text goes to the log so that the message is not lost.
void showFlowMessage(QWidget* context, RootNavigator& navigator, const QString& text) {
  QWidget* from = navigator.hasContext() ? navigator.context() : context;
  if (!from || !showMessageBar(from, text)) flowLogger().warning(text);
}

}  // namespace

bool printJobActive(const PrinterModel& printer) {
  const auto& update = printer.printUpdate();
  // An unset protobuf enum field reads as its default value, so presence is tested before the
  // state is looked at. No reported state counts as no active job.
  if (!update.has_printstate()) return false;
  switch (update.printstate()) {
    case k5::printjob::LOADING:
    case k5::printjob::PRINTING:
    case k5::printjob::PAUSED:
      // A paused job still occupies the printer and counts as active, as does one that is still
      // loading.
      return true;
    default:
      return false;
  }
}

// The direction used by both the summary and the job, so the two agree. In bidirectional printing
// the printer's own start position decides and the startUpwards option is ignored: bottom left
// gives true, any other position false.
bool effectiveStartUpwards(const PrintOptionsModel& options, const PrinterModel& printer) {
  if (options.printBidir()) {
    return printer.settings().printstartposition().value() == k5::settings::PRINT_START_BOTTOM_LEFT;
  }
  return options.startUpwards();
}

// The largest amount by which a set ink temperature exceeds the measured one, never below 0. With
// one ink set to 45 and measured at 41, and another set to 40 and measured at 43, the differences
// are 4 and -3 and the result is 4.
qint64 largestInkShortfall(const PrinterModel& printer) {
  std::vector<InkChannel> channels{InkChannel::CYAN, InkChannel::MAGENTA, InkChannel::YELLOW, InkChannel::KEY};
  // The fifth channel counts only when the printer reports it as available; otherwise its values
  // could raise a warning for an ink that is not there.
  if (printer.deviceState().fifthavailable()) channels.push_back(InkChannel::FIFTH);
  qint64 largest = 0;
  for (const InkChannel channel : channels) {
    const qint64 set = protocol::channelValue(printer.settings().inktemperature(), channel);
    const qint64 measured = protocol::channelValue(printer.deviceState().inktemperature(), channel);
    qint64 shortfall = 0;
    // Saturating: a hostile report must not wrap into a small or negative difference.
    if (__builtin_sub_overflow(set, measured, &shortfall)) {
      // The subtraction overflows only when the two signs differ. A negative measured value means
      // that the true difference lies above the range, so the maximum stands in and the warning
      // appears. Otherwise the set value is the negative one, and the minimum loses against the 0
      // that largest starts from.
      shortfall = measured < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    largest = std::max(largest, shortfall);
  }
  return largest;
}

// Looks the id up in both maps, so a file listed only under uploadfiles is accepted too. Without a
// file system report from the printer no file counts as present, and createPrintJob refuses.
bool printerListsFile(const PrinterModel& printer, const QString& fileId) {
  const auto& fs = printer.filesystem();
  if (!fs) return false;
  const std::string key = fileId.toStdString();
  return fs->files().contains(key) || fs->uploadfiles().contains(key);
}

// ---- dialogs ---------------------------------------------------------------------------------

PrintFlowDialog::~PrintFlowDialog() { ended(); }

void PrintFlowDialog::closeWith(const std::optional<QString>& result) {
  // Must be set before done(): QDialog::done() emits finished, and the handlers connected to it
  // read textResult() to tell a cancel from the other endings.
  textResult_ = result;
  done(result ? QDialog::Accepted : QDialog::Rejected);
}

void PrintFlowDialog::done(int result) {
  // The finished handlers run inside this call, so they come before the dismissal in ended().
  QDialog::done(result);
  ended();
}

// Runs its body once, although both done() and the destructor call it. The dismissal is only for
// endings without a text result, such as closing the window; "cancel" is handled by the finished
// handlers and "ignore" continues the flow.
void PrintFlowDialog::ended() {
  if (ended_) return;
  ended_ = true;
  if (!textResult_ && onDismissed_) {
    // Moved out before the call, so the callback stays alive while it runs even if it leads back
    // into this dialog.
    auto dismissed = std::move(onDismissed_);
    dismissed();
  }
}

// The values are a snapshot taken when the dialog opens. Later changes to the options do not reach
// the summary, whereas createPrintJob reads the options afresh.
PrintStartDialog::PrintStartDialog(Values values, QWidget* parent) : PrintFlowDialog(parent), values_(values) {
  setObjectName(QStringLiteral("printStartDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  setWindowTitle(texts.print_step_confirm_title());
  auto* column = new QVBoxLayout(this);
  setDialogPadding(column);
  column->addWidget(makeLabel(LabelRole::title, texts.print_step_confirm_title(), this, QStringLiteral("title")));
  column->addSpacing(12);
  auto* table = new QGridLayout();
  table->setHorizontalSpacing(22);
  table->setVerticalSpacing(10);
  column->addLayout(table);
  buildSummaryRows(table, texts);
  buildButtons(column, texts);
}

void PrintStartDialog::addRow(QGridLayout* table, const QString& label, QWidget* value, const QString& valueText) {
  // An empty QGridLayout already reports one row, so the first entry lands in row 1 and is named
  // rowLabel1 and rowValue1. The object names therefore count from 1, while rows_ counts from 0.
  const int row = table->rowCount();
  QLabel* name = makeLabel(LabelRole::body, label + QLatin1Char(' '), this, QStringLiteral("rowLabel%1").arg(row));
  table->addWidget(name, row, 0);
  value->setObjectName(QStringLiteral("rowValue%1").arg(row));
  table->addWidget(value, row, 1);
  // Keeps a text form of every row, because values drawn as icons have no text that could be read
  // back from the widget.
  rows_.append({label, valueText});
}

void PrintStartDialog::addTextRow(QGridLayout* table, const QString& label, const QString& text) {
  addRow(table, label, makeLabel(LabelRole::body, text, this), text);
}

// Text and icon share one holder widget, so that the pair fits a single grid cell. An empty text
// leaves the icon alone, as the distance control row uses it.
QWidget* PrintStartDialog::iconValue(const QString& text, char32_t glyph, const QColor& colour, int size) {
  auto* holder = new QWidget(this);
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 0, 0, 0);
  if (!text.isEmpty()) line->addWidget(makeLabel(LabelRole::body, text, holder));
  line->addWidget(makePictureLabel(glyphIcon(kSymbolsFontFamily, glyph, size, {colour, {}, {}}).pixmap(size, size),
                                   holder, QStringLiteral("icon")));
  line->addStretch(1);
  return holder;
}

void PrintStartDialog::buildSummaryRows(QGridLayout* table, const AppLocalizations& texts) {
  // 1: direction
  if (values_.bidir) {
    addTextRow(table, texts.print_step_options_strategy(), texts.print_step_options_strategy_bi());
  } else {
    const QString uni = texts.print_step_options_strategy_uni();
    const bool up = values_.startsUpwards;
    addRow(table, texts.print_step_options_strategy(),
           iconValue(uni, up ? glyph::arrowUpward : glyph::arrowDownward, AppTheme::current().colors().onSurface, 20),
           uni + (up ? QStringLiteral(" ↑") : QStringLiteral(" ↓")));
  }
  // 2: start point
  QString start;
  // Only two wordings per corner exist: whatever is not top left reads as a bottom start.
  if (values_.startTopLeft) {
    start = values_.driveToLaser ? texts.print_step_confirm_printStartPosition_top_laser()
                                 : texts.print_step_confirm_printStartPosition_top_direct();
  } else {
    start = values_.driveToLaser ? texts.print_step_confirm_printStartPosition_bottom_laser()
                                 : texts.print_step_confirm_printStartPosition_bottom_direct();
  }
  addTextRow(table, texts.print_step_confirm_driveToLaser(), start);
  // 3: passes
  addTextRow(table, texts.print_step_options_quality(), QString::number(values_.passes) + QStringLiteral(" pass"));
  // 4: mode
  addTextRow(table, texts.print_step_options_mode(), printModeLabel(values_.mode, texts));
  // 5: automatic wall-distance control
  addRow(
      table, texts.control_zControl_autoDistance_title(),
      iconValue({}, values_.distanceControl ? glyph::check : glyph::close,
                values_.distanceControl ? AppTheme::current().readable().accent : AppTheme::current().readable().error,
                32),
      values_.distanceControl ? QStringLiteral("✓") : QStringLiteral("✗"));
  // 6: start swath
  if (values_.startAt != 0) {
    // Swaths are stored from 0 and shown from 1: a stored 4 appears as 5. A start at 0 is the
    // normal case and gets no row.
    addTextRow(table, texts.print_step_options_startAt(), QString::number(values_.startAt + 1));
  }
}

void PrintStartDialog::buildButtons(QVBoxLayout* column, const AppLocalizations& texts) {
  QHBoxLayout* row = buttonRow(column);
  cancel_ = new QPushButton(escapeMnemonics(texts.general_cancel()), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  // Cancel here takes the error colours.
  setButtonRole(cancel_, ButtonRole::destructive);
  simulate_ = new QPushButton(escapeMnemonics(texts.print_step_options_simulate_button()), this);
  simulate_->setObjectName(QStringLiteral("simulateButton"));
  setRole(simulate_, roles::amberButton);
  start_ = new QPushButton(escapeMnemonics(texts.print_step_options_print_button()), this);
  setTutorialTarget(start_, TutorialTarget::printStartButton);
  start_->setObjectName(QStringLiteral("startButton"));
  setRole(start_, roles::darkButton);
  // Both keep their own colours from the theme, by their roles; the start button is outlined, which
  // keeps it visible on the dark surface.
  start_->setProperty("tutorialKey", QStringLiteral("printStartConfirm"));
  start_->setProperty("tutorialText", texts.tutorial_step_print_confirm());
  // The dialog also opens when the page view leaves the print step: the focus opens on the safe
  // answer, and a run, real or simulated, takes a move to its button.
  for (QPushButton* b : {cancel_, simulate_, start_}) {
    // Push buttons in a QDialog are auto-default by default, so a focused one would become the
    // default button. Switching this off keeps the default on Cancel.
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  cancel_->setDefault(true);
  setDialogSafeFocus(this, cancel_);
  setDialogCancel(this, cancel_);
  connect(cancel_, &QPushButton::clicked, this, [this] { closeWith(QStringLiteral("cancel")); });
  // Closing with a result first keeps the dismissal from clearing the open flag, and the signal
  // then finds this dialog already closed. The start button below uses the same order, so a
  // follow-up warning does not open on top of the summary.
  connect(simulate_, &QPushButton::clicked, this, [this] {
    closeWith(QStringLiteral("ignore"));
    emit simulateChosen();
  });
  connect(start_, &QPushButton::clicked, this, [this] {
    closeWith(QStringLiteral("ignore"));
    emit startChosen();
  });
}

DistanceControlOffDialog::DistanceControlOffDialog(QWidget* parent) : PrintFlowDialog(parent) {
  setObjectName(QStringLiteral("distanceControlOffDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  setWindowTitle(texts.print_step_confirm_distanceControlDisabledPopup_title());
  auto* column = new QVBoxLayout(this);
  setDialogPadding(column);
  column->addWidget(makeLabel(LabelRole::title, texts.print_step_confirm_distanceControlDisabledPopup_title(), this,
                              QStringLiteral("title")));
  QLabel* body = makeLabel(LabelRole::body, texts.print_step_confirm_distanceControlDisabledPopup_body(), this);
  body->setObjectName(QStringLiteral("content"));
  column->addWidget(body);
  QHBoxLayout* row = buttonRow(column);
  cancel_ = new QPushButton(escapeMnemonics(texts.general_cancel()), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  setButtonRole(cancel_, ButtonRole::secondary);
  ignore_ = new QPushButton(escapeMnemonics(texts.print_step_confirm_distanceControlDisabledPopup_ignore()), this);
  ignore_->setObjectName(QStringLiteral("ignoreButton"));
  control_ =
      new QPushButton(escapeMnemonics(texts.print_step_confirm_distanceControlDisabledPopup_goToControl()), this);
  control_->setObjectName(QStringLiteral("controlButton"));
  // Going to the control step is what the dialog offers; printing on without it is a way out.
  setButtonRole(ignore_, ButtonRole::secondary);
  // The focus opens on the control step, which sends nothing; printing on without the control takes
  // a move to its button.
  for (QPushButton* b : {cancel_, ignore_, control_}) {
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  control_->setDefault(true);
  setDialogSafeFocus(this, control_);
  setDialogCancel(this, cancel_);
  connect(cancel_, &QPushButton::clicked, this, [this] { closeWith(QStringLiteral("cancel")); });
  connect(ignore_, &QPushButton::clicked, this, [this] {
    closeWith(QStringLiteral("ignore"));
    emit ignoreChosen();
  });
  // The page change is announced while the flow is still marked open, so a summary requested by
  // that change is turned down by openPrintStartDialog. Closing without a result then runs the
  // dismissal, which clears the flag.
  connect(control_, &QPushButton::clicked, this, [this] {
    emit controlChosen();
    closeWith(std::nullopt);
  });
}

InkTemperatureWarningDialog::InkTemperatureWarningDialog(qint64 shortfall, QWidget* parent) : PrintFlowDialog(parent) {
  setObjectName(QStringLiteral("inkTemperatureWarningDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  setWindowTitle(texts.print_step_confirm_inkTempDiffPopup_title());
  auto* column = new QVBoxLayout(this);
  setDialogPadding(column);
  column->addWidget(
      makeLabel(LabelRole::title, texts.print_step_confirm_inkTempDiffPopup_title(), this, QStringLiteral("title")));
  QLabel* body = makeLabel(LabelRole::body, texts.print_step_confirm_inkTempDiffPopup_body(), this);
  body->setObjectName(QStringLiteral("content"));
  column->addWidget(body);
  // The text takes an int while the shortfall is 64-bit and may be saturated. It is limited before
  // the cast, so 3000000000 shows as 2147483647 instead of wrapping to a negative number.
  const int shown = static_cast<int>(std::min<qint64>(shortfall, std::numeric_limits<int>::max()));
  QLabel* diff = makeLabel(LabelRole::body, texts.print_step_confirm_inkTempDiff(shown), this);
  diff->setObjectName(QStringLiteral("difference"));
  column->addWidget(diff);
  QHBoxLayout* row = buttonRow(column);
  cancel_ = new QPushButton(escapeMnemonics(texts.general_cancel()), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  setButtonRole(cancel_, ButtonRole::secondary);
  ignore_ = new QPushButton(escapeMnemonics(texts.print_step_confirm_inkTempDiffPopup_ignore()), this);
  ignore_->setObjectName(QStringLiteral("ignoreButton"));
  // The focus opens on the safe answer; printing with cold inks takes a move to its button.
  for (QPushButton* b : {cancel_, ignore_}) {
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  cancel_->setDefault(true);
  setDialogSafeFocus(this, cancel_);
  setDialogCancel(this, cancel_);
  connect(cancel_, &QPushButton::clicked, this, [this] { closeWith(QStringLiteral("cancel")); });
  // Here the signal comes before closing, so createPrintJob has already sent or refused the job
  // when the dialog goes. The "ignore" result then leaves the flag as createPrintJob left it.
  connect(ignore_, &QPushButton::clicked, this, [this] {
    emit ignoreChosen();
    closeWith(QStringLiteral("ignore"));
  });
}

// ---- the flow --------------------------------------------------------------------------------

PrintStartDialog* openPrintStartDialog(QWidget* context, PrintStartStores services) {
  services = filled(services);
  AppState& appState = *services.appState;
  // One flow at a time: a second request, such as a page change during an open dialog, gets null.
  // The flag is set before anything is built, which closes the gap for calls made in between.
  if (appState.printStartOpen()) return nullptr;
  appState.setPrintStartOpen(true);
  const PrintOptionsModel& options = *services.options;
  const PrinterModel& printer = *services.printer;
  PrintStartDialog::Values values;
  values.mode = options.printMode();
  values.passes = options.printPasses();
  values.bidir = options.printBidir();
  values.startsUpwards = effectiveStartUpwards(options, printer);
  values.startAt = options.startAt();
  values.driveToLaser = options.driveToLaser();
  values.startTopLeft = printer.settings().printstartposition().value() == k5::settings::PRINT_START_TOP_LEFT;
  values.distanceControl = printer.driveParams().autodistctrlsetting();
  QWidget* parent = services.navigator->hasContext() ? services.navigator->context() : context;
  auto* dialog = new PrintStartDialog(values, parent);
  // The asking widget may be destroyed while the dialog is open. The guarded pointer then turns
  // null, and the later steps fall back on the navigator's widget.
  QPointer<QWidget> origin(context);
  // A simulation skips both the distance control and the ink temperature check. The printer is the
  // receiver, so the connection ends with it.
  QObject::connect(dialog, &PrintStartDialog::simulateChosen, services.printer,
                   [services, origin] { createPrintJob(true, services, origin); });
  QObject::connect(dialog, &PrintStartDialog::startChosen, services.printer,
                   [services, origin] { startPrint(origin, false, services); });
  // Handles "cancel" alone. Clearing the flag on "ignore" as well would let a second summary open
  // while the warnings of this run are still showing.
  QObject::connect(dialog, &PrintFlowDialog::finished, services.appState, [dialog, services] {
    if (dialog->textResult() == QStringLiteral("cancel")) services.appState->setPrintStartOpen(false);
  });
  // Null tells the caller that no summary is open, either because the flow was already running or
  // because there was nowhere to show it.
  return openFlowDialog(context, dialog, appState, *services.navigator) ? dialog : nullptr;
}

// Does not set the open flag itself; the summary has done so when the call comes from there.
void startPrint(QWidget* context, bool simulation, PrintStartStores services) {
  services = filled(services);
  if (simulation) {
    createPrintJob(true, services, context);
    return;
  }
  // Read from the printer at this moment, not from the summary's snapshot, so a change made while
  // the summary was open counts.
  if (services.printer->driveParams().autodistctrlsetting()) {
    checkInkTemperatureBeforePrint(context, services);
    return;
  }
  QWidget* parent = services.navigator->hasContext() ? services.navigator->context() : context;
  auto* dialog = new DistanceControlOffDialog(parent);
  QPointer<QWidget> origin(context);
  QObject::connect(dialog, &DistanceControlOffDialog::ignoreChosen, services.printer,
                   [services, origin] { checkInkTemperatureBeforePrint(origin, services); });
  // A goToPage hook supplied by the caller takes precedence over the AppState's own page change;
  // both receive index 1.
  QObject::connect(dialog, &DistanceControlOffDialog::controlChosen, services.appState, [services] {
    if (services.goToPage) {
      services.goToPage(1);
    } else {
      services.appState->goToPage(1);
    }
  });
  QObject::connect(dialog, &PrintFlowDialog::finished, services.appState, [dialog, services] {
    if (dialog->textResult() == QStringLiteral("cancel")) services.appState->setPrintStartOpen(false);
  });
  openFlowDialog(context, dialog, *services.appState, *services.navigator);
}

void checkInkTemperatureBeforePrint(QWidget* context, PrintStartStores services) {
  services = filled(services);
  const qint64 shortfall = largestInkShortfall(*services.printer);
  // The limit itself already warns; only a smaller shortfall goes on without asking.
  if (shortfall < kInkShortfallLimit) {
    createPrintJob(false, services, context);
    return;
  }
  QWidget* parent = services.navigator->hasContext() ? services.navigator->context() : context;
  auto* dialog = new InkTemperatureWarningDialog(shortfall, parent);
  QPointer<QWidget> origin(context);
  QObject::connect(dialog, &InkTemperatureWarningDialog::ignoreChosen, services.printer,
                   [services, origin] { createPrintJob(false, services, origin); });
  QObject::connect(dialog, &PrintFlowDialog::finished, services.appState, [dialog, services] {
    if (dialog->textResult() == QStringLiteral("cancel")) services.appState->setPrintStartOpen(false);
  });
  openFlowDialog(context, dialog, *services.appState, *services.navigator);
}

// True means that the job message was handed to the printer model, not that the printer accepted
// it. Each refusal logs, shows a message, clears the open flag and returns false before anything
// is sent.
bool createPrintJob(bool simulation, PrintStartStores services, QWidget* context) {
  services = filled(services);
  const PrintOptionsModel& options = *services.options;
  PrinterModel& printer = *services.printer;
  const AppLocalizations& texts = textsFor(context, *services.navigator);
  // The printer would start some other file or none: refuse before anything goes out.
  if (!options.selectedFile() || !printerListsFile(printer, *options.selectedFile())) {
    flowLogger().warning(QStringLiteral("No print job: the selected file is not on the printer"));
    showFlowMessage(context, *services.navigator, texts.print_start_fileNotOnPrinter());
    services.appState->setPrintStartOpen(false);
    return false;
  }
  // Checked again just before sending, whatever the options model let through. A pass count of 3
  // is refused; start swath 4294967295 passes, while 4294967296 no longer fits the unsigned 32-bit
  // field.
  if (!isPrintPassCount(options.printPasses()) || options.startAt() < 0 || options.startAt() > kMaxStartSwath) {
    flowLogger().warning(QStringLiteral("No print job: options out of range"));
    showFlowMessage(context, *services.navigator, texts.print_start_optionsOutOfRange());
    services.appState->setPrintStartOpen(false);
    return false;
  }
  // Built from the current options rather than the summary's values. Designated initializers must
  // follow the order in which the struct declares its members, so a new field cannot go just
  // anywhere.
  const k5::printjob::CreatePrintjob job = protocol::makeCreatePrintjob({
      .fileId = options.selectedFile()->toStdString(),
      .passCount = options.printPasses(),
      .biDir = options.printBidir(),
      .printMode = options.channelMap(),
      .startAtSwath = options.startAt(),
      // A print that starts mid-image never drives to the laser first.
      .driveToLaser = options.startAt() == 0 && options.driveToLaser(),
      .startImmediately = true,
      .simulation = simulation,
      .startUpwards = effectiveStartUpwards(options, printer),
  });
  printer.sendCommand(protocol::makeDeviceMessage({.printjobCreate = job}));

  // Firmware from kStartCommandFirmware on gets the job message alone; older firmware also gets a
  // separate start command after a delay.
  if (printer.isFirmwareAtLeast(QString::fromLatin1(kStartCommandFirmware))) return true;
  QPointer<PrinterModel> target(&printer);
  // Runs after this function has returned, so it captures by value and does nothing if the printer
  // model is gone. The command has to match the job: a simulated job followed by START would ask
  // for a real run.
  auto follow = [target, simulation] {
    if (!target) return;
    k5::DeviceMessage start;
    start.mutable_printjobchange()->set_command(simulation ? k5::printjob::START_SIMULATION : k5::printjob::START);
    target->sendCommand(start);
  };
  // A caller can supply its own scheduling; the timer below is used only without it.
  if (services.later) {
    services.later(kStartCommandDelayMs, follow);
  } else {
    // Owned by the printer model: the dialogs that led here are gone by the time it fires.
    auto* timer = new QTimer(&printer);
    timer->setObjectName(QStringLiteral("printStartFollowUp"));
    timer->setSingleShot(true);
    timer->setInterval(kStartCommandDelayMs);
    // The timer is released with deleteLater() because this runs inside its own signal. If the
    // printer model is destroyed first, it deletes the timer as its child and the start command is
    // never sent.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, follow] {
      follow();
      timer->deleteLater();
    });
    timer->start();
  }
  return true;
}

}  // namespace kv
