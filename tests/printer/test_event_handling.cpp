// How each printer event changes the model: state, notification, log line, dialogs, the move to
// the print step.
#include "support/link_fixture.h"

#include "printer/protocol/text_form.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace kv::test {

using namespace std::chrono_literals;

namespace {

// Tests hand events straight to the model through handle(), with no open link, so a failure in the
// model surfaces as an exception. Those that need the link call checkConnection() and acceptOpen()
// first and then use deliver().
class Events : public LinkFixture {
 protected:
  void SetUp() override {
    model = makeModel();
    spy = std::make_unique<QSignalSpy>(model.get(), &kv::PrinterModel::changed);
  }
  // Dialogs opened by error and update events stay open after handling, so they are deleted here
  // and do not count in the next test.
  void TearDown() override {
    for (QDialog* dialog : env.dialogs()) delete dialog;
  }
  void handle(const k5::DeviceEvent& event) { model->handleDeviceEvent(event); }

  std::unique_ptr<kv::NetworkPrinterModel> model;
  // Bound to the model made in SetUp. A test that replaces model must create its own spy, because
  // this one does not follow the new object.
  std::unique_ptr<QSignalSpy> spy;
};

// Calling mutable_printupdate() is enough to mark the sub-message as present, so a state equal to
// the field's default still makes a print event.
k5::DeviceEvent printEvent(k5::printjob::PrintjobState state) {
  k5::DeviceEvent event;
  event.mutable_printupdate()->set_printstate(state);
  return event;
}

// The context is JSON text, not plain text: a simple string has to arrive with its own quotes, as
// in "\"abc\"".
k5::DeviceEvent errorEvent(const std::string& token, const std::string& context) {
  k5::DeviceEvent event;
  event.mutable_errorevent()->set_errortoken(token);
  event.mutable_errorevent()->set_errorcontext(context);
  return event;
}

TEST_F(Events, EveryRowOfTheTable) {
  struct Row {
    const char* name;
    std::function<void(k5::DeviceEvent&)> build;
    // The exact number of changed signals for the one event, so a double notification fails the
    // row as well as a missing one.
    int notifications;
    const char* logPrefix;  // nullptr: no log line
    // May be empty, as for keepalive and the unknown kinds. The loop tests it before the call,
    // since calling an empty std::function throws.
    std::function<void(const kv::NetworkPrinterModel&)> check;
  };
  const Row rows[] = {
      {"drivePosition",
       [](auto& e) {
         e.mutable_driveposition()->set_headdistance(1200);
         e.mutable_driveposition()->set_verticalposition(400000);
         e.mutable_driveposition()->set_cardistance(17);
         // Sent along with the others although the check below reads no value for it; the row
         // still expects a single notification.
         e.mutable_driveposition()->set_carxposition(99);
       },
       1, nullptr,
       [](const auto& m) {
         EXPECT_EQ(m.headDistance(), 1200);
         EXPECT_EQ(m.verticalPosition(), 400000);
         EXPECT_EQ(m.carDistance(), 17);
       }},
      {"deviceState",
       [](auto& e) {
         e.mutable_devicestate()->set_opstate(k5::PRINTING);
         e.mutable_devicestate()->set_onrails(true);
         e.mutable_devicestate()->set_printheadmount(k5::SHORT_REAR);
       },
       1, nullptr,
       [](const auto& m) {
         EXPECT_EQ(m.opState(), k5::PRINTING);
         EXPECT_TRUE(m.onRails());
         EXPECT_EQ(m.printHeadMount(), k5::SHORT_REAR);
       }},
      {"fsData", [](auto& e) { e.mutable_fsdata()->set_mounted(true); }, 1, nullptr,
       [](const auto& m) {
         // ASSERT inside a lambda leaves only the lambda. That is enough here: it keeps the next
         // line from dereferencing an empty value, and the loop goes on with the next row.
         ASSERT_TRUE(m.filesystem());
         EXPECT_TRUE(m.filesystem()->mounted());
       }},
      {"driveParams", [](auto& e) { e.mutable_driveparams()->set_autodistctrlsetting(true); }, 1, nullptr,
       [](const auto& m) { EXPECT_TRUE(m.automaticDistanceControl()); }},
      {"printUpdate", [](auto& e) { e.mutable_printupdate()->set_printstate(k5::printjob::DONE); }, 1, nullptr,
       [](const auto& m) { EXPECT_EQ(m.printUpdate().printstate(), k5::printjob::DONE); }},
      {"settings",
       [](auto& e) {
         e.mutable_settings()->mutable_printstartposition()->set_value(k5::settings::PRINT_START_TOP_LEFT);
       },
       1, nullptr, [](const auto& m) { EXPECT_EQ(m.printStartPosition(), k5::settings::PRINT_START_TOP_LEFT); }},
      {"deviceInfo", [](auto& e) { e.mutable_deviceinfo()->set_printerid("K5-1"); }, 1, nullptr,
       [](const auto& m) {
         ASSERT_TRUE(m.deviceInformation());
         EXPECT_EQ(m.deviceInformation()->printerid(), "K5-1");
       }},
      {"fsIndexing", [](auto& e) { e.mutable_fsindexing()->set_progress(50); }, 1, nullptr,
       [](const auto& m) { EXPECT_EQ(m.indexingProgress(), 0.5); }},
      {"updateDetected", [](auto& e) { e.mutable_updatedetected()->set_version("2.1.22"); }, 1, "Update detected: ",
       [](const auto& m) {
         ASSERT_TRUE(m.pendingUpdate());
         EXPECT_EQ(m.pendingUpdate()->version(), "2.1.22");
       }},
      {"updateProgress", [](auto& e) { e.mutable_updateprogress()->set_progress(53); }, 1, "Got update progress: ",
       [](const auto& m) {
         ASSERT_TRUE(m.updateProgress());
         EXPECT_EQ(m.updateProgress()->progress(), 53);
       }},
      {"keepalive", [](auto& e) { e.mutable_keepalive(); }, 0, nullptr, {}},
      {"maintenance", [](auto& e) { e.mutable_maintenance(); }, 0, "Got unknown message: ", {}},
      {"deviceStats", [](auto& e) { e.mutable_devicestats()->set_uptime(5); }, 0, "Got unknown message: ", {}},
      {"fsUnmounted", [](auto& e) { e.mutable_fsunmounted(); }, 0, "Got unknown message: ", {}},
      {"config", [](auto& e) { e.mutable_config()->set_name("x"); }, 0, "Got unknown message: ", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with a new model and no channels left from the row before, so a value set by
    // one event cannot satisfy the check of another.
    channels.clear();
    model = makeModel();
    QSignalSpy changed(model.get(), &kv::PrinterModel::changed);
    // Cleared after the model is made, so that lines written during construction are not counted
    // as lines of the event.
    log.clear();
    k5::DeviceEvent event;
    row.build(event);
    model->handleDeviceEvent(event);
    EXPECT_EQ(changed.count(), row.notifications);
    if (row.logPrefix) {
      // Must be an ASSERT because records[0] is read next. The log lines are printed on failure to
      // show what was written instead.
      ASSERT_EQ(log.records.size(), 1u) << log.lines().join('\n').toStdString();
      // The whole message is compared: the prefix followed directly by the text form of the same
      // event, with nothing in between or after.
      EXPECT_EQ(log.records[0].message,
                QString(row.logPrefix) + QString::fromStdString(kv::protocol::messageText(event)));
    } else {
      EXPECT_TRUE(log.records.empty()) << log.lines().join('\n').toStdString();
    }
    if (row.check) row.check(*model);
  }
}

TEST_F(Events, DrivePositionTakesOnlyWhatItCarries) {
  k5::DeviceEvent full;
  full.mutable_driveposition()->set_verticalposition(5);
  full.mutable_driveposition()->set_cardistance(6);
  full.mutable_driveposition()->set_headdistance(7);
  handle(full);
  // The two value spies start after the full event, so they count only what the later events
  // change.
  QSignalSpy vertical(&model->verticalPositionValue(), &kv::ObservableInt64::changed);
  QSignalSpy head(&model->headDistanceValue(), &kv::ObservableInt64::changed);
  k5::DeviceEvent onlyHead;
  onlyHead.mutable_driveposition()->set_headdistance(8);
  handle(onlyHead);
  EXPECT_EQ(model->headDistance(), 8);
  EXPECT_EQ(model->verticalPosition(), 5);
  EXPECT_EQ(model->carDistance(), 6);
  EXPECT_EQ(vertical.count(), 0);
  // One signal for the step from 7 to 8. The vertical spy above stays at zero because the event
  // did not carry that field.
  EXPECT_EQ(head.count(), 1);
  k5::DeviceEvent empty;
  // A drive position with no fields at all. The head distance falls from 8 to 0 here, whereas a
  // missing vertical position or car distance kept its old value in the event before.
  empty.mutable_driveposition();
  handle(empty);
  EXPECT_EQ(model->headDistance(), 0);
  EXPECT_EQ(spy->count(), 3);  // the model notifies even when a value did not change
}

// The page moves when a print starts, not on each active state. PRINTING, PAUSED, PRINTING is one
// print and gives one move; PRINTING, DONE, LOADING is two prints and gives two.
TEST_F(Events, PrintStepSwitchSequences) {
  using S = k5::printjob::PrintjobState;
  struct Case {
    const char* name;
    std::vector<S> states;
    size_t moves;
  } cases[] = {
      {"printing after none", {k5::printjob::PRINTING}, 1},
      {"pause and resume move once", {k5::printjob::PRINTING, k5::printjob::PAUSED, k5::printjob::PRINTING}, 1},
      {"loading then printing move once", {k5::printjob::LOADING, k5::printjob::PRINTING}, 1},
      {"ends do not move", {k5::printjob::CREATED, k5::printjob::DONE, k5::printjob::NONE}, 0},
      {"a second print moves again", {k5::printjob::PRINTING, k5::printjob::DONE, k5::printjob::LOADING}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.pages.clear();
    // The environment outlives the cases, so the flag and the page list are reset by hand;
    // otherwise a case that expects no move would see the flag of the one before.
    env.appState.setPrintProgressShown(false);
    model = makeModel();
    for (S state : c.states) handle(printEvent(state));
    EXPECT_EQ(env.pages.size(), c.moves);
    // Each recorded move must go to the print step, which has page index 2.
    for (int page : env.pages) EXPECT_EQ(page, 2);
    EXPECT_EQ(env.appState.printProgressShown(), c.moves > 0);
  }
}

TEST_F(Events, WithoutAPageHookTheAppStateMovesThePage) {
  kv::AppState state;
  // No page callback is passed, so the local state is the only place where the effect can be seen;
  // env.appState plays no part in the check.
  kv::followPrintStarts(*model, state);
  handle(printEvent(k5::printjob::LOADING));
  EXPECT_TRUE(state.printProgressShown());
}

// Known tokens have fixed texts, one of them filled in with file_name from the context.
// Motor.Stall has none, so its context becomes the text: strings are unquoted, while objects and
// numbers keep their JSON form.
TEST_F(Events, ErrorTokensChooseTheirTexts) {
  // With this mode off, the text for a token like Motor.Stall would be Base64 and the readable
  // texts below would not match.
  env.settings.setServixMode(true);
  struct Case {
    std::string token;
    std::string context;
    QString text;
  } cases[] = {
      {"RootUnmounted", "{}", "Operating system not found - Check OS-USB and restart the korVane"},
      {"PrintError.ImageNotWithinBounds", "null",
       "Image too large for current settings - Reduce file size and reinitialize the korVane"},
      {"PrintError.ContainerError.SignatureError", R"({"file_name": "Fox.korvane"})",
       "The file Fox.korvane is corrupt or incompatible - It must be ensured that a compatible app version is "
       "installed"},
      {"Motor.Stall", R"("axis Y\\nblocked")", "axis Y\nblocked"},
      {"Motor.Stall", R"("caf\\u00e9")", QString::fromUtf8("caf\u00e9")},
      {"Motor.Stall", R"({"axis": "Y"})", R"({"axis": "Y"})"},
      {"Motor.Stall", "42", "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token + " " + c.context);
    // The dialog of the previous case is still open; without this the count below would be 2 from
    // the second case on.
    for (QDialog* dialog : env.dialogs()) delete dialog;
    log.clear();
    // Escapes in a string context are resolved twice. The raw literal holds two backslashes before
    // the n; JSON parsing leaves one backslash and an n, and a second pass turns that pair into
    // the line break expected in the table.
    handle(errorEvent(c.token, c.context));
    const auto dialogs = env.dialogs();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(kv::test::PrinterEnvironment::labelText(dialogs[0], "title"),
              "Error: " + QString::fromStdString(c.token));
    EXPECT_EQ(kv::test::PrinterEnvironment::labelText(dialogs[0], "content"), c.text);
    EXPECT_TRUE(dialogs[0]->isVisible());
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_TRUE(log.records[0].message.startsWith("Got error event: "));
  }
  // Errors are shown and logged but do not count as a model change, over all cases together.
  EXPECT_EQ(spy->count(), 0);
}

TEST_F(Events, ErrorTextIsPlainText) {
  env.settings.setServixMode(true);
  handle(errorEvent("<b>Token</b>", R"("<a href='x'>click</a>")"));
  const auto dialogs = env.dialogs();
  ASSERT_EQ(dialogs.size(), 1);
  // A QLabel guesses the format by default and would render these tags as rich text. Both token
  // and context come from the printer, so each label in the dialog has to be fixed to plain text.
  for (QLabel* label : dialogs[0]->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(kv::test::PrinterEnvironment::labelText(dialogs[0], "content"), "<a href='x'>click</a>");
}

TEST_F(Events, WithoutServiceModeTheGenericTextIsBase64) {
  env.settings.setServixMode(false);
  handle(errorEvent("Motor.Stall", R"("axis \\u00fc")"));
  const auto dialogs = env.dialogs();
  ASSERT_EQ(dialogs.size(), 1);
  // The escape is resolved before encoding, and the encoding works on UTF-8 bytes: the six
  // characters are seven bytes, which gives YXhpcyDDvA==.
  EXPECT_EQ(kv::test::PrinterEnvironment::labelText(dialogs[0], "content"),
            QString::fromLatin1(QString::fromUtf8("axis \u00fc").toUtf8().toBase64()));
}

// Covers an empty context, text that is not JSON, JSON that is cut off, and a file_name that is
// missing or not a string. RootUnmounted fails too, although its text takes nothing from the
// context, so the context is parsed for known tokens as well.
TEST_F(Events, BrokenErrorContextsOpenNoDialog) {
  struct Case {
    std::string token;
    std::string context;
  } cases[] = {{"Motor.Stall", ""},
               {"Motor.Stall", "not json"},
               {"RootUnmounted", "{"},
               {"PrintError.ContainerError.SignatureError", "{}"},
               {"PrintError.ContainerError.SignatureError", R"({"file_name": 3})"}};
  model->checkConnection();
  // The link must be open before deliver() is used further down; the direct calls to handle() do
  // not need it.
  last().acceptOpen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token + " " + c.context);
    log.clear();
    EXPECT_THROW(handle(errorEvent(c.token, c.context)), std::exception);
    // Through the link the failure is logged, not thrown.
    log.clear();
    last().deliver(errorEvent(c.token, c.context));
    // Both lines are expected: the event is logged before its context is examined, so the broken
    // event can still be found in the log next to the failure.
    EXPECT_EQ(log.count("Got error event: "), 1);
    EXPECT_EQ(log.count("Error ws parsing message: "), 1);
    EXPECT_TRUE(env.dialogs().isEmpty());
  }
}

TEST_F(Events, WithoutAScreenDialogEventsFail) {
  // Without a context there is nothing to open a dialog on, and both event kinds below need one.
  env.navigator.setContext(nullptr);
  model->checkConnection();
  last().acceptOpen();
  k5::DeviceEvent finished;
  finished.mutable_updatefinished();
  last().deliver(finished);
  last().deliver(errorEvent("RootUnmounted", "{}"));
  // One line for each of the two events, which also shows that the first failure does not stop the
  // link from handling the next message.
  EXPECT_EQ(log.count("Error ws parsing message: "), 2);
}

TEST_F(Events, UpdateFinishedClearsThePendingUpdateWithoutNotifying) {
  k5::DeviceEvent detected;
  detected.mutable_updatedetected()->set_version("2.1.22");
  handle(detected);
  // Detecting the update notifies once and logs a line. Both are dropped here so that the zero and
  // the single line below belong to the finished event alone.
  spy->clear();
  log.clear();
  k5::DeviceEvent finished;
  finished.mutable_updatefinished();
  handle(finished);
  // The pending update is gone but no changed signal goes out, so a listener that relies on the
  // signal alone will not notice.
  EXPECT_FALSE(model->pendingUpdate().has_value());
  EXPECT_EQ(spy->count(), 0);
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_TRUE(log.records[0].message.startsWith("Got update finished: "));
  const auto dialogs = env.dialogs();
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_EQ(kv::test::PrinterEnvironment::labelText(dialogs[0], "title"), "Firmware update finished");
  EXPECT_EQ(kv::test::PrinterEnvironment::labelText(dialogs[0], "content"), "Update completed - Restart the korVane");
}

TEST_F(Events, PrinterLogEntriesReachTheLogStore) {
  struct Case {
    quint32 level;
    // Levels map by number, with 0 as FINEST and 5 as SHOUT. The 7 has no level of its own and
    // falls back to INFO instead of failing.
    kv::LogLevel expected;
  } cases[] = {{0, kv::LogLevel::FINEST}, {2, kv::LogLevel::INFO}, {5, kv::LogLevel::SHOUT}, {7, kv::LogLevel::INFO}};
  for (const auto& c : cases) {
    k5::DeviceEvent event;
    event.mutable_logentry()->set_level(c.level);
    event.mutable_logentry()->set_target("motion");
    event.mutable_logentry()->set_message("axis homed");
    event.mutable_logentry()->set_timestamp(1);
    handle(event);
    // Guards back(), which is undefined on an empty container.
    ASSERT_FALSE(env.logStore.records().empty());
    const kv::LogRecord& record = env.logStore.records().back();
    EXPECT_EQ(record.level, c.expected) << c.level;
    // The target of the printer's entry becomes the logger name, which keeps printer records apart
    // from the app's own.
    EXPECT_EQ(record.loggerName, "motion");
    EXPECT_EQ(record.message, "axis homed");
  }
  EXPECT_EQ(spy->count(), 0);
}

TEST_F(Events, EventWithoutAKindFailsThroughTheFrameStep) {
  EXPECT_THROW(handle(k5::DeviceEvent{}), std::exception);
  model->checkConnection();
  last().acceptOpen();
  log.clear();
  // Zero bytes are a valid protobuf message, so parsing succeeds and the failure comes from the
  // handler, which finds no kind to act on.
  last().deliver(QByteArray());  // parses as an empty event
  EXPECT_EQ(log.count("Error ws parsing message: "), 1);
}

TEST_F(Events, SlowHandlingIsLoggedWithTheKindName) {
  // Shared with the slow models through their options, so changing step between cases sets how
  // long handling seems to take without any real waiting.
  auto stepping = std::make_shared<kv::test::SteppingClock>();
  struct Case {
    // The pair brackets the limit closely: 10.999 ms stays silent and 11 ms is logged.
    std::chrono::nanoseconds step;
    bool logged;
  } cases[] = {{10'999us, false}, {11ms, true}};
  for (const auto& c : cases) {
    stepping->step = c.step;
    auto slow = makeModel([&](auto& options) { options.clock = stepping; });
    log.clear();
    handle(stateEvent(k5::IDLE));  // handled on the fast model: no line
    slow->handleDeviceEvent(stateEvent(k5::IDLE));
    k5::DeviceEvent keepalive;
    keepalive.mutable_keepalive();
    slow->handleDeviceEvent(keepalive);
    if (c.logged) {
      // One line per event in the order handled. The keepalive is timed too, although it notifies
      // nobody, and the name in brackets is that of the event's own kind.
      EXPECT_EQ(log.lines(), (QStringList{"WARNING: notifyListeners (deviceState): 0:00:00.011000",
                                          "WARNING: notifyListeners (keepalive): 0:00:00.011000"}));
    } else {
      EXPECT_TRUE(log.records.empty()) << log.lines().join('\n').toStdString();
    }
  }
}

TEST(FormatElapsed, HoursMinutesSecondsMicroseconds) {
  EXPECT_EQ(kv::formatElapsed(11ms), "0:00:00.011000");
  // 3723 seconds and 7 microseconds: 3600 make the hour, 120 the two minutes, and 3 remain. Hours
  // are not padded, and microseconds take six digits.
  EXPECT_EQ(kv::formatElapsed(3'723'000'007us), "1:02:03.000007");
}

}  // namespace

TEST_F(Events, AnUnbreakableErrorTextWrapsAndTheDialogKeepsOkInView) {
  env.settings.setServixMode(false);
  // 400 characters without a space, as the Base64 form of an unknown token's context comes.
  const std::string context = "\"" + std::string(300, 'x') + "\"";
  // The 300 characters become 400 in Base64, as every 3 bytes give 4 characters. The token is long
  // as well, 68 characters without a space, so the title has to cope too.
  handle(errorEvent("Unknown." + std::string(60, 'T'), context));
  const auto dialogs = env.dialogs();
  ASSERT_EQ(dialogs.size(), 1);
  QDialog* dialog = dialogs[0];
  // Lets pending show and layout events run, so the sizes read below are the final ones.
  QCoreApplication::processEvents();
  auto* content = dialog->findChild<QLabel*>("content");
  ASSERT_NE(content, nullptr);
  QString shown = content->text();
  // Zero-width spaces give the label places to break the line. They are removed before comparing,
  // because only the visible characters must equal the encoded context.
  shown.remove(QChar(0x200B));
  EXPECT_GE(shown.size(), 400);
  EXPECT_EQ(shown, QString::fromLatin1(QByteArray(std::string(300, 'x').c_str()).toBase64()));
  // Within a 1280 x 800 screen (and the test screen's own), with OK inside the dialog.
  const QRect screen = dialog->screen()->availableGeometry();
  // The smaller of the two limits applies, so the test also holds on a test screen smaller than
  // 1280 x 800.
  EXPECT_LE(dialog->width(), std::min(1280, screen.width()));
  EXPECT_LE(dialog->height(), std::min(800, screen.height()));
  auto* ok = dialog->findChild<QPushButton*>("button");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isVisible());
  // isVisible() stays true for a button pushed outside the dialog's edge, so its rectangle is
  // mapped to dialog coordinates and must lie wholly within.
  const QRect okInDialog(ok->mapTo(dialog, QPoint(0, 0)), ok->size());
  EXPECT_TRUE(dialog->rect().contains(okInDialog)) << okInDialog.x() << "," << okInDialog.y();
  // Driven as a user: OK closes it.
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
}

}  // namespace kv::test
