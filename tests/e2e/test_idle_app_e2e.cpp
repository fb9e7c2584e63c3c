// The whole application at rest: started as a user starts it (simulated printer, real engine),
// then left alone. Once start-up has settled nothing may wake the event loop: no timer, no
// running animation, no repaint, for as long as nothing changes.
#include "simulated_app.h"
#include "support/deadline.h"
#include "support/fakes.h"

#include "controls/entry_widgets.h"
#include "foundation/app_settings.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/busy_spinner.h"
#include "printer/simulation/core/scheduler.h"
#include "printer/simulation/printer_mock.h"
#include "shell/root_app.h"
#include "shell/startup.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kv::test {
namespace {

constexpr int kWait = kv::test::kConditionDeadlineMs;  // a bound for start-up, never waited out when all is well

// Where an object sits: the names of it and its parents, innermost first.
std::string placeOf(const QObject* object) {
  std::string place;
  for (const QObject* o = object; o; o = o->parent()) {
    if (o->objectName().isEmpty()) continue;
    if (!place.empty()) place += " < ";
    place += o->objectName().toStdString();
  }
  return place.empty() ? "(unnamed)" : place;
}

// Counts, per receiver, the timer, paint and update-request events of the main thread, and
// keeps the time since the last of them.
class WakeUps : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    // Qt's pixmap cache expires its entries on a timer of its own that stops once they are gone.
    if (qstrcmp(watched->metaObject()->className(), "QPMCache") == 0) return false;
    const bool wakeUp = t == QEvent::Timer || t == QEvent::Paint || t == QEvent::UpdateRequest;
    if (wakeUp) sinceLast_.restart();
    if (counting_ && wakeUp) {
      std::string what = t == QEvent::Timer ? "timer" : t == QEvent::Paint ? "paint" : "update request";
      what += " to ";
      what += watched->metaObject()->className();
      if (!watched->objectName().isEmpty()) what += " \"" + watched->objectName().toStdString() + "\"";
      if (auto* timer = qobject_cast<QTimer*>(watched)) what += " every " + std::to_string(timer->interval()) + " ms";
      if (t != QEvent::Timer) what += " in " + placeOf(watched);
      ++counts_[what];
    }
    return false;
  }
  void start() {
    counts_.clear();
    counting_ = true;
  }
  std::map<std::string, int> stop() {
    counting_ = false;
    return counts_;
  }
  // The time since the last wake-up, or since the watch began.
  void watch() {
    QCoreApplication::instance()->installEventFilter(this);
    sinceLast_.start();
  }
  qint64 quietMs() const { return sinceLast_.elapsed(); }

 private:
  bool counting_ = false;
  std::map<std::string, int> counts_;
  QElapsedTimer sinceLast_;
};

// Animations and spinners of the widget tree that run.
std::string runningAnimations() {
  std::string running;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (BusySpinner* spinner : top->findChildren<BusySpinner*>()) {
      if (spinner->isSpinning()) running += "spinner in " + placeOf(spinner) + "; ";
    }
    for (UpperVerticalLimitToggle* toggle : top->findChildren<UpperVerticalLimitToggle*>()) {
      if (toggle->blink().state() == QAbstractAnimation::Running)
        running += "blink of " + placeOf(toggle) + (toggle->isVisible() ? " (visible)" : " (hidden)") + "; ";
    }
  }
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (QAbstractAnimation* a : top->findChildren<QAbstractAnimation*>()) {
      if (a->state() != QAbstractAnimation::Running) continue;
      QObject* owner = a->parent();
      running += std::string(a->metaObject()->className()) + " of " +
                 (owner ? owner->metaObject()->className() : "nothing") + "; ";
    }
  }
  return running;
}

class IdleApp : public ::testing::Test {
 protected:
  void SetUp() override {
    serviceLocator().resetForTesting();
    // A returning user: terms agreed, changelog seen, tutorial done, on the simulated printer.
    prefs->values["agreedToTermsVersion"] = 1;
    prefs->values["shownChangelogVersion"] = QStringLiteral("999.0.0");
    prefs->values["tutorialCompletedVersion"] = QStringLiteral("999.0.0");
    prefs->values["usePrinterMock"] = true;
    view.resize(1280, 800);
    StartupOptions options = simulatedAppStartup(plugins, view, dir.path(), prefs, clock, printer);
    startup = std::make_unique<Startup>(std::move(options));
    startup->run();
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startup->finished() || startup->failed(); }, kWait));
    ASSERT_FALSE(startup->failed()) << startup->failure().toStdString();
    // The simulated printer connects, reports its state and its files; then its clock stands.
    clock->advance(sim::Milliseconds(PrinterMock::kConnectDelay.count() + 2000));
    ASSERT_TRUE(printer->connected());
    wakeUps.watch();
  }
  void TearDown() override {
    qApp->removeEventFilter(&wakeUps);
    for (QWidget* top : QApplication::topLevelWidgets())
      for (QDialog* d : top->findChildren<QDialog*>()) d->reject();
    QCoreApplication::processEvents();
    startup.reset();
  }

  QTemporaryDir dir;
  std::shared_ptr<FakePreferenceStore> prefs = std::make_shared<FakePreferenceStore>();
  std::shared_ptr<sim::ManualScheduler> clock = std::make_shared<sim::ManualScheduler>();
  platform::PluginRegistry plugins;
  QWidget view;
  PrinterMock* printer = nullptr;
  std::unique_ptr<Startup> startup;
  WakeUps wakeUps;
};

TEST_F(IdleApp, NoTimerAnimationOrRepaintForThirtySecondsAfterStartUp) {
  // Start-up settles: the first layouts, the printer's first reports, the deferred work; then
  // three seconds pass without a wake-up. On a loaded machine that comes later, not otherwise.
  const bool settled = QTest::qWaitFor([&] { return wakeUps.quietMs() >= 3000; }, kWait);
  EXPECT_EQ(runningAnimations(), "") << "after start-up";
  ASSERT_TRUE(settled) << "start-up did not come to rest";

  wakeUps.start();
  QTest::qWait(30000);
  const std::map<std::string, int> woken = wakeUps.stop();
  std::string listed;
  for (const auto& [what, n] : woken) listed += what + ": " + std::to_string(n) + "\n";
  EXPECT_EQ(listed, "") << "the idle app woke up";
  EXPECT_EQ(runningAnimations(), "");
}

}  // namespace
}  // namespace kv::test
