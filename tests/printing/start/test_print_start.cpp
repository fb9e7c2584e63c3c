// The print start flow driven by clicks on its dialogs: the checks of wall-distance control and
// ink temperature, the job message and its follow-up start, and the start-flow flag.
#include "support/fakes.h"
#include "foundation/widgets/dialog_style.h"
#include "support/printer_test_support.h"
#include "support/recording_printer_model.h"
#include "support/widget_test_support.h"

#include "l10n/app_localizations_scope.h"
#include "foundation/navigator.h"
#include "foundation/theme.h"
#include "foundation/widgets/message_bar.h"
#include "printer/protocol/fields.h"
#include "printing/app_state.h"
#include "printing/print_options_model.h"
#include "printing/print_start.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

using k5::globals::InkChannel;

// Lists one file among the uploads and, if given, one among the USB files. An empty id adds no
// entry, so a test can fill either map alone.
k5::filesystem::Filesystem filesWith(const QString& uploadId, const QString& usbId = {}) {
  k5::filesystem::Filesystem fs;
  if (!uploadId.isEmpty()) (*fs.mutable_uploadfiles())[uploadId.toStdString()].set_filename("fox.korVane");
  if (!usbId.isEmpty()) (*fs.mutable_files())[usbId.toStdString()].set_filename("owl.korVane");
  return fs;
}

// Starts every test from a printer on which all checks pass: connected, firmware 2.1.8, the
// selected file listed, distance control on and all inks at their set temperature. A test then
// spoils just what it is about. Commands, delayed actions and page changes are recorded here, so a
// test can read them after its clicks.
class StartFlow : public ::testing::Test {
 public:
  StartFlow() {
    screen.resize(1000, 700);
    // Owned by `screen`. The language is fixed because the tests compare English texts.
    new AppLocalizationsScope(QStringLiteral("en"), &screen);
    navigator.setContext(&screen);
    screen.show();
    printer.set(true, QString("2.1.8"));
    printer.reportFilesystem(filesWith("fox"));
    options.setSelectedFile(QString("fox"));
    setDistanceControl(true);
    setTemperatures(50, 50);
  }
  ~StartFlow() override {
    // The dialogs are children of `screen`, which is declared first and so destroyed last. Left to
    // it, they would be destroyed after the options, the printer and the app state they were
    // opened with.
    for (QDialog* d : screen.findChildren<QDialog*>()) delete d;
  }

  void setDistanceControl(bool on) {
    k5::control::DriveParams params;
    params.set_autodistctrlsetting(on);
    printer.reportDriveParams(params);
  }
  // Every channel set to `set`; cyan, magenta, yellow and key measured at `measured`, the fifth at
  // `fifth` (the measured value unless told).
  void setTemperatures(qint64 set, qint64 measured, std::optional<qint64> fifth = {}, bool fifthAvailable = false) {
    // Works on copies of the current reports and changes only the temperatures and the fifth's
    // availability, so other settings, such as the print start position, are kept.
    k5::settings::Settings settings = printer.settings();
    k5::DeviceState state = printer.deviceState();
    for (InkChannel c :
         {InkChannel::CYAN, InkChannel::MAGENTA, InkChannel::YELLOW, InkChannel::KEY, InkChannel::FIFTH}) {
      protocol::setChannelValue(*settings.mutable_inktemperature(), c, set);
      protocol::setChannelValue(*state.mutable_inktemperature(), c,
                                c == InkChannel::FIFTH ? fifth.value_or(measured) : measured);
    }
    state.set_fifthavailable(fifthAvailable);
    printer.reportSettings(settings);
    printer.reportDeviceState(state);
  }

  // Lends the fixture's own objects to the flow by pointer. The two callbacks capture the fixture,
  // so the result must not be used after the test.
  PrintStartStores services() {
    PrintStartStores s;
    s.options = &options;
    s.printer = &printer;
    s.appState = &appState;
    s.navigator = &navigator;
    // Records the delay and the action instead of starting a timer. A test reads the delay and
    // runs the action itself, without waiting.
    s.later = [this](int ms, std::function<void()> action) { pendingLater.push_back({ms, std::move(action)}); };
    s.goToPage = [this](int index) { pages.push_back(index); };
    return s;
  }

