// The gallery's table: one entry per screen and dialog, in one list per area of the application.
// A new screen adds its entry to its area's list.
#include "gallery.h"

#include "controls/firmware_update_progress_view.h"
#include "foundation/app_settings.h"
#include "foundation/bidi_text.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/adjust_wheel_diameter_dialog.h"
#include "foundation/widgets/divided_slider.h"
#include "foundation/widgets/document_dialog.h"
#include "foundation/widgets/info_dialog.h"
#include "foundation/widgets/number_field.h"
#include "l10n/app_localizations.h"
#include "foundation/widgets/image_views.h"
#include "prepare/dialogs/dpi_intensity.h"
#include "prepare/dialogs/icc_dialog.h"
#include "prepare/dialogs/icc_profiles.h"
#include "prepare/loading/image_loading.h"
#include "prepare/dialogs/image_size.h"
#include "prepare/bridge/native.h"
#include "prepare/store/prepare_state.h"
#include "prepare/info/print_file_info.h"
#include "prepare/page/print_file_list.h"
#include "prepare/info/preview_info_bar.h"
#include "controls/printer_dialogs.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/vertical_limits.h"
#include "printer/simulation/printer_mock.h"
#include "controls/firmware_update_progress_view.h"
#include "foundation/widgets/divided_slider.h"
#include "foundation/widgets/paged_view.h"
#include "printing/app_state.h"
#include "printing/home/main_top_bar.h"
#include "foundation/app_version.h"
#include "printing/home/print_step_bar.h"
#include "printing/home/print_step_inputs.h"
#include "printing/home/print_step_rule.h"
#include "printing/home/print_step_switcher.h"
#include "printing/home/print_step_checks.h"
#include "printing/machine/axis_control.h"
#include "printing/machine/wall_distance.h"
#include "settings/about/about_dialog.h"
#include "settings/about/documents.h"
#include "settings/logs/log_page.h"
#include "foundation/log_store.h"
#include "settings/updates/app_update_wrapper.h"
#include "settings/pages/immediate_adjustments.h"
#include "settings/editor/printer_settings_editor.h"
#include "settings/updates/printer_update_dialog.h"
#include "settings/servix/servix_mode.h"
#include "settings/pages/advanced_settings.h"
#include "settings/pages/settings_frame.h"
#include "settings/pages/settings_page.h"
#include "settings/about/terms_agreement_dialog.h"
#include "settings/tutorial/tutorial_view.h"
#include "shell/root_app.h"
#include "shell/startup.h"
#include "foundation/widgets/message_bar.h"
#include "printing/app_state.h"
#include "printing/print_options_model.h"
#include "printing/print_start.h"
#include "settings/updates/update_file.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

