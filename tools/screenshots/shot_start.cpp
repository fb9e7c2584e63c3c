#include "shot_start.h"

#include "gallery.h"

#include "foundation/app_settings.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/navigator.h"
#include "prepare/store/prepare_state.h"
#include "printer/simulation/printer_mock.h"
#include "printing/app_state.h"
#include "printing/print_options_model.h"
#include "settings/editor/printer_settings_editor.h"
#include "shell/root_app.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>

#include <stdexcept>

namespace kv::gallery {

namespace {
// The waits between two shots end as soon as their state holds; a machine under load (the whole
// suite beside the gallery) may take seconds for it, so the bound is far above that.
constexpr int kShotStartWaitMs = 30000;
}  // namespace

struct ShotStart::Saved {
  sim::PrinterState printer;
  // The app settings a shot may change; the theme and the locale are the run's.
  bool applyIccProfiles = true;
  Intensities intensities;
  std::optional<qint64> wallDistance;
  Unit unit{};
  int hdpi = 0;
  int vdpi = 0;
  ProcessAction processAction{};
  bool use3dControl = false;
  // The print options a shot may change.
  PrintMode printMode{};
  int printPasses = 1;
  bool printBidir = false;
  bool startUpwards = false;
  bool driveToLaser = false;
  int sortBy = 0;
  bool lockAspect = true;
};

ShotStart::ShotStart(Scene& scene) : scene_(scene), saved_(std::make_unique<Saved>()) {
  Saved& s = *saved_;
  s.printer = scene.printer().simulation().state();
  const AppSettings& settings = scene.settings();
  s.applyIccProfiles = settings.applyICCProfiles();
  s.intensities = settings.intensities();
  s.wallDistance = settings.wallDistance();
  s.unit = settings.unit();
  s.hdpi = settings.hdpi();
  s.vdpi = settings.vdpi();
  s.processAction = settings.processAction();
  s.use3dControl = settings.use3dControl();
  const auto& options = serviceLocator().get<PrintOptionsModel>();
  s.printMode = options.printMode();
  s.printPasses = options.printPasses();
  s.printBidir = options.printBidir();
  s.startUpwards = options.startUpwards();
  s.driveToLaser = options.driveToLaser();
  s.sortBy = options.sortBy();
  s.lockAspect = serviceLocator().get<PrepareState>().lockAspect();
}

ShotStart::~ShotStart() = default;

void ShotStart::restore(QSize windowSize) {
  const Saved& s = *saved_;
  QWidget* window = scene_.window();
  window->resize(windowSize);
  // The pointer parked outside the window: a widget under it would show its hover in the shot,
  // and one a shot moved it over in every later shot.
  const QPoint outside(window->width() + 40, window->height() + 40);
  QTest::mouseMove(window, outside);
  QCursor::setPos(window->mapToGlobal(outside));
  if (MessageBar* bar = MessageBar::of(scene_.navigator().context())) bar->dismiss();
  scene_.root().show();
  // The window active again, as after start-up: a closed dialog leaves no window active, and a
  // focused widget of an inactive window draws no focus.
  if (QApplication::activeWindow() != window) {
    window->activateWindow();
    // Returns as soon as it is; a loaded machine may take seconds.
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, kShotStartWaitMs)) {
      throw std::runtime_error("the window did not become active");
    }
  }
  // Then no focus and no keyboard use: activating hands the focus to the first widget.
  window->setAttribute(Qt::WA_KeyboardFocusChange, false);
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();

  // Commands a shot sent are answered first, so that no answer lands in the next shot.
  PrinterMock& printer = scene_.printer();
  for (int i = 0; i < 100 && printer.pendingCommands() > 0; ++i) {
    scene_.advance(static_cast<int>(PrinterMock::kAnswerDelay.count()));
  }
  serviceLocator().get<PrinterSettingsEditor>().reset();

  AppSettings& settings = scene_.settings();
  settings.setServixMode(false);
  settings.setOfflineMode(false);
  settings.setUsePrinterMock(true);
  settings.setApplyIccProfiles(s.applyIccProfiles);
  if (settings.intensities() != s.intensities) settings.setIntensities(s.intensities);
  if (s.wallDistance && settings.wallDistance() != s.wallDistance) settings.setWallDistance(*s.wallDistance);
  settings.setUnit(s.unit);
  settings.setHorizontalDpi(s.hdpi);
  settings.setVerticalDpi(s.vdpi);
  settings.setProcessAction(s.processAction);
  settings.setUse3dControl(s.use3dControl);

  PrepareState& prepare = serviceLocator().get<PrepareState>();
  prepare.setRunning(false);
  prepare.setAwaitingUploadAnswer(false);
  prepare.setProgress(std::nullopt);
  prepare.clearAfterProcessing();
  prepare.setImageName(std::nullopt);
  prepare.setLockAspect(s.lockAspect);

  auto& options = serviceLocator().get<PrintOptionsModel>();
  options.setSelectedFile(std::nullopt);
  options.setPrintMode(s.printMode);
  options.setPrintPasses(s.printPasses);
  options.setPrintBidir(s.printBidir);
  options.setDriveToLaser(s.driveToLaser);
  options.setStartUpwards(s.startUpwards);
  options.setStartAt(0);
  options.setSortBy(s.sortBy);

  AppState& app = serviceLocator().get<AppState>();
  app.setPrintProgressShown(false);
  printer.setScenario(s.printer);
  scene_.advance(0);

  // The main page on its first step: the step follows only once the page has held there.
  if (app.currentIndex() != 0 || app.pageController()->page() != 0) {
    app.pageController()->jumpToPage(0);
    scene_.advance(0);
    if (!QTest::qWaitFor([&] { return app.currentIndex() == 0 && app.pageController()->page() == 0; },
                         kShotStartWaitMs)) {
      throw std::runtime_error("the main page did not return to its first step");
    }
  }
  scene_.advance(0);
}

}  // namespace kv::gallery