  template <class T>
  T* shown() const {
    // Hidden dialogs are passed over, since a closed one can remain a child of `screen` until its
    // deletion is carried out. With `QDialog` as the type this finds whichever dialog of the flow
    // is up; null means none is.
    for (T* d : screen.findChildren<T*>()) {
      if (d->isVisible()) return d;
    }
    return nullptr;
  }
  QStringList shownDialogs() const {
    QStringList names;
    for (QDialog* d : screen.findChildren<QDialog*>()) {
      if (d->isVisible()) names << d->objectName();
    }
    return names;
  }
  static void click(QPushButton* button) {
    // A failed ASSERT leaves only this function, not the test that called it, but the test is
    // still marked as failed.
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    drainEvents();
  }
  // Copies of the job messages in the order they were sent, leaving out other commands. Tests that
  // count jobs over several rounds clear `printer.commands` in between.
  std::vector<k5::printjob::CreatePrintjob> jobs() const {
    std::vector<k5::printjob::CreatePrintjob> out;
    for (const auto& m : printer.commands) {
      if (m.has_printjobcreate()) out.push_back(m.printjobcreate());
    }
    return out;
  }

  // The order of these members matters: `screen` outlives everything below it, and `prefs` must
  // exist before `options` is built from it.
  QWidget screen;
  RootNavigator navigator;
  RecordingPrinterModel printer;
  std::shared_ptr<FakePreferenceStore> prefs = std::make_shared<FakePreferenceStore>();
  PrintOptionsModel options{prefs};
  AppState appState;
  std::vector<std::pair<int, std::function<void()>>> pendingLater;
  std::vector<int> pages;
};

// Ignore and go-to-control were two lime buttons side by side: going to the control step is the
// one action, ignoring the warning is grey like cancel; the order stays cancel, ignore, control.
TEST(DistanceControlOff, OneLimeActionAfterTwoGreyWaysOut) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    ScopedTheme themed(brightness);
    DistanceControlOffDialog dialog;
    dialog.show();
    // Positions and button colours are read only once the window is exposed, when the layout has
    // been applied.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(hasDialogPadding(&dialog));
    EXPECT_LT(dialog.cancelButton()->x(), dialog.ignoreButton()->x());
    EXPECT_LT(dialog.ignoreButton()->x(), dialog.controlButton()->x());
    EXPECT_TRUE(closeColours(buttonFace(dialog.controlButton()), QColor::fromRgba(kButtonColor)));
    EXPECT_TRUE(closeColours(buttonFace(dialog.ignoreButton()), buttonFace(dialog.cancelButton())));
    EXPECT_FALSE(closeColours(buttonFace(dialog.ignoreButton()), buttonFace(dialog.controlButton()), 40));
    // Enter still goes to the control step.
    EXPECT_TRUE(dialog.controlButton()->isDefault());
  }
}