namespace kv::gallery {

namespace {

// Waits for the state a shot needs; when it never arrives the shot fails instead of showing
// another state under its name. The wait ends as soon as the state holds; a machine under load
// (a whole test suite beside the gallery) may take far longer than the time a shot names, so no
// deadline is shorter than half a minute.
constexpr int kShortestWaitMs = 30000;
template <typename Condition>
void waitUntil(Condition condition, int timeoutMs, const char* what) {
  if (!QTest::qWaitFor(condition, std::max(timeoutMs, kShortestWaitMs))) {
    throw std::runtime_error(std::string("timed out waiting for ") + what);
  }
}

const AppLocalizations& texts(Scene& scene) { return AppLocalizations::of(scene.window()); }

// The firmware every update shot offers, downloads or installs, and its notes.
const char* kFirmwareVersion = "2.1.20";
const char* kFirmwareNotes =
    "## Firmware 2.1.20\n\n- Faster homing on long rails\n- The white channel primes in half the time\n"
    "- [Release notes](https://example.invalid/notes)\n";

// Reports one install stage and nothing else.
class UpdatingPrinter : public DisconnectedPrinterModel {
 public:
  using DisconnectedPrinterModel::DisconnectedPrinterModel;
  void report(int type, int progress, const char* message) {
    k5::update::UpdateProgress update;
    update.set_type(type);
    update.set_progress(progress);
    update.set_message(message);
    setUpdateProgress(update);
    notifyListeners();
  }
};

// The answer of a check that found a newer app; the shot takes it back when it ends.
AppUpdateController& offerAppUpdate(Scene& s) {
  auto& controller = serviceLocator().get<AppUpdateController>();
  controller.takeAnswer(
      {UpdateArtifact{"- Sharper previews\n- Faster uploads", "99.0.0", "https://example.invalid/ozu.dmg"},
       std::nullopt});
  s.advance(0);
  return controller;
}

PrinterUpdateDialog* openFirmwareOffer(Scene& s) {
  PrinterUpdateDialogStores services;
  services.printer = &s.printer();
  services.settings = &s.settings();
  services.navigator = &s.navigator();
  return PrinterUpdateDialog::open({QString::fromUtf8(kFirmwareNotes), kFirmwareVersion, "https://example.invalid/fw"},
                                   false, services);
}

// The Base64 form of an unknown error token: one word longer than any line.
QString unbreakableText() {
  QString text;
  while (text.size() < 400) text += QStringLiteral("QmFzZTY0VW5rbm93blRva2Vu");
  return text.left(400);
}

// Moves the main page to a step and waits until it is the current one: the step bar, the menu and
// the print button follow only once the page has held there for a moment (a timer of its own).
void settleOnStep(Scene& s, int index) {
  AppState& state = serviceLocator().get<AppState>();
  state.pageController()->jumpToPage(index);
  s.advance(0);
  waitUntil([&] { return state.currentIndex() == index && state.pageController()->page() == index; }, 3000,
            "the main page to settle on its step");
  s.advance(0);
}

// The first window (not a child) of that object name, shown; the shot fails without it.
QWidget* awaitWindow(Scene& s, const char* name, int timeoutMs = 3000) {
  QWidget* found = nullptr;
  waitUntil(
      [&] {
        s.advance(20);
        found = s.find(QString::fromLatin1(name));
        return found != nullptr && found->isVisible();
      },
      timeoutMs, name);
  return found;
}

// The widget of that object name as the type asked for; the shot fails without it.
template <typename T = QWidget>
T* need(Scene& s, const char* name) {
  auto* found = qobject_cast<T*>(s.find(QString::fromLatin1(name)));
  if (found == nullptr) throw std::runtime_error(std::string("no ") + name);
  return found;
}

// The main page on the machine-control step.
void showControlStep(Scene& s) { settleOnStep(s, 1); }

// The simulated printer initialized, with or without an upper limit.
void initializedPrinter(Scene& s, bool upperLimit) {
  sim::PrinterState state = s.printer().simulation().state();
  state.opState = k5::IDLE;
  state.deviceState.set_opstate(k5::IDLE);
  state.verticalPosition = 1250000;
  state.headDistance = 32000;
  state.driveParams.Clear();
  if (upperLimit) *state.driveParams.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(3500000);
  *state.driveParams.mutable_verticalsoftlowerlimit() = protocol::makeNullableInt(400000);
  state.driveParams.set_autodistctrlsetting(true);
  state.settings.set_wheeldiameter(147860);
  state.settings.set_uvintensity(75);
  s.printer().setScenario(state);
}

void uninitializedPrinter(Scene& s) {
  sim::PrinterState state = s.printer().simulation().state();
  state.opState = k5::UNINITIALIZED;
  state.deviceState.set_opstate(k5::UNINITIALIZED);
  s.printer().setScenario(state);
}

QPushButton* buttonIn(Scene& s, const char* dialog, const char* button) {
  QWidget* d = s.find(QString::fromLatin1(dialog));
  auto* found = d ? d->findChild<QPushButton*>(QString::fromLatin1(button)) : nullptr;
  if (found == nullptr) throw std::runtime_error(std::string("no ") + button + " in " + dialog);
  return found;
}

QByteArray assetBytes(const QString& path) {
  QFile file(QStringLiteral(":/assets/") + path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray pngOf(const QByteArray& encoded) {
  QImage image;
  image.loadFromData(encoded);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

void idlePreparation(Scene& s) {
  serviceLocator().get<PrepareState>().setProgress(std::nullopt);
  s.advance(0);
}

// The step pages are shared by every shot: each shot of the main page starts on the first step,
// with no printer file chosen (the tutorial's shots choose one) and no image open, whatever a shot
// of another locale or theme left behind.
void onFirstStep(Scene& s) {
  idlePreparation(s);
  PrepareState& prepare = serviceLocator().get<PrepareState>();
  prepare.clearAfterProcessing();
  prepare.setImageName(std::nullopt);
  serviceLocator().get<PrintOptionsModel>().setSelectedFile(std::nullopt);
  settleOnStep(s, 0);
}

TutorialViewState* mainTutorial(Scene& s) { return &need<TutorialView>(s, "tutorialView")->state(); }

// Starts the tutorial on the first step and taps each highlighted control, as a user would,
// until step `index` (from 0) shows. The printer starts uninitialized, so that the machine step
// asks for the rails. A question a step raises (the warnings before a print) is answered with
// "Ignore", or, without `answer`, left open: the next step then waits for it.
void tutorialAtStep(Scene& s, int index, bool answer = true) {
  // A known start, whatever an earlier shot left: no job, no start flow, the printer on no rails
  // with no upper limit (the rails step sets one) and distance control off (the start asks).
  sim::PrinterState state = s.printer().simulation().state();
  state.opState = k5::UNINITIALIZED;
  state.deviceState.set_opstate(k5::UNINITIALIZED);
  state.verticalPosition = 1250000;
  state.headDistance = 32000;
  state.driveParams.Clear();
  *state.driveParams.mutable_verticalsoftlowerlimit() = protocol::makeNullableInt(400000);
  state.printUpdate = k5::printjob::PrintjobUpdate();
  state.printUpdate.set_printstate(k5::printjob::NONE);
  s.printer().setScenario(state);
  waitUntil(
      [&] {
        s.advance(50);
        return s.printer().opState() == k5::UNINITIALIZED &&
               !protocol::effectiveUpperVerticalLimit(s.printer().driveParams());
      },
      3000, "the printer on no rails");
  AppState& flow = serviceLocator().get<AppState>();
  flow.setPrintStartOpen(false);
  flow.setPrintProgressShown(false);
  onFirstStep(s);
  mainTutorial(s)->start();
  s.advance(0);
  for (int taps = 0;;) {
    QPointer<CoachMarkOverlay> overlay = TutorialViewState::runningOverlay();
    if (overlay == nullptr) throw std::runtime_error("the tutorial ended before its step " + std::to_string(index + 1));
    if (overlay->waitingForQuestion()) {
      if (!answer) return;
      QWidget* question = QApplication::activeModalWidget();
      if (question == nullptr) {
        // Answered: the coach mark comes at its next look.
        waitUntil(
            [&] {
              s.advance(10);
              return !overlay || !overlay->waitingForQuestion() || QApplication::activeModalWidget() != nullptr;
            },
            3000, "the coach mark after the answer");
        continue;
      }
      auto* ignore = question->findChild<QPushButton*>(QStringLiteral("ignoreButton"));
      if (ignore == nullptr)
        throw std::runtime_error("a question without an answer: " + question->objectName().toStdString());
      QTest::mouseClick(ignore, Qt::LeftButton);
      waitUntil([&] { return QApplication::activeModalWidget() != question; }, 3000, "the answer");
      continue;
    }
    waitUntil([&] { return !overlay || (overlay->running() && overlay->isVisible()); }, 3000, "the coach mark");
    if (!overlay) continue;
    if (overlay->currentStep() >= index) {
      // The print the ninth step started slides its progress in: the shot waits until it is in place.
      if (auto* switcher = qobject_cast<PrintStepSwitcher*>(s.find(QStringLiteral("printStepSwitcher")))) {
        waitUntil([&] { return !switcher->isSwitching(); }, 2000, "the print step's switch");
      }
      s.advance(0);
      break;
    }
    if (++taps > 2 * index + 2) throw std::runtime_error("the tutorial does not move on");
    const int current = overlay->currentStep();
    QPointer<CoachMarkOverlay> guard(overlay);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->hole().center());
    bool left = false;  // a step whose work did not happen comes again
    waitUntil(
        [&] {
          s.advance(50);  // the simulated printer takes the step's commands on its own clock
          left = left || !guard || !guard->isVisible();
          return !guard || guard->waitingForQuestion() ||
                 (guard->running() && guard->isVisible() && (guard->currentStep() != current || left));
        },
        10000, "the next coach mark");
    s.advance(0);
  }
}

// Taps a step's item in the bar and waits for its page to arrive, so the shot is not mid-slide.
void tapStep(Scene& s, int index) {
  onFirstStep(s);
  QWidget* item = s.find(QStringLiteral("stepItem%1").arg(index));
  if (item == nullptr) throw std::runtime_error("no step item");
  QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(10, 10));
  AppState& state = serviceLocator().get<AppState>();
  waitUntil([&] { return state.currentIndex() == index && state.pageController()->page() == index; }, 3000, "the step");
  s.advance(0);
}

// Loads an example image into the engine as the open button does, and waits for its preview.
void loadExample(Scene& s) {
  onFirstStep(s);
  PrepareState& state = serviceLocator().get<PrepareState>();
  waitUntil([&] { return state.vintrel().has_value(); }, 20000, "the engine");
  // A folder of the process's own: galleries side by side never share the file, and the image
  // keeps its name.
  static const QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("Chameleon.jpg"));
  if (!QFile::exists(path)) QFile::copy(QStringLiteral(":/assets/images/examples/Chameleon.jpg"), path);
  state.setBusy(true);
  loadImage(*state.vintrel(), path);
  waitUntil([&] { return !state.busy() && state.preview().has_value(); }, 20000, "the preview");
  // The sharper preview follows on its own; waited for, so that it lands in this shot and in
  // no later one.
  const char* first = state.preview()->color.constData();
  waitUntil([&] { return state.preview() && state.preview()->color.constData() != first; }, 20000,
            "the sharper preview");
  s.advance(0);
}

KorVaneFile sampleFile(bool withProfile) {
  KorVaneFile f;
  // The file whose previews these are: the snail, with its white layer.
  f.filename = QStringLiteral("Strawberry Snail.korvane");
  f.width = 7087;
  f.height = 5315;
  f.xDpi = 600;
  f.yDpi = 720;
  f.timestamp = 1797417600;
  f.engineVersion = QStringLiteral("1.4.0");
  if (withProfile) f.iccOutputProfile = QStringLiteral("K5_600x720_Bi_V1.icc");
  f.previewPng = pngOf(assetBytes(QStringLiteral("images/examples/Strawberry Snail.jpg")));
  f.previewWhitePng = pngOf(assetBytes(QStringLiteral("images/examples/Strawberry Snail_white.jpg")));
  f.inkDropletsTotal = {210000000, 180000000, 260000000, 90000000, 400000000};
  return f;
}

PrintFileInfoDialog* infoDialog(Scene& s, bool allowUpload) {
  PrintFileInfoDialog::Options o;
  o.file = sampleFile(allowUpload);
  o.localeName = s.settings().localeText();
  o.ink = inkMapFromDroplets(o.file.inkDropletsTotal);
  o.allowUpload = allowUpload;
  o.uploadEnabled = s.printer().isFirmwareAtLeast(QStringLiteral("2.1.3"));
  o.path = QStringLiteral("/tmp/Strawberry Snail.korvane");
  o.screen = s.window()->size();
  return new PrintFileInfoDialog(o, s.navigator().context());
}

// The drop-down row and the theme cards begin at the start edge of the page beside the menu:
// the right one in ar and he.
QStringList startsAtTheStartEdge(Scene& s) {
  QStringList problems;
  QWidget* window = s.find(QStringLiteral("settingsEntryScroll"));
  if (window == nullptr) window = s.window();
  const bool rtl = window->layoutDirection() == Qt::RightToLeft;
  auto edges = [&](const char* name) -> std::pair<int, int> {
    QWidget* w = s.find(QString::fromLatin1(name));
    if (w == nullptr) return {-1, -1};
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    return {at.x(), window->width() - (at.x() + w->width())};
  };
  for (auto [first, second] : {std::pair{"languageMenu", "unitMenu"}, std::pair{"themeCard0", "themeCard2"}}) {
    const auto a = edges(first), b = edges(second);
    if (a.first < 0 || b.first < 0) {
      problems << QStringLiteral("%1 or %2 not found").arg(first, second);
      continue;
    }
    // The first sits nearer the start edge than the second, and close to it.
    const int startGap = rtl ? a.second : a.first;
    const bool ordered = rtl ? a.first >= b.first : a.first <= b.first;  // equal: wrapped to a new row
    if (!ordered || startGap > 64) {
      problems << QStringLiteral("%1 does not start the row at the %2 edge (gap %3)")
                      .arg(first, rtl ? QStringLiteral("right") : QStringLiteral("left"))
                      .arg(startGap);
    }
  }
  return problems;
}

// Opens a printer settings page, once the printer is connected: a menu entry's page, or a page
// of the advanced settings' navigator.
QWidget* openPrinterSettings(Scene& s, const QString& route) {
  s.advance(300);
  serviceLocator().get<PrinterSettingsEditor>().reset();  // no edit left over from another shot
  s.push("/settings");
  auto* page = need<SettingsPage>(s, "settingsPage");
  const auto missing = [&] { return std::runtime_error("no settings page " + route.toStdString()); };
  static const QStringList menuRoutes = {
      "/", "/wifi", "/calibration", "/ink_temperature", "/speed", "/distance_control_mode", "/advanced"};
  const int entry = int(menuRoutes.indexOf(route));
  const int chosen = entry > 0 ? entry : int(SettingsPage::advanced);
  if (size_t(chosen) >= page->menuEntries().size()) throw missing();
  page->menuEntries()[size_t(chosen)]->click();
  s.advance(0);
  if (entry > 0) return page->content();
  AdvancedSettingsNavigator* navigator = page->advancedNavigator();
  if (navigator == nullptr || !navigator->pushNamed(route)) throw missing();
  s.advance(0);
  return navigator->currentPage();
}

// The gallery's own service secret, made up: the service-mode pages show service mode with it as
// with an installation's secret. It is never a real one, and the pages never show it.
const QString kGallerySecret = QStringLiteral("Gallery000000");

// The service mode page as the route opens it, checking codes against the gallery's secret.
QWidget* openServixPage(Scene& s) {
  QWidget* page = openPrinterSettings(s, QStringLiteral("/servix_mode"));
  auto* scroll = page ? page->findChild<QScrollArea*>(QStringLiteral("settingsSubPageScroll")) : nullptr;
  if (scroll == nullptr || qobject_cast<ServixModePage*>(scroll->widget()) == nullptr) {
    throw std::runtime_error("no service mode page");
  }
  ServixModeStores services;
  services.settings = &s.settings();
  services.printer = &s.printer();
  services.navigator = &s.navigator();
  services.secret = [] { return std::optional<QString>(kGallerySecret); };
  scroll->setWidget(new ServixModePage(services, scroll));  // the route's page goes
  s.advance(0);
  return scroll->widget();
}

// One step of the page's first slider, so that the page shows an edit and its save button.
void editFirstSlider(QWidget* page) {
  auto* slider = page ? page->findChild<DividedSlider*>() : nullptr;
  if (slider == nullptr) throw std::runtime_error("no slider on the page");
  QTest::keyClick(slider->slider(), Qt::Key_Right);
}

// The print step with a printer file selected, as a user gets there from the file list.
void printStep(Scene& s) {
  idlePreparation(s);
  initializedPrinter(s, true);  // the print step opens only with a known upper limit
  auto& options = serviceLocator().get<PrintOptionsModel>();
  options.setPrintPasses(1);  // the first choice, whatever a job shown before ran with
  options.setSelectedFile(QStringLiteral("chameleon"));
  s.advance(0);
  settleOnStep(s, kPrintStepIndex);
}

// A job of the demo file "fox" in the given state, 12 of 40 swaths done (all of them once it has
// ended, nothing left), and the print step showing its progress.
void progressScenario(Scene& s, k5::printjob::PrintjobState state) {
  idlePreparation(s);
  initializedPrinter(s, true);
  sim::PrinterState next = s.printer().simulation().state();
  k5::printjob::PrintjobUpdate update;
  update.set_printstate(state);
  update.set_fileid("fox");
  const bool ended = state == k5::printjob::DONE;
  *update.mutable_printprogress() = ended ? protocol::makePrintjobProgress(40, 40, 0, 40 * 95)
                                          : protocol::makePrintjobProgress(12, 40, 28 * 95, 12 * 95);
  *update.mutable_startedas() = protocol::makeCreatePrintjob({.fileId = "fox",
                                                              .passCount = 8,
                                                              .biDir = false,
                                                              .printMode = channelMapForPrintMode(PrintMode::CMYK),
                                                              .startAtSwath = 4,
                                                              .startUpwards = true});
  next.printUpdate = update;
  s.printer().setScenario(next);
  // The job's file, chosen when it was started: a job that has ended opens the step only so.
  serviceLocator().get<PrintOptionsModel>().setSelectedFile(QStringLiteral("fox"));
  AppState& state_ = serviceLocator().get<AppState>();
  state_.setPrintProgressShown(true);
  s.advance(0);
  settleOnStep(s, kPrintStepIndex);
  // The switch to the progress slides in real time: the shot waits until it is in place.
  if (auto* switcher = qobject_cast<PrintStepSwitcher*>(s.find(QStringLiteral("printStepSwitcher")))) {
    waitUntil([&] { return !switcher->isSwitching(); }, 2000, "the print step's switch");
  }
  s.advance(0);
}

// Back to no job and the options on the print step.
void endProgressScenario(Scene& s) {
  sim::PrinterState next = s.printer().simulation().state();
  next.printUpdate = k5::printjob::PrintjobUpdate();
  next.printUpdate.set_printstate(k5::printjob::NONE);
  s.printer().setScenario(next);
  serviceLocator().get<AppState>().setPrintProgressShown(false);
  if (auto* switcher = qobject_cast<PrintStepSwitcher*>(s.find(QStringLiteral("printStepSwitcher")))) {
    waitUntil([&] { return !switcher->isSwitching(); }, 2000, "the print step's switch");
  }
  s.advance(0);
}

// What a run of the tutorial leaves: the job it started and the start flow's flag.
void endTutorialRun(Scene& s) {
  serviceLocator().get<AppState>().setPrintStartOpen(false);
  // The job the ninth step started stops, so that its ticks do not run on into the next shot.
  s.printer().sendCommand(
      protocol::makeDeviceMessage({.printjobChange = protocol::makeChangePrintjob(k5::printjob::STOP)}));
  s.advance(2000);
  endProgressScenario(s);
}

void clickNamed(Scene& s, const char* name) {
  QTest::mouseClick(need<QAbstractButton>(s, name), Qt::LeftButton);
  s.advance(0);
}

// The print step with a white-layer file, service mode on, the custom mode, a later start swath
// and inks 6 degrees colder than set: every row of the options page shows.
void printStepWithEverything(Scene& s) {
  sim::PrinterState state = s.printer().simulation().state();
  (*state.filesystem.mutable_files())["chameleon"].set_iswhite(true);
  auto* set = state.settings.mutable_inktemperature();
  set->set_cyan(46);
  set->set_magenta(46);
  set->set_yellow(46);
  set->set_key(46);
  auto* measured = state.deviceState.mutable_inktemperature();
  measured->set_cyan(40);
  measured->set_magenta(45);
  measured->set_yellow(46);
  measured->set_key(46);
  s.printer().setScenario(state);
  s.settings().setServixMode(true);
  auto& options = serviceLocator().get<PrintOptionsModel>();
  options.setPrintMode(PrintMode::Custom);
  options.setStartAt(4);
  printStep(s);
}

// The main page, its menu and the first dialogs reached from it.
std::vector<Shot> mainPageShots() {
  return {
      // The progress shot leaves a progress behind; every shot of the main page starts idle.
      {"main", "The first page after start: the workflow steps.", [](Scene& s) { onFirstStep(s); }},
      {"settings", "Main page: the gear button at the top right.", [](Scene& s) { s.push("/settings"); },
       startsAtTheStartEdge},
      {"main-control-step", "Main page: the step bar's second item; the top bar over the machine control.",
       [](Scene& s) { tapStep(s, 1); }},
      {"main-menu", "Main page: the menu button at the top right.",
       [](Scene& s) {
         onFirstStep(s);
         QTest::mouseClick(need(s, "menuButton"), Qt::LeftButton);
         awaitWindow(s, "mainMenu");
       }},
      {"main-menu-control", "Main page, machine control step: the menu button.",
       [](Scene& s) {
         tapStep(s, 1);
         QTest::mouseClick(need(s, "menuButton"), Qt::LeftButton);
         awaitWindow(s, "mainMenu");
       }},
      {"step-hint-dialog", "Main page: the print step's item while no file is selected.",
       [](Scene& s) {
         onFirstStep(s);
         QTest::mouseClick(need(s, "stepItem2"), Qt::LeftButton, {}, QPoint(10, 10));
       }},
      {"shutdown-dialog", "Main page menu: \"Shutdown\".",
       [](Scene& s) {
         onFirstStep(s);
         need<MainTopBar>(s, "mainTopBar")->onMenu(QStringLiteral("shutdown"));
       }},
  };
}

// The tutorial: its welcome and its coach marks.
std::vector<Shot> tutorialShots() {
  return {
      {"tutorial-welcome", "At the first start with the simulated printer, on the main page.",
       [](Scene& s) {
         onFirstStep(s);
         if (TutorialViewState* state = mainTutorial(s)) {
           s.open(new TutorialWelcomeDialog(*state, s.settings(), s.navigator().context()));
         }
       }},
      {"tutorial-simulation-only", "With the real printer: a double click on the app icon at the top left.",
       [](Scene& s) {
         onFirstStep(s);
         // The main page's tutorial as it is with the real printer: the gallery always runs the
         // simulated one.
         TutorialViewStores realPrinter;
         realPrinter.simulatedPrinter = [] { return false; };
         TutorialViewState state(*need<TutorialView>(s, "tutorialView"), realPrinter);
         state.start();
         awaitWindow(s, "tutorialSimulationOnlyDialog");
       }},
      {"tutorial-coach-marks", "A double click on the app icon at the top left: the first step.",
       [](Scene& s) {
         onFirstStep(s);
         if (TutorialViewState* state = mainTutorial(s)) state->start();
         s.advance(0);
       }},
      {"tutorial-coach-marks-file", "The tutorial, second step: the first file of the printer's list.",
       [](Scene& s) {
         onFirstStep(s);
         TutorialViewState* state = mainTutorial(s);
         state->start();
         s.advance(0);
         CoachMarkOverlay* overlay = TutorialViewState::runningOverlay();
         if (overlay != nullptr && overlay->currentStep() == 0) {
           QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->hole().center());
           s.advance(0);
         }
       }},
      {"tutorial-coach-marks-menu",
       "The tutorial, third step: the menu button.",
       [](Scene& s) { tutorialAtStep(s, 2); },
       {},
       endTutorialRun},
      {"tutorial-coach-marks-about",
       "The tutorial, fourth step: the menu's about entry.",
       [](Scene& s) { tutorialAtStep(s, 3); },
       {},
       endTutorialRun},
      {"tutorial-coach-marks-machine",
       "The tutorial, fifth step: the step bar's machine step.",
       [](Scene& s) { tutorialAtStep(s, 4); },
       {},
       endTutorialRun},
      {"tutorial-coach-marks-rails",
       "The tutorial, sixth step: the initialization dialog's rails button.",
       [](Scene& s) { tutorialAtStep(s, 5); },
       {},
       endTutorialRun},
      {"tutorial-coach-marks-print-step",
       "The tutorial, seventh step: the step bar's print step.",
       [](Scene& s) { tutorialAtStep(s, 6); },
       {},
       endTutorialRun},
      {"tutorial-coach-marks-print",
       "The tutorial, eighth step: the print button.",
       [](Scene& s) { tutorialAtStep(s, 7); },
       {},
       endTutorialRun},
      {"tutorial-coach-marks-start",
       "The tutorial, ninth step: the print start dialog's start button.",
       [](Scene& s) { tutorialAtStep(s, 8); },
       {},
       endTutorialRun},
      {"tutorial-coach-marks-question",
       "The tutorial, ninth step tapped with distance control off: the question comes before the next step.",
       [](Scene& s) { tutorialAtStep(s, 9, false); },
       [](Scene&) {
         QStringList problems;
         CoachMarkOverlay* overlay = TutorialViewState::runningOverlay();
         if (overlay == nullptr || !overlay->waitingForQuestion() || overlay->isVisible()) {
           problems << QStringLiteral("the next coach mark does not wait for the question");
         }
         return problems;
       },
       endTutorialRun},
      {"tutorial-coach-marks-settings",
       "The tutorial, tenth step: the settings button, once the print runs (the questions answered with Ignore).",
       [](Scene& s) { tutorialAtStep(s, 9); },
       {},
       endTutorialRun},
  };
}

// The settings page's own entries.
std::vector<Shot> settingsPageShots() {
  return {
      {"settings-language-menu", "Settings page: open the language drop-down.",
       [](Scene& s) {
         s.push("/settings");
         auto* combo = need(s, "languageMenu")->findChild<QComboBox*>();
         if (combo == nullptr) throw std::runtime_error("no language drop-down");
         combo->showPopup();
         // The entry under the pointer: the highlighted one, as a user hovering it sees it.
         const QModelIndex hovered = combo->model()->index(4, 0);
         combo->view()->setCurrentIndex(hovered);
         combo->view()->selectionModel()->select(hovered, QItemSelectionModel::ClearAndSelect);
         QTest::mouseMove(combo->view()->viewport(), combo->view()->visualRect(hovered).center());
       }},
      {"settings-restart-question", "Settings page: switch the simulated printer off.",
       [](Scene& s) {
         s.push("/settings");
         QTest::mouseClick(need(s, "simulationSwitch"), Qt::LeftButton);
         s.advance(0);
         s.settings().setUsePrinterMock(true);  // only the question is wanted, not the change
       }},
  };
}

// A log of the gallery's own, of one fixed morning: the run's log holds the times and the lines
// of every shot before, never the same twice.
LogStore& sampleLog() {
  static LogStore* log = [] {
    auto* store = new LogStore([] { return QString(); }, [](const QString&) {}, [](const QString&) {});
    struct Line {
      const LogLevel* level;
      const char* logger;
      const char* message;
    };
    const Line lines[] = {
        // The start's own line, with the version About shows.
        {&LogLevel::INFO, "loadSettings", "Started ozu version: {version}"},
        {&LogLevel::WARNING, "PrinterMock",
         "Error reading settings file: /Users/anna/Library/Application Support/korVane/settings.json: No such file "
         "or directory"},
        {&LogLevel::INFO, "PrinterMock", "Connected"},
        {&LogLevel::INFO, "ImageLoading", "Image loaded in 2 s."},
        {&LogLevel::SEVERE, "UploadQueue", "Upload of Chameleon.korvane failed: the connection was reset"},
        {&LogLevel::INFO, "PrintOptionsModel", "selectedFile: chameleon"},
    };
    QDateTime time(QDate(2026, 12, 16), QTime(10, 40, 2, 125));
    for (const Line& line : lines) {
      LogRecord record;
      record.level = *line.level;
      record.loggerName = QString::fromLatin1(line.logger);
      record.message = QString::fromUtf8(line.message).replace(QLatin1String("{version}"), QLatin1String(kAppVersion));
      record.time = time;
      store->add(record);
      time = time.addMSecs(2317);
    }
    return store;
  }();
  return *log;
}

// The log page over the sample log, in the route's place.
void showSampleLog(Scene& s) {
  s.push("/logs");
  QWidget* route = s.root().currentPage();
  if (route == nullptr) throw std::runtime_error("no logs page");
  LogPageStores stores;
  stores.log = &sampleLog();
  stores.settings = &s.settings();
  stores.printer = &s.printer();
  stores.now = [] { return QDateTime(QDate(2026, 12, 16), QTime(10, 41)); };
  auto* page = new LogPage(stores, route);
  page->setAutoFillBackground(true);
  page->setGeometry(route->rect());
  page->show();
  page->raise();
  s.advance(0);
}

// The log page.
std::vector<Shot> logShots() {
  return {
      {"logs", "Main page menu: \"Logs\".", [](Scene& s) { showSampleLog(s); }},
      {"logs-service-mode",
       "Main page menu: \"Logs\" while service mode is on (operation state, log stream switch).",
       [](Scene& s) {
         s.settings().setServixMode(true);
         showSampleLog(s);
       },
       {},
       [](Scene& s) { s.settings().setServixMode(false); }},
  };
}

// What a start can show before the main page.
std::vector<Shot> startupShots() {
  return {
      {"terms-dialog", "At the first start, before the terms were accepted.",
       [](Scene& s) {
         TermsStores services;
         services.settings = &s.settings();
         services.navigator = &s.navigator();
         showTermsAgreement(services);
       }},
      {"preferences-unreadable",
       "A start whose preferences file could not be read (cut off), after the first dialogs.",
       [](Scene& s) {
         onFirstStep(s);
         QWidget* context = s.navigator().context();
         showMessageBar(context,
                        AppLocalizations::of(context).settings_app_preferences_unreadable(
                            bidi::leftToRight(QStringLiteral("/Users/anna/Library/Application Support/korVane/"
                                                             "preferences.json.unreadable-20261216-234418"))),
                        60000);
       },
       {},
       [](Scene& s) {
         if (MessageBar* bar = MessageBar::of(s.navigator().context())) bar->dismiss();
       }},
      {"startup-failure",
       "A start whose documents folder cannot be made (Documents is a file).",
       [](Scene& s) {
         // In the root app's place, as start-up puts it.
         QWidget* window = s.window();
         s.root().hide();
         QWidget* page =
             makeStartupFailurePage(window, AppLocalizations::of(window).error_startup_createFolder(
                                                QStringLiteral("/Users/anna-maria-long-account-name/Documents/"
                                                               "korVane-documents-of-the-wall-printer/rgb")));
         page->setObjectName(QStringLiteral("startupFailureShot"));
         page->setGeometry(window->rect());
         page->show();
       },
       {},
       [](Scene& s) {
         delete s.window()->findChild<QWidget*>(QStringLiteral("startupFailureShot"));
         s.root().show();
       }},
  };
}

// The about dialog and the documents it opens.
std::vector<Shot> aboutShots() {
  return {
      {"app-changelog", "At the first start of a new version; About: \"App change log\".",
       [](Scene& s) { openAppChangelog(DocumentStores{&s.navigator()}); }},
      {"document-dialog", "About: \"Known limitations\".",
       [](Scene& s) { openKnownLimitations(DocumentStores{&s.navigator()}); }},
      {"privacy-policy", "Main page menu: \"About\", then \"Privacy policy\".",
       [](Scene& s) { openPrivacyPolicy(s.navigator().context(), DocumentStores{&s.navigator()}); }},
      {"printer-changelog", "Main page menu: \"About\", then \"Printer change log\" (simulated printer).",
       [](Scene& s) {
         PrinterChangelog::Services services;
         services.navigator = &s.navigator();
         auto* changelog = new PrinterChangelog(services, s.window());
         changelog->open();
       }},
      {"about-dialog", "Main page menu: \"About\".",
       [](Scene& s) {
         s.advance(300);
         AboutStores services;
         services.navigator = &s.navigator();
         showAboutAppDialog(s.navigator().context(), s.printer().connected(), services);
       }},
      {"about-dialog-offline", "Main page menu: \"About\" while no printer is connected.",
       [](Scene& s) {
         AboutStores services;
         services.navigator = &s.navigator();
         showAboutAppDialog(s.navigator().context(), false, services);
       }},
      {"licenses-dialog", "About: \"View licenses\".",
       [](Scene& s) { s.open(new LicensesDialog(s.navigator().context())); }},
  };
}

// Dialogs that several pages share, and what the printer reports on its own.
std::vector<Shot> sharedDialogShots() {
  return {
      {"info-dialog", "Any (i) button beside a setting.",
       [](Scene& s) {
         // The app settings' own (i): its title and the text it opens with.
         const AppLocalizations& t = texts(s);
         s.push("/settings");
         s.open(new InfoDialog(t.settings_app_title(), t.settings_app_info(), s.navigator().context()));
       }},
      {"wheel-diameter-dialog", "Printer settings, wheel diameter: \"Adjust based on measurement\".",
       [](Scene& s) {
         openPrinterSettings(s, "/wheel_diameter");
         s.open(new AdjustWheelDiameterDialog(50000, nullptr, s.navigator().context()));
       }},
      {"printer-error-dialog", "The printer reports an unknown error while service mode is off.",
       [](Scene& s) {
         s.open(makePrinterMessageDialog(QStringLiteral("Error: QmFzZTY0"), unbreakableText(), QStringLiteral("OK"),
                                         s.navigator().context()));
       }},
      {"update-finished-dialog", "The printer reports that its update is installed.",
       [](Scene& s) {
         // The printer's report, through the model to the dialogs the app installed on it.
         k5::DeviceEvent finished;
         finished.mutable_updatefinished();
         s.printer().handleDeviceEvent(finished);
         const QString title = texts(s).update_finished_title();
         waitUntil(
             [&] {
               s.advance(20);
               for (QWidget* w : QApplication::topLevelWidgets()) {
                 if (qobject_cast<QDialog*>(w) && w->isVisible() && w->windowTitle() == title) return true;
               }
               return false;
             },
             3000, "the update-finished dialog");
       }},
      {"ink-temperature-dialog", "Print step: the inks' temperatures differ too much before a print.",
       [](Scene& s) {
         printStep(s);
         // Measured temperatures that differ, each below the 48 degrees set, as when the dialog opens.
         sim::PrinterState state = s.printer().simulation().state();
         auto* set = state.settings.mutable_inktemperature();
         for (auto setter : {&k5::globals::ChannelMap::set_cyan, &k5::globals::ChannelMap::set_magenta,
                             &k5::globals::ChannelMap::set_yellow, &k5::globals::ChannelMap::set_key,
                             &k5::globals::ChannelMap::set_fifth}) {
           (set->*setter)(48);
         }
         auto* measured = state.deviceState.mutable_inktemperature();
         measured->set_cyan(41);
         measured->set_magenta(44);
         measured->set_yellow(47);
         measured->set_key(39);
         measured->set_fifth(45);
         state.deviceState.set_fifthavailable(true);
         s.printer().setScenario(state);
         s.advance(0);
         if (!InkTemperatureDialog::open(s.printer(), s.navigator())) throw std::runtime_error("no ink dialog");
       }},
  };
}

// The machine-control step and its dialogs.
std::vector<Shot> machineControlShots() {
  return {
      {"control-initialize", "Main page, machine-control step, while the printer is not initialized.",
       [](Scene& s) {
         uninitializedPrinter(s);
         showControlStep(s);
       }},
      {"control-page", "Main page, machine-control step, once the printer is initialized.",
       [](Scene& s) {
         initializedPrinter(s, true);
         showControlStep(s);
       }},
      {"control-page-no-limit", "Machine-control step while no upper limit is set.",
       [](Scene& s) {
         initializedPrinter(s, false);
         showControlStep(s);
       }},
      {"control-page-compact",
       "Machine-control step in a window narrower than 545.",
       [](Scene& s) {
         initializedPrinter(s, true);
         s.window()->resize(480, s.window()->height());
         showControlStep(s);
       },
       {},
       {},
       {"narrow"}},
      {"init-steering-confirmation", "Initialize prompt: \"Steerable\".",
       [](Scene& s) {
         uninitializedPrinter(s);
         showControlStep(s);
         QTest::mouseClick(need(s, "initSteeringButton"), Qt::LeftButton);
       }},
      {"move-to-position-dialog", "Machine-control step: \"Move to position\".",
       [](Scene& s) {
         initializedPrinter(s, true);
         openMoveToPositionDialog(s.navigator().context());
       }},
      {"move-to-position-dialog-horizontal", "Move to position: \"Horizontal\" chosen (relative with it).",
       [](Scene& s) {
         initializedPrinter(s, true);
         openMoveToPositionDialog(s.navigator().context());
         if (QPushButton* b = buttonIn(s, "moveToPositionDialog", "horizontal")) QTest::mouseClick(b, Qt::LeftButton);
       }},
      {"move-to-position-invalid", "Move to position: \"5 mm\" typed and confirmed.",
       [](Scene& s) {
         initializedPrinter(s, true);
         openMoveToPositionDialog(s.navigator().context());
         if (auto* field = need(s, "distanceField")) {
           static_cast<QLineEdit*>(field)->setText(QStringLiteral("5 mm"));
         }
         if (QPushButton* b = buttonIn(s, "moveToPositionDialog", "confirmButton"))
           QTest::mouseClick(b, Qt::LeftButton);
       }},
      {"move-no-limit-question", "Move to position with no upper limit set: confirm.",
       [](Scene& s) {
         initializedPrinter(s, false);
         openMoveToPositionDialog(s.navigator().context());
         QPushButton* confirm = buttonIn(s, "moveToPositionDialog", "confirmButton");
         if (confirm == nullptr) throw std::runtime_error("no move to position dialog");
         QTest::mouseClick(confirm, Qt::LeftButton);
         awaitWindow(s, "noLimitQuestion");
       }},
      {"axis-control-dialog", "Machine-control step: \"Precise positioning\".",
       [](Scene& s) {
         initializedPrinter(s, true);
         s.open(new AxisControlDialog({}, s.navigator().context()));
       }},
      {"wall-distance-dialog", "Machine-control step: the edit button beside \"Distance control\".",
       [](Scene& s) {
         s.settings().setWallDistance(35000);
         initializedPrinter(s, true);
         s.open(new AutomaticDistanceControlPanel({}, s.navigator().context()));
       }},
      {"wall-distance-warning", "Wall distance dialog: enter 2 mm and confirm.",
       [](Scene& s) {
         initializedPrinter(s, true);
         auto* dialog = new AutomaticDistanceControlPanel({}, s.navigator().context());
         s.open(dialog);
         dialog->field()->setText(QStringLiteral("2"));
         dialog->submit();
         // The control is switched on first; the warning follows once the printer confirms.
         awaitWindow(s, "wallDistanceWarning", 5000);
       }},
      {"print-start-position-dialog", "Machine-control step: \"Print start position\".",
       [](Scene& s) {
         initializedPrinter(s, true);
         auto* dialog =
             new PrintStartPositionSetting(k5::settings::PRINT_START_BOTTOM_LEFT, {}, s.navigator().context());
         s.open(dialog);
         dialog->saveAsDefault()->setChecked(true);
       }},
      {"save-start-position-question", "Print start position with \"Save as default\": confirm.",
       [](Scene& s) {
         initializedPrinter(s, true);
         auto* dialog =
             new PrintStartPositionSetting(k5::settings::PRINT_START_BOTTOM_LEFT, {}, s.navigator().context());
         s.open(dialog);
         dialog->saveAsDefault()->setChecked(true);
         if (!dialog->saveAsDefault()->isChecked()) throw std::runtime_error("no \"Save as default\"");
         QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
         awaitWindow(s, "saveStartPositionQuestion");
       }},
  };
}

// Firmware and app updates.
std::vector<Shot> updateShots() {
  return {
      {"printer-update-dialog", "Real printer, artifact service set: a newer firmware is found after start.",
       [](Scene& s) { openFirmwareOffer(s); }},
      {"printer-update-downloading", "Firmware update dialog: \"Download\".",
       [](Scene& s) {
         if (auto* dialog = openFirmwareOffer(s)) {
           dialog->state().setBytes(3 * 1024 * 1024, 8 * 1024 * 1024);
           dialog->state().setState(UpdateState::downloading);
         }
       }},
      {"update-download-error-dialog", "Firmware update dialog: \"Download\" without a network; open \"Error\".",
       [](Scene& s) {
         s.open(makeDownloadErrorDialog(QStringLiteral("Host example.invalid not found"), s.navigator().context()));
         QTest::mouseClick(need(s, "errorToggle"), Qt::LeftButton);
       }},
      {"update-gate-dialog", "Firmware update dialog: \"Upload\" with a printer below firmware 2.1.15.",
       [](Scene& s) {
         s.open(makeUpdateGateDialog(texts(s).update_error_firmware_too_old(), s.navigator().context()));
       }},
      {"update-skip-dialog", "Firmware update dialog: \"Cancel\".",
       [](Scene& s) { s.open(makeSkipUpdateDialog(s.settings(), kFirmwareVersion, s.navigator().context())); }},
      {"install-update-dialog", "Top bar menu: \"Update\" while the printer reports a received update.",
       [](Scene& s) {
         s.open(new InstallUpdateDialog(s.printer(), kFirmwareVersion, QString::fromUtf8(kFirmwareNotes),
                                        s.navigator().context()));
       }},
      {"app-update-dialog", "Any page, artifact service set and a newer app: click the chip at the bottom right.",
       [](Scene& s) {
         auto& controller = offerAppUpdate(s);
         QDialog* dialog = makeAppUpdateDialog(*controller.artifact(), controller, s.navigator().context());
         QObject::connect(dialog, &QObject::destroyed, &controller, [&controller] { controller.takeAnswer({}); });
         s.open(dialog);
       }},
      {"app-update-chip", "Any page, artifact service set and a newer app: the chip at the bottom right.",
       [](Scene& s) {
         showSampleLog(s);
         auto& controller = offerAppUpdate(s);
         QObject::connect(s.root().currentPage(), &QObject::destroyed, &controller,
                          [&controller] { controller.takeAnswer({}); });
       }},
      {"firmware-update-progress", "The printer installs an update: the main page shows its progress.",
       [](Scene& s) {
         // Over a route page that goes with the shot, for a printer of its own: the simulated
         // printer's update would run on into the next shots.
         s.push("/logs");
         QWidget* page = s.root().currentPage();
         auto* printer = new UpdatingPrinter(page);
         auto* view = new FirmwareUpdateProgressView(printer, page);
         view->setAutoFillBackground(true);
         view->setGeometry(page->rect());
         view->show();
         view->raise();
         printer->report(1, 110, "Updating");
       }},
  };
}

// The settings page's menu entries and its narrow layout.
std::vector<Shot> settingsMenuShots() {
  return {
      {"settings-advanced", "Settings page: \"Advanced…\" in the menu.",
       [](Scene& s) { openPrinterSettings(s, "/advanced"); }},
      {"settings-drawer",
       "Settings page in a window narrower than 600: the menu button beside the back arrow.",
       [](Scene& s) {
         s.window()->resize(560, 900);
         openPrinterSettings(s, "/speed");
         need<SettingsPage>(s, "settingsPage")->openDrawer();
       },
       {},
       {},
       {"narrow"}},
      {"settings-narrow-page",
       "Settings page in a window narrower than 600, \"Vertical speed\" chosen.",
       [](Scene& s) {
         s.window()->resize(560, 900);
         editFirstSlider(openPrinterSettings(s, "/speed"));
       },
       {},
       {},
       {"narrow"}},
      {"settings-problem-solving",
       "Service mode on, Settings page, \"Advanced…\": \"Problem solving\".",
       [](Scene& s) {
         s.settings().setServixMode(true);
         openPrinterSettings(s, "/problemsolving");
       },
       {},
       [](Scene& s) { s.settings().setServixMode(false); }},
      {"settings-speed", "Settings page: \"Vertical speed\"; one step right.",
       [](Scene& s) { editFirstSlider(openPrinterSettings(s, "/speed")); }},
      {"settings-distance-control-mode", "Settings page: \"Z-Axis control\", look ahead chosen.",
       [](Scene& s) {
         QWidget* page = openPrinterSettings(s, "/distance_control_mode");
         if (auto* combo = page ? page->findChild<QComboBox*>() : nullptr) {
           combo->setCurrentIndex(1);
           emit combo->activated(1);
         }
       }},
      {"settings-calibration", "Settings page: \"Calibration\".",
       [](Scene& s) { openPrinterSettings(s, "/calibration"); }},
      {"settings-calibration-save-profile", "Calibration: the add button beside the profiles.",
       [](Scene& s) {
         openPrinterSettings(s, "/calibration");
         need<QToolButton>(s, "addProfileButton")->click();
       }},
      {"settings-ink-temperature", "Settings page: \"Ink temperature\".",
       [](Scene& s) { openPrinterSettings(s, "/ink_temperature"); }},
  };
}

// The printer's Wi-Fi.
std::vector<Shot> wifiShots() {
  return {
      {"settings-wifi", "Settings page: \"WiFi\" (the printer's networks and its hotspot).",
       [](Scene& s) {
         openPrinterSettings(s, "/wifi");
         s.advance(50);
       }},
      {"settings-wifi-network-dialog", "WiFi: \"Add network\", with a name typed.",
       [](Scene& s) {
         openPrinterSettings(s, "/wifi");
         s.advance(50);
         need<QPushButton>(s, "addNetworkButton")->click();
         QTest::keyClicks(need<QLineEdit>(s, "ssidField"), "Workshop");
       }},
      {"settings-wifi-network-added",
       "WiFi: \"Add network\", a name and a short passphrase, OK: the new network pending in the list (the "
       "texts go as typed; the printer decides what it can join).",
       [](Scene& s) {
         openPrinterSettings(s, "/wifi");
         s.advance(50);
         need<QPushButton>(s, "addNetworkButton")->click();
         QTest::keyClicks(need<QLineEdit>(s, "ssidField"), "Workshop");
         QTest::keyClicks(need<QLineEdit>(s, "passphraseField"), "short");
         need<QPushButton>(s, "okButton")->click();
         s.advance(0);
       },
       [](Scene& s) {
         QStringList problems;
         const auto titles = s.window()->findChildren<QLabel*>(QStringLiteral("wifiNetworkSsid"));
         bool shown = false;
         for (QLabel* title : titles)
           shown = shown || (title->isVisible() && title->text() == QLatin1String("Workshop"));
         if (!shown) problems << QStringLiteral("the new network is not in the list");
         return problems;
       }},
  };
}

// Service mode.
std::vector<Shot> serviceModeShots() {
  return {
      {"settings-servix-mode", "Settings page: \"Service mode login\".", [](Scene& s) { openServixPage(s); }},
      {"settings-servix-mode-on", "Service mode login while service mode is on: the flush entries.",
       [](Scene& s) {
         s.settings().setServixMode(true);
         openServixPage(s);
       },
       [](Scene& s) {
         QStringList problems;
         QWidget* flush = s.find(QStringLiteral("flushButton"));
         if (flush == nullptr || !flush->isVisible()) problems << QStringLiteral("the flush entries are not shown");
         return problems;
       },
       [](Scene& s) { s.settings().setServixMode(false); }},
      {"settings-servix-code-list", "Service mode login: the service secret entered (the list of coming codes).",
       [](Scene& s) {
         openServixPage(s);
         s.open(new ServixCodeList(servixCodeList(kGallerySecret, QDate(2026, 3, 14)), s.navigator().context()));
       }},
      {"settings-servix-flush-dialog",
       "Service mode on: \"Flush CYAN\".",
       [](Scene& s) {
         s.settings().setServixMode(true);
         openServixPage(s);
         need<QPushButton>(s, "flushButton")->click();
       },
       {},
       [](Scene& s) { s.settings().setServixMode(false); }},
  };
}

// The printer settings pages, their edits and their warnings.
std::vector<Shot> printerSettingsShots() {
  return {
      {"settings-dwell-time", "Settings page: \"Dwell time\".",
       [](Scene& s) { openPrinterSettings(s, "/dwell_time"); }},
      {"settings-uv-intensity", "Settings page: \"UV intensity\"; one step right shows the save button.",
       [](Scene& s) { editFirstSlider(openPrinterSettings(s, "/uv_intensity")); }},
      {"settings-beeper-length", "Settings page: \"Signal tone length\".",
       [](Scene& s) { openPrinterSettings(s, "/beeper_len"); }},
      {"settings-laser-offset", "Settings page: \"Laser offset\".",
       [](Scene& s) { openPrinterSettings(s, "/laser_offset"); }},
      {"settings-disconnect-behaviour", "Settings page: \"Behavior in case of connection loss\".",
       [](Scene& s) { openPrinterSettings(s, "/disconnect_behaviour"); }},
      {"settings-ink-shot-count", "Settings page: \"Number of waveform shots\"; one count raised.",
       [](Scene& s) {
         QWidget* page = openPrinterSettings(s, "/ink_shot_count");
         auto* count = need(s, "valueTile1")->findChild<QAbstractSpinBox*>();
         if (count == nullptr) throw std::runtime_error("no count in the tile");
         QTest::keyClick(count, Qt::Key_Up);
         (void)page;
       }},
      {"settings-wheel-diameter", "Settings page: \"Stepover correction\", advanced section open.",
       [](Scene& s) {
         openPrinterSettings(s, "/wheel_diameter");
         need<QToolButton>(s, "rawSectionToggle")->click();
       }},
      {"settings-discard-dialog", "A printer settings page with an edit: the back arrow.",
       [](Scene& s) {
         auto* page = qobject_cast<SettingsSubPage*>(openPrinterSettings(s, "/uv_intensity"));
         editFirstSlider(page);
         if (page != nullptr) QTest::mouseClick(page->header()->backButton(), Qt::LeftButton);
       }},
      {"settings-wifi-notice", "Saving a changed Wi-Fi channel.",
       [](Scene& s) {
         openPrinterSettings(s, "/wifi");
         auto& editor = serviceLocator().get<PrinterSettingsEditor>();
         editor.setWifiChannel(36);
         editor.applyToPrinter();
       }},
      {"wheel-diameter-error-dialog", "Adjust based on measurement: \"OK\" with no widths.",
       [](Scene& s) {
         openPrinterSettings(s, "/wheel_diameter");
         auto* dialog = new AdjustWheelDiameterDialog(148060, nullptr, s.navigator().context());
         if (!s.open(dialog)) throw std::runtime_error("the wheel diameter dialog did not open");
         dialog->apply();
         awaitWindow(s, "wheelDiameterErrorDialog");
       }},
  };
}

// The first step: preparing an image and the print file it gives.
std::vector<Shot> prepareShots() {
  return {
      {"prepare-side-bar", "Main page, first step: open an image with the open button.",
       [](Scene& s) { loadExample(s); }},
      {"print-file-info-dialog", "First step: after saving a processed image, or opening a .korVane file.",
       [](Scene& s) {
         idlePreparation(s);
         s.open(infoDialog(s, true));
       }},
      {"print-file-info-dialog-uploaded", "First step: after processing an image with \"Upload\".",
       [](Scene& s) {
         idlePreparation(s);
         s.open(infoDialog(s, false));
       }},
      {"prepare-load-error", "First step: open a file that is no readable image.",
       [](Scene& s) {
         idlePreparation(s);
         showPrepareErrorDialog(s.navigator(), QStringLiteral("Error loading image"),
                                QStringLiteral("Failed to decode image: unexpected end of file"));
       }},
      {"prepare-upload-progress", "First step: process an image with \"Upload\" while it is sent.",
       [](Scene& s) {
         loadExample(s);
         serviceLocator().get<PrepareState>().setProgress(1.4);
         s.advance(0);
       }},
      {"prepare-processing-progress",
       "First step: process an image, a third of it done.",
       [](Scene& s) {
         loadExample(s);
         PrepareState& state = serviceLocator().get<PrepareState>();
         state.setRunning(true);
         state.setProgress(0.34);
         s.advance(0);
       },
       {},
       [](Scene&) { serviceLocator().get<PrepareState>().setRunning(false); }},
      {"prepare-upload-awaiting-answer",
       "First step: process with \"Upload\", the file sent, the printer still storing it.",
       [](Scene& s) {
         loadExample(s);
         PrepareState& state = serviceLocator().get<PrepareState>();
         state.setRunning(true);
         state.setProgress(std::nullopt);
         state.setAwaitingUploadAnswer(true);
         s.advance(0);
       },
       {},
       [](Scene&) {
         PrepareState& state = serviceLocator().get<PrepareState>();
         state.setAwaitingUploadAnswer(false);
         state.setRunning(false);
       }},
      {"file-selection-long-name",
       "First step: a printer file with a long name, one whose preview failed.",
       [](Scene& s) {
         onFirstStep(s);
         sim::PrinterState state = s.printer().simulation().state();
         k5::filesystem::FileInfo file;
         file.set_fileid("long");
         file.set_filename("Wall of the community hall, north side, second attempt with more contrast.korvane");
         file.set_processingtime(1706625255);
         file.set_printwidth(4200);
         file.set_printheight(2100);
         (*state.filesystem.mutable_uploadfiles())["long"] = file;
         s.printer().setScenario(state);
         s.advance(300);
         // The error icon a preview shows when the printer cannot deliver it (the simulated
         // printer always can): the same view over the last tile's thumbnail.
         const auto thumbnails = s.window()->findChildren<QWidget*>(QStringLiteral("fileThumbnail"));
         if (!thumbnails.isEmpty()) {
           QWidget* thumb = thumbnails.back();
           auto* failed = new NetworkImageView(QUrl(), 44, {}, thumb);
           failed->setGeometry(2, 2, 44, 44);
           failed->show();
         }
         s.advance(0);
       },
       {},
       [](Scene& s) {
         sim::PrinterState state = s.printer().simulation().state();
         state.filesystem.mutable_uploadfiles()->erase("long");
         s.printer().setScenario(state);
       }},
  };
}

// The print step's options and the dialogs before a print.
std::vector<Shot> printOptionsShots() {
  return {
      {"print-options", "Main page: the print step with a printer file selected.", [](Scene& s) { printStep(s); }},
      {"print-options-all-rows",
       "Print step in service mode, a file with a white layer, the custom mode, start swath 5, cold inks.",
       [](Scene& s) { printStepWithEverything(s); }},
      {"start-swath-dialog", "Print step: the \"Start swath\" button.",
       [](Scene& s) {
         printStep(s);
         need<QPushButton>(s, "startSwathButton")->click();
         s.advance(0);
       }},
      {"print-step-too-high-hint", "Print step: drag the page with a file taller than the vertical room.",
       [](Scene& s) {
         printStep(s);
         // The chosen file (750 mm) taller than the room above the head (520 mm): the hint the
         // printer's state gives, never one it would not.
         sim::PrinterState state = s.printer().simulation().state();
         *state.driveParams.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(2000000);
         s.printer().setScenario(state);
         s.advance(0);
         const PrintStepBlock block =
             printStepBlock(printStepInputs(s.printer(), serviceLocator().get<PrintOptionsModel>()));
         if (block != PrintStepBlock::imageTooLarge) throw std::runtime_error("the file fits the printer's room");
         openPrintStepHint(printStepHint(block, texts(s)), serviceLocator().get<AppState>(), &s.navigator(), nullptr,
                           true);
         s.advance(0);
       }},
      {"print-start-dialog", "Print step: the print button.",
       [](Scene& s) {
         printStep(s);
         openPrintStartDialog(s.navigator().context());
         s.advance(0);
       }},
      {"distance-control-off-dialog", "Print start dialog: \"Print\" while the wall-distance control is off.",
       [](Scene& s) {
         printStep(s);
         s.open(new DistanceControlOffDialog(s.navigator().context()));
       }},
      {"ink-temperature-warning-dialog",
       "Print start dialog: \"Print\" with inks 4 degrees or more below their set "
       "temperature.",
       [](Scene& s) {
         printStep(s);
         s.open(new InkTemperatureWarningDialog(6, s.navigator().context()));
       }},
  };
}

// The first step's file list, the open image and the print files' details.
std::vector<Shot> fileSelectionShots() {
  return {
      {"file-selection",
       "Main page, first step: the printer's files beside the side bar; tap a file.",
       [](Scene& s) {
         onFirstStep(s);
         s.advance(300);
         serviceLocator().get<PrintOptionsModel>().setSelectedFile(QStringLiteral("chameleon"));
         s.advance(0);
       },
       {},
       [](Scene&) { serviceLocator().get<PrintOptionsModel>().setSelectedFile(std::nullopt); }},
      {"file-selection-image", "Main page, first step: open an image; its name and size at the top right.",
       [](Scene& s) {
         onFirstStep(s);
         serviceLocator().get<PrintOptionsModel>().setSelectedFile(std::nullopt);
         loadExample(s);
       }},
      {"file-selection-offline",
       "Settings: offline mode on; the first step without the printer's files.",
       [](Scene& s) {
         s.settings().setOfflineMode(true);
         onFirstStep(s);
         loadExample(s);
       },
       {},
       [](Scene& s) { s.settings().setOfflineMode(false); }},
      {"image-info-dialog", "First step, with an image open: the (i) button at the top right.",
       [](Scene& s) {
         // The loaded image's own sizes, as the chip beside the button shows them.
         loadExample(s);
         QTest::mouseClick(need(s, "previewInfoButton"), Qt::LeftButton);
         awaitWindow(s, "imageInfoDialog");
       }},
      {"print-file-details",
       "First step, a printer file selected: the (i) button at the top right.",
       [](Scene& s) {
         s.advance(300);
         serviceLocator().get<PrintOptionsModel>().setSelectedFile(QStringLiteral("chameleon"));
         s.open(new PrintFileDetails({}, s.navigator().context()));
       },
       {},
       [](Scene&) { serviceLocator().get<PrintOptionsModel>().setSelectedFile(std::nullopt); }},
      {"print-file-details-none",
       "The details of a file that was just deleted.",
       [](Scene& s) {
         serviceLocator().get<PrintOptionsModel>().setSelectedFile(QStringLiteral("deleted just now"));
         s.open(new PrintFileDetails({}, s.navigator().context()));
       },
       {},
       [](Scene&) { serviceLocator().get<PrintOptionsModel>().setSelectedFile(std::nullopt); }},
      {"delete-print-file-dialog", "First step, an uploaded file's menu: \"Delete\".",
       [](Scene& s) {
         // A file of the list beside it.
         onFirstStep(s);
         s.advance(300);
         s.open(new DeletePrintFileDialog(QStringLiteral("fox"), QStringLiteral("Fox.korvane"), &s.printer(),
                                          s.navigator().context()));
       },
       [](Scene& s) {
         // The file it names is one of the list beside it.
         const auto& files = s.printer().filesystem();
         const bool listed =
             files && files->files().count("fox") != 0 && files->files().at("fox").filename() == "Fox.korvane";
         return listed ? QStringList() : QStringList{QStringLiteral("the delete question names a file the list lacks")};
       }},
      {"firmware-upload-dialog", "First step: drop or open a .kvupdate file.",
       [](Scene& s) {
         s.open(new FirmwareUploadDialog(QStringLiteral("2.1.40"), QStringLiteral("/tmp/printer.kvupdate"), {},
                                         s.navigator().context()));
       }},
  };
}

// The print step while a job runs.
std::vector<Shot> printProgressShots() {
  return {
      {"print-progress",
       "Print step while a job prints: after \"Print\" in the print start dialog.",
       [](Scene& s) { progressScenario(s, k5::printjob::PRINTING); },
       {},
       [](Scene& s) { endProgressScenario(s); }},
      {"print-progress-paused",
       "Print progress: \"Pause\".",
       [](Scene& s) { progressScenario(s, k5::printjob::PAUSED); },
       {},
       [](Scene& s) { endProgressScenario(s); }},
      {"print-progress-done",
       "Print progress once the job has ended.",
       [](Scene& s) { progressScenario(s, k5::printjob::DONE); },
       {},
       [](Scene& s) { endProgressScenario(s); }},
      {"stop-print-dialog",
       "Print progress, paused: \"Stop\".",
       [](Scene& s) {
         progressScenario(s, k5::printjob::PAUSED);
         clickNamed(s, "stopButton");
       },
       {},
       [](Scene& s) { endProgressScenario(s); }},
      {"running-job-dialog",
       "Print progress: the (i) button of the job's card at the top right.",
       [](Scene& s) {
         progressScenario(s, k5::printjob::PRINTING);
         clickNamed(s, "runningJobInfoButton");
       },
       {},
       [](Scene& s) { endProgressScenario(s); }},
  };
}

// The main menu's preparation entries: colour profiles, image size, resolution and intensities.
std::vector<Shot> preparationMenuShots() {
  return {
      {"main-menu-changed",
       "Main page menu after turning ICC profiles off and one intensity away from 100.",
       [](Scene& s) {
         onFirstStep(s);
         s.settings().setApplyIccProfiles(false);
         Intensities changed = s.settings().intensities();
         changed[Channel::key] = 90;
         s.settings().setIntensities(changed);
         QTest::mouseClick(need(s, "menuButton"), Qt::LeftButton);
         awaitWindow(s, "mainMenu");
         need(s, "iccMenuTile");  // the preparation entries of the first step
       },
       {},
       [](Scene& s) {
         s.settings().setApplyIccProfiles(true);
         Intensities all;
         for (Channel channel : kChannels) all[channel] = 100;
         s.settings().setIntensities(all);
       }},
      {"icc-profile-dialog", "Main page menu: \"ICC\".",
       [](Scene& s) {
         onFirstStep(s);
         ICCProfileStore& store = serviceLocator().get<ICCProfiles>().store();
         s.open(new ICCProfileDialog({}, s.navigator().context()));
         waitUntil([&] { return !store.loading(); }, 10000, "the ICC profiles");
         s.advance(0);
       }},
      {"icc-delete-dialog", "ICC profile dialog: the red delete button of the output row.",
       [](Scene& s) {
         onFirstStep(s);
         ICCProfileStore& store = serviceLocator().get<ICCProfiles>().store();
         auto* dialog = new ICCProfileDialog({}, s.navigator().context());
         s.open(dialog);
         waitUntil([&] { return !store.loading(); }, 10000, "the ICC profiles");
         s.advance(0);
         ICCSelector* row = dialog->selector(ICCProfileKind::output);
         if (row == nullptr) throw std::runtime_error("no output profile row");
         waitUntil([&] { return row->deleteButton()->isVisible(); }, 3000, "the output profile's delete button");
         QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
         awaitWindow(s, "iccDeleteDialog");
       }},
      {"icc-disable-dialog", "Main page menu: turn the switch beside \"ICC\" off.",
       [](Scene& s) {
         onFirstStep(s);
         QTest::mouseClick(need(s, "menuButton"), Qt::LeftButton);
         awaitWindow(s, "mainMenu");
         QTest::mouseClick(need(s, "applyIccToggle"), Qt::LeftButton);
       }},
      {"image-size-dialog",
       "First step with an image loaded: the menu's \"Image size\", width typed with the lock on.",
       [](Scene& s) {
         loadExample(s);
         auto* dialog = new ImageSizeDialog({}, s.navigator().context());
         s.open(dialog);
         QLineEdit* edit = dialog->inputs()->widthField()->field()->lineEdit();
         edit->selectAll();
         QTest::keyClicks(edit, QStringLiteral("1500"));
       },
       {},
       [](Scene&) {
         PrepareState& state = serviceLocator().get<PrepareState>();
         state.setCustomWidth(std::nullopt);
         state.setCustomHeight(std::nullopt);
       }},
      {"low-resolution-warning",
       "First step: an image printed far larger than its pixels allow.",
       [](Scene& s) {
         loadExample(s);
         PrepareState& state = serviceLocator().get<PrepareState>();
         if (state.naturalWidth() && state.naturalHeight()) {
           state.setCustomWidth(*state.naturalWidth() * 10);
           state.setCustomHeight(*state.naturalHeight() * 10);
         }
         s.advance(0);
       },
       {},
       [](Scene&) {
         PrepareState& state = serviceLocator().get<PrepareState>();
         state.setCustomWidth(std::nullopt);
         state.setCustomHeight(std::nullopt);
       }},
      {"low-resolution-info-dialog", "First step, image too large for its pixels: the info button of the warning.",
       [](Scene& s) {
         const AppLocalizations& t = texts(s);
         // As the warning's info button opens it: closed with the localized label.
         auto* dialog = new InfoDialog(t.prepare_lowDPIWarn_dia_title(), t.prepare_lowDPIWarn_dia_content(),
                                       s.navigator().context());
         dialog->setCloseText(t.general_close());
         s.open(dialog);
       }},
      {"dpi-dialog", "Main page menu: the resolution entry (\"600x720 DPI\").",
       [](Scene& s) {
         onFirstStep(s);
         s.open(new DpiDialog({}, s.navigator().context()));
       }},
      {"dpi-dialog-service",
       "The resolution entry in service mode: 11306 and custom DPI.",
       [](Scene& s) {
         onFirstStep(s);
         s.settings().setServixMode(true);
         s.open(new DpiDialog({}, s.navigator().context()));
       },
       {},
       [](Scene& s) { s.settings().setServixMode(false); }},
      {"intensity-dialog",
       "Main page menu: \"Intensities\", with black at 90.",
       [](Scene& s) {
         onFirstStep(s);
         Intensities changed = s.settings().intensities();
         changed[Channel::key] = 90;
         s.settings().setIntensities(changed);
         s.open(new IntensityDialog({}, s.navigator().context()));
       },
       {},
       [](Scene& s) {
         Intensities all;
         for (Channel channel : kChannels) all[channel] = 100;
         s.settings().setIntensities(all);
       }},
  };
}

}  // namespace