TEST_F(StartFlow, ChecksByInputsAsATable) {
  struct Case {
    const char* name;
    bool distance = true;
    qint64 shortfall = 0;
    bool fifthCold = false;
    bool fifthAvailable = false;
    bool warmer = false;
    bool simulate = false;
    QStringList dialogs;  // in the order they show, each passed with its go-on button
  };
  // Three degrees short passes and four warns. A cold fifth channel counts only if the printer
  // says it has one. The last case would fail both checks, yet a simulation goes straight from the
  // start dialog to the job.
  const std::vector<Case> cases{
      {"all fine", true, 0, false, false, false, false, {"printStartDialog"}},
      {"distance control off", false, 0, false, false, false, false, {"printStartDialog", "distanceControlOffDialog"}},
      {"three degrees short", true, 3, false, false, false, false, {"printStartDialog"}},
      {"four degrees short", true, 4, false, false, false, false, {"printStartDialog", "inkTemperatureWarningDialog"}},
      {"off and cold",
       false,
       4,
       false,
       false,
       false,
       false,
       {"printStartDialog", "distanceControlOffDialog", "inkTemperatureWarningDialog"}},
      {"fifth cold, not there", true, 0, true, false, false, false, {"printStartDialog"}},
      {"fifth cold, there", true, 0, true, true, false, false, {"printStartDialog", "inkTemperatureWarningDialog"}},
      {"measured above set", true, 0, false, false, true, false, {"printStartDialog"}},
      {"simulate skips the checks", false, 9, false, false, false, true, {"printStartDialog"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer.commands.clear();
    // A created job leaves the flag set, and with it set the next case could not open the dialog.
    appState.setPrintStartOpen(false);
    setDistanceControl(c.distance);
    // A shortfall of 4 gives a measured 46 against a set 50. The cold fifth is at 40, ten short,
    // while the other channels stay at their set value.
    setTemperatures(50, c.warmer ? 70 : 50 - c.shortfall, c.fifthCold ? std::optional<qint64>(40) : std::nullopt,
                    c.fifthAvailable);

    openPrintStartDialog(&screen, services());
    EXPECT_TRUE(appState.printStartOpen());
    QStringList seen;
    // Goes through the flow as a user would, taking the button that leads on in each dialog, until
    // none is visible. The names gathered on the way give the dialogs and their order.
    while (QDialog* d = shown<QDialog>()) {
      seen << d->objectName();
      if (auto* start = qobject_cast<PrintStartDialog*>(d)) {
        click(c.simulate ? start->simulateButton() : start->startButton());
      } else if (auto* off = qobject_cast<DistanceControlOffDialog*>(d)) {
        click(off->ignoreButton());
      } else if (auto* ink = qobject_cast<InkTemperatureWarningDialog*>(d)) {
        click(ink->ignoreButton());
      } else {
        // An unknown dialog has no button to press here, so without leaving the test the loop
        // would find it again forever.
        FAIL() << d->objectName().toStdString();
      }
      // Removes the dialog just answered before the next one is looked for.
      flushDeletes();
    }
    EXPECT_EQ(seen, c.dialogs);
    const auto created = jobs();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].simulation(), c.simulate);
    EXPECT_EQ(printer.commands.size(), 1u) << "2.1.8 needs no start command";
    EXPECT_TRUE(appState.printStartOpen()) << "left set once the job is created";
  }
}

TEST_F(StartFlow, TheJobMessageCarriesTheOptions) {
  options.setPrintMode(PrintMode::CMYK_W);
  options.setPrintPasses(8);
  options.setPrintBidir(false);
  options.setStartUpwards(false);
  options.setDriveToLaser(true);
  createPrintJob(false, services(), &screen);
  ASSERT_EQ(jobs().size(), 1u);
  const auto job = jobs()[0];
  EXPECT_EQ(job.fileid(), "fox");
  EXPECT_EQ(job.passcount(), 8u);
  EXPECT_FALSE(job.bidir());
  // CMYK_W puts the colours on the left and the fifth on the right, which shows that the mode was
  // turned into a channel map.
  EXPECT_EQ(job.printmode().cyan(), k5::printjob::LEFT);
  EXPECT_EQ(job.printmode().fifth(), k5::printjob::RIGHT_FULL);
  EXPECT_EQ(job.startatswath(), 0u);
  EXPECT_TRUE(job.drivetolaser());
  EXPECT_TRUE(job.startimmediately());
  EXPECT_FALSE(job.simulation());
  EXPECT_FALSE(job.startupwards());
  // Several values above equal the protocol's defaults, such as start swath 0 and `simulation`
  // false, and would read the same if never set. Presence is therefore checked for each of the
  // fields 1 to 9.
  for (int tag = 1; tag <= 9; ++tag) {
    EXPECT_NE(job.GetReflection()->HasField(job, job.GetDescriptor()->FindFieldByNumber(tag)), false) << tag;
  }

  // A start swath never drives to the laser, whatever the store held before.
  options.setStartAt(6);
  createPrintJob(false, services(), &screen);
  // The second job, since the commands were not cleared. The laser option was switched on before
  // the first job and is not switched on again.
  EXPECT_EQ(jobs()[1].startatswath(), 6u);
  EXPECT_FALSE(jobs()[1].drivetolaser());
}

TEST_F(StartFlow, BidirectionalTakesTheDirectionFromThePrinterStartPosition) {
  for (const auto position : {k5::settings::PRINT_START_TOP_LEFT, k5::settings::PRINT_START_BOTTOM_LEFT}) {
    k5::settings::Settings settings = printer.settings();
    settings.mutable_printstartposition()->set_value(position);
    printer.reportSettings(settings);
    options.setPrintBidir(true);
    // The stored direction is set to the opposite of the expected one. With the start at the top
    // left the option says upwards and the job must say downwards, so a job that copied the option
    // would fail.
    options.setStartUpwards(position == k5::settings::PRINT_START_TOP_LEFT);
    printer.commands.clear();
    createPrintJob(false, services(), &screen);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].startupwards(), position == k5::settings::PRINT_START_BOTTOM_LEFT);
  }
}

TEST_F(StartFlow, OlderFirmwareGetsTheStartCommandHalfASecondLater) {
  struct Case {
    std::optional<QString> firmware;
    bool simulation;
    std::optional<k5::printjob::PrintjobCommand> follow;
  };
  // 2.1.7 needs a separate start command, 2.1.8 does not, and an unknown firmware is treated like
  // the older one. 2.1.21 shows that the parts are compared as numbers: as text it would sort
  // before 2.1.8 and wrongly get the follow-up.
  const std::vector<Case> cases{
      {QString("2.1.7"), false, k5::printjob::START}, {QString("2.1.7"), true, k5::printjob::START_SIMULATION},
      {std::nullopt, false, k5::printjob::START},     {QString("2.1.8"), false, std::nullopt},
      {QString("2.1.21"), true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware.value_or("none").toStdString());
    printer.set(true, c.firmware);
    printer.commands.clear();
    pendingLater.clear();
    createPrintJob(c.simulation, services(), &screen);
    ASSERT_EQ(printer.commands.size(), 1u) << "the follow-up waits for its timer";
    EXPECT_TRUE(printer.commands[0].has_printjobcreate());
    if (!c.follow) {
      // Newer firmware starts from the job message alone, so nothing may be scheduled.
      EXPECT_TRUE(pendingLater.empty());
      continue;
    }
    ASSERT_EQ(pendingLater.size(), 1u);
    EXPECT_EQ(pendingLater[0].first, 500);
    // Stands in for the timer running out. Only now may the second command appear, and it has to
    // match the kind of job: START for a print, START_SIMULATION for a simulation.
    pendingLater[0].second();
    ASSERT_EQ(printer.commands.size(), 2u);
    ASSERT_TRUE(printer.commands[1].has_printjobchange());
    EXPECT_EQ(printer.commands[1].printjobchange().command(), *c.follow);
  }
}

TEST_F(StartFlow, TheDefaultFollowUpTimerBelongsToThePrinterModelNotToADialog) {
  printer.set(true, QString("2.1.7"));
  PrintStartStores s = services();
  // With no scheduler given, the flow falls back on a real timer, which is what this test looks
  // at.
  s.later = {};
  openPrintStartDialog(&screen, s);
  click(shown<PrintStartDialog>()->simulateButton());
  flushDeletes();
  EXPECT_EQ(shown<QDialog>(), nullptr) << "the dialog is gone";
  EXPECT_EQ(printer.commands.size(), 1u);
  // Searched for under the printer model. A timer owned by the dialog would have been destroyed
  // with it just above, and the printer would have got the job but never its start command.
  auto* timer = printer.findChild<QTimer*>("printStartFollowUp");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 500);
}

TEST_F(StartFlow, ASecondOpenDoesNothing) {
  openPrintStartDialog(&screen, services());
  openPrintStartDialog(&screen, services());
  // Counts hidden dialogs too, so a second one that was created but not shown would also be
  // noticed.
  EXPECT_EQ(screen.findChildren<PrintStartDialog*>().size(), 1);
}