// The main screens and dialogs once more, walked with Tab: the check reads the focus of every
// stop, the picture shows the stop reached after `tabs` presses.
std::vector<Shot> keyboardShots(const std::vector<Shot>& all) {
  static const std::vector<std::pair<QString, int>> walked = {
      {"main", 3},
      {"file-selection", 6},
      {"file-selection-image", 4},
      {"main-control-step", 2},
      {"control-initialize", 4},
      {"control-page", 5},
      {"print-options", 6},
      {"settings", 2},
      {"about-dialog", 1},
      {"wall-distance-dialog", 1},
      {"print-start-dialog", 1},
      {"step-hint-dialog", 1},
      {"main-menu", 2},
      {"tutorial-welcome", 1},
      {"logs", 2},
      {"print-progress", 2},
      {"settings-wifi", 2},
      {"settings-calibration", 2},
      {"settings-speed", 13},
      {"settings-dwell-time", 2},
      {"settings-ink-temperature", 2},
      {"settings-servix-mode", 2},
      {"settings-problem-solving", 2},
      {"settings-disconnect-behaviour", 2},
      {"move-to-position-dialog", 1},
      {"image-size-dialog", 1},
      {"dpi-dialog", 1},
      {"icc-profile-dialog", 1},
      {"printer-update-dialog", 1},
      {"print-start-position-dialog", 1},
  };
  std::vector<Shot> keys;
  for (const auto& [name, tabs] : walked) {
    const auto base = std::find_if(all.begin(), all.end(), [&](const Shot& shot) { return shot.name == name; });
    if (base == all.end()) continue;
    Shot shot;
    shot.name = name + QStringLiteral("-keys");
    shot.reach = base->reach + QStringLiteral(" Then Tab, %1 times.").arg(tabs);
    shot.setUp = [setUp = base->setUp, tabs](Scene& s) {
      if (setUp) setUp(s);
      s.advance(0);
      for (int i = 0; i < tabs; ++i) {
        // An open menu takes the keys, as it does for a user; else the focused widget.
        QWidget* focused = QApplication::activePopupWidget();
        if (focused == nullptr) focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : s.window(), Qt::Key_Tab);
        s.advance(0);
      }
    };
    shot.expect = [expect = base->expect](Scene& s) {
      QStringList problems = expect ? expect(s) : QStringList();
      const QPointer<QWidget> shown = QApplication::focusWidget();  // the walk may rebuild it
      problems << checkTabStops(s.window(), [&s] { s.advance(0); });
      if (shown != nullptr) shown->setFocus(Qt::TabFocusReason);
      s.advance(0);
      return problems;
    };
    shot.tearDown = base->tearDown;
    keys.push_back(std::move(shot));
  }
  return keys;
}

const std::vector<Shot>& shots() {
  static const std::vector<Shot> table = [] {
    std::vector<Shot> all;
    for (std::vector<Shot> (*area)() :
         {mainPageShots, tutorialShots, settingsPageShots, logShots, startupShots, aboutShots, sharedDialogShots,
          machineControlShots, updateShots, settingsMenuShots, wifiShots, serviceModeShots, printerSettingsShots,
          prepareShots, printOptionsShots, fileSelectionShots, printProgressShots, preparationMenuShots}) {
      std::vector<Shot> part = area();
      all.insert(all.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    std::vector<Shot> keys = keyboardShots(all);
    all.insert(all.end(), std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
    return all;
  }();
  return table;
}

}  // namespace kv::gallery