TEST_F(StartFlow, EveryCancelAndDismissClearsTheFlagAndSendsNothing) {
  struct Case {
    const char* name;
    std::function<void(StartFlow&)> reach;  // from the open start dialog to the dialog under test
    std::function<void(StartFlow&, QDialog*)> end;
  };
  // The start dialog is already open when distance control goes off, so this also shows that the
  // checks read the printer when start is pressed, not when the dialog opens.
  auto toDistance = [](StartFlow& f) {
    f.setDistanceControl(false);
    click(f.shown<PrintStartDialog>()->startButton());
  };
  // Ten degrees short, well past the three that are let through. Distance control stays on, so the
  // ink warning is the first to appear.
  auto toInk = [](StartFlow& f) {
    f.setTemperatures(50, 40);
    click(f.shown<PrintStartDialog>()->startButton());
  };
  auto escape = [](StartFlow&, QDialog* d) {
    QTest::keyClick(d, Qt::Key_Escape);
    drainEvents();
  };
  // Destroys the dialog without any answer, as happens when its parent goes away. The flag has to
  // be cleared in that case as well, or the flow could not be opened again.
  auto remove = [](StartFlow&, QDialog* d) { delete d; };
  const std::vector<Case> cases{
      {"start cancel", [](StartFlow&) {},
       [](StartFlow&, QDialog* d) { click(static_cast<PrintStartDialog*>(d)->cancelButton()); }},
      {"start escape", [](StartFlow&) {}, escape},
      {"start deleted", [](StartFlow&) {}, remove},
      {"distance cancel", toDistance,
       [](StartFlow&, QDialog* d) { click(static_cast<DistanceControlOffDialog*>(d)->cancelButton()); }},
      {"distance escape", toDistance, escape},
      {"ink cancel", toInk,
       [](StartFlow&, QDialog* d) { click(static_cast<InkTemperatureWarningDialog*>(d)->cancelButton()); }},
      {"ink escape", toInk, escape},
      {"ink deleted", toInk, remove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer.commands.clear();
    setDistanceControl(true);
    setTemperatures(50, 50);
    openPrintStartDialog(&screen, services());
    c.reach(*this);
    // The start dialog, if already answered, must be gone before the lookup, which takes the first
    // visible dialog it finds.
    flushDeletes();
    QDialog* d = shown<QDialog>();
    ASSERT_NE(d, nullptr);
    // Still set while a later dialog of the flow is up; only the ending below may clear it. The
    // flag is not reset between cases, so one that left it set would also block the next.
    EXPECT_TRUE(appState.printStartOpen());
    c.end(*this, d);
    flushDeletes();
    EXPECT_FALSE(appState.printStartOpen());
    EXPECT_TRUE(printer.commands.empty());
    EXPECT_EQ(shown<QDialog>(), nullptr);
  }
}

// Enter in the flow's dialogs sends nothing as each opens: the focus opens on the safe answer (the
// start dialog also opens when the page view leaves the print step). Enter presses the button the
// user moved to, and only that one.
TEST_F(StartFlow, EnterAtOpenStartsNothingAndPressesOnlyTheFocusedButton) {
  struct Case {
    const char* name;
    std::function<void(StartFlow&)> reach;  // from the open start dialog to the dialog under test
    const char* safe;                       // the button the focus opens on
  };
  const std::vector<Case> cases{
      {"printStartDialog", [](StartFlow&) {}, "cancelButton"},
      {"distanceControlOffDialog",
       [](StartFlow& f) {
         f.setDistanceControl(false);
         click(f.shown<PrintStartDialog>()->startButton());
       },
       "controlButton"},
      {"inkTemperatureWarningDialog",
       [](StartFlow& f) {
         f.setTemperatures(50, 40);
         click(f.shown<PrintStartDialog>()->startButton());
       },
       "cancelButton"},
  };
  for (const Case& c : cases) {
    // -1: the focus as the dialog opens; otherwise the button that holds it.
    for (int focused = -1;; ++focused) {
      SCOPED_TRACE(testing::Message() << c.name << " focus " << focused);
      // An earlier round may have created a job by pressing its go-on button, which leaves the
      // flag set.
      appState.setPrintStartOpen(false);
      setDistanceControl(true);
      setTemperatures(50, 50);
      openPrintStartDialog(&screen, services());
      c.reach(*this);
      flushDeletes();
      QDialog* d = shown<QDialog>();
      ASSERT_NE(d, nullptr);
      ASSERT_EQ(d->objectName(), QString::fromLatin1(c.name));
      // Keyboard focus exists only in the active window, so the focus can't be judged before this.
      ASSERT_TRUE(QTest::qWaitForWindowActive(d));
      const QList<QAbstractButton*> buttons = d->findChildren<QAbstractButton*>();
      const bool done = focused >= static_cast<int>(buttons.size());
      if (!done) {
        auto* safe = d->findChild<QPushButton*>(QString::fromLatin1(c.safe));
        ASSERT_NE(safe, nullptr);
        // Waited for even when another button is tested. Moving the focus earlier could be undone
        // by the dialog still setting its own opening focus.
        EXPECT_TRUE(QTest::qWaitFor([&] { return safe->hasFocus(); }, 30000));
        QAbstractButton* target = focused >= 0 ? buttons[focused] : safe;
        if (focused >= 0) target->setFocus(Qt::TabFocusReason);
        printer.commands.clear();
        pendingLater.clear();
        QList<QAbstractButton*> pressed;
        for (QAbstractButton* b : buttons) {
          QObject::connect(b, &QAbstractButton::clicked, d, [&pressed, b] { pressed << b; });
        }
        ASSERT_TRUE(pressWhenActive(d, Qt::Key_Return));
        // Exactly one press, and of the focused button. A default button that took Enter for
        // itself, or a second press from the same key, would show up in this list.
        EXPECT_EQ(pressed, QList<QAbstractButton*>{target});
        drainEvents();
        // Only the safe button is held to sending nothing; the others may well start a job. For
        // the distance dialog the safe button is the one that leads to the control step.
        if (target == safe) {
          // The message after `<<` is evaluated only when the check fails, so `front()` is never
          // called on an empty list.
          EXPECT_TRUE(printer.commands.empty()) << printer.commands.front().ShortDebugString();
          EXPECT_TRUE(pendingLater.empty());
        }
      }
      // The pressed button may have closed this dialog or opened the next one, so whatever is left
      // is removed before the next round.
      for (QDialog* open : screen.findChildren<QDialog*>()) delete open;
      flushDeletes();
      if (done) break;
    }
  }
}

TEST_F(StartFlow, TheControlStepButtonMovesToMachineControlAndEndsTheFlow) {
  setDistanceControl(false);
  openPrintStartDialog(&screen, services());
  click(shown<PrintStartDialog>()->startButton());
  auto* off = shown<DistanceControlOffDialog>();
  ASSERT_NE(off, nullptr);
  // The click may destroy the dialog. The guarded pointer then turns null, so the result is read
  // only if the dialog still exists.
  QPointer<DistanceControlOffDialog> guard(off);
  click(off->controlButton());
  EXPECT_FALSE(guard && guard->textResult());
  // The page change is only recorded by the fixture; the flow must ask for page 1 exactly once.
  EXPECT_EQ(pages, std::vector<int>{1});
  EXPECT_FALSE(appState.printStartOpen());
  EXPECT_TRUE(printer.commands.empty());
}

TEST_F(StartFlow, AFileThePrinterDoesNotListSendsNothingAndSaysSo) {
  struct Case {
    const char* name;
    std::optional<QString> selected;
    std::optional<k5::filesystem::Filesystem> fs;
  };
  // The three ways a file can be missing: no selection, an id in neither list, and no file system
  // report to look in.
  const std::vector<Case> cases{
      {"none selected", std::nullopt, filesWith("fox")},
      {"unknown id", QString("hedgehog"), filesWith("fox", "owl")},
      {"no file system", QString("fox"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer.commands.clear();
    options.setSelectedFile(c.selected);
    printer.reportFilesystem(c.fs);
    openPrintStartDialog(&screen, services());
    // Simulating skips the distance and temperature checks, so this single click reaches the job
    // creation, where the file is looked up.
    click(shown<PrintStartDialog>()->simulateButton());
    EXPECT_TRUE(printer.commands.empty());
    // With no job created the flow is over, so unlike after a successful start the flag must be
    // cleared.
    EXPECT_FALSE(appState.printStartOpen());
    MessageBar* bar = MessageBar::of(&screen);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->message(), "The selected file is not on the printer");
    flushDeletes();
  }
  // A USB file counts as listed.
  options.setSelectedFile(QString("owl"));
  printer.reportFilesystem(filesWith("fox", "owl"));
  // "owl" is listed only among the USB files. Called directly, without a dialog, to read the
  // result itself.
  EXPECT_TRUE(createPrintJob(true, services(), &screen));
}

TEST_F(StartFlow, TheStartDialogSumsUpTheOptions) {
  ScopedTheme theme;
  options.setPrintMode(PrintMode::Custom);
  options.setPrintPasses(4);
  options.setPrintBidir(false);
  options.setStartUpwards(false);
  options.setStartAt(6);
  k5::settings::Settings settings = printer.settings();
  settings.mutable_printstartposition()->set_value(k5::settings::PRINT_START_TOP_LEFT);
  printer.reportSettings(settings);
  setDistanceControl(false);
  openPrintStartDialog(&screen, services());
  auto* dialog = shown<PrintStartDialog>();
  ASSERT_NE(dialog, nullptr);
  // The start swath is stored from zero and shown from one, so 6 reads "7". The print start comes
  // from the printer's settings, the direction from the options.
  const QList<QPair<QString, QString>> expected{{"Print strategy", "Uni ↓"}, {"Desired print start", "Top"},
                                                {"Speed", "4 pass"},         {"Color mode", "Custom"},
                                                {"Distance control", "✗"},   {"Start swath", "7"}};
  EXPECT_EQ(dialog->rows(), expected);
  EXPECT_EQ(dialog->startButton()->property("tutorialKey").toString(), "printStartConfirm");
  // Cancel in the error colours: the destructive role of the shared buttons.
  EXPECT_EQ(dialog->cancelButton()->property("role").toString(), QStringLiteral("destructive"));
  EXPECT_TRUE(closeColours(buttonFace(dialog->simulateButton()), QColor::fromRgba(0xFFFCCD32)));
  // Ends the first flow and so clears the flag; otherwise the second open would return nothing.
  dialog->reject();
  flushDeletes();

  // Bidirectional with the laser, from the bottom, first swath: no start-swath row.
  options.setStartAt(0);
  options.setPrintBidir(true);
  options.setDriveToLaser(true);
  // Reuses the settings copied earlier and changes only the start position.
  settings.mutable_printstartposition()->set_value(k5::settings::PRINT_START_BOTTOM_LEFT);
  printer.reportSettings(settings);
  setDistanceControl(true);
  openPrintStartDialog(&screen, services());
  dialog = shown<PrintStartDialog>();
  ASSERT_NE(dialog, nullptr);
  // With both directions the strategy carries no arrow, and the laser option adds its note to the
  // print start.
  const QList<QPair<QString, QString>> second{{"Print strategy", "Bi"},
                                              {"Desired print start", "Bottom (Upper Laser)"},
                                              {"Speed", "4 pass"},
                                              {"Color mode", "Custom"},
                                              {"Distance control", "✓"}};
  EXPECT_EQ(dialog->rows(), second);
}

TEST_F(StartFlow, ShortfallIsWholeDegreesAndSaturates) {
  setTemperatures(50, 46);
  EXPECT_EQ(largestInkShortfall(printer), 4);
  setTemperatures(50, 60);
  // Ten degrees too warm is no shortfall: the result stops at 0 instead of going negative.
  EXPECT_EQ(largestInkShortfall(printer), 0);
  setTemperatures(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min());
  // The true difference does not fit in 64 bits. Wrapping would make it negative, and the coldest
  // possible ink would pass without a warning.
  EXPECT_EQ(largestInkShortfall(printer), std::numeric_limits<qint64>::max());
  setTemperatures(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
  // The opposite extreme must not wrap to a large positive shortfall either.
  EXPECT_EQ(largestInkShortfall(printer), 0);
}

TEST_F(StartFlow, OpeningReturnsTheDialogOnceAndNothingWhileTheFlowRuns) {
  PrintStartDialog* first = openPrintStartDialog(&screen, services());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, shown<PrintStartDialog>());
  // Null tells the caller that a flow is already running; the first dialog is not handed out
  // again.
  EXPECT_EQ(openPrintStartDialog(&screen, services()), nullptr);
  first->reject();
  flushDeletes();
  EXPECT_FALSE(appState.printStartOpen());
  // Rejecting the first dialog cleared the flag, so the flow can be opened once more.
  EXPECT_NE(openPrintStartDialog(&screen, services()), nullptr);
}

}  // namespace
}  // namespace kv::test
