// The continuous slider as a user holds it, recorded by the fake printer's WebSocket and UDP on
// loopback; the slider's own time is virtual.
#include "fake_printer.h"
#include "support/printer_test_support.h"

#include "foundation/ui_time.h"
#include "printer/protocol/factories.h"
#include "printing/machine/continuous_axis_slider.h"

#include "printer/printer_install.h"

#include <QFocusEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWebSocketProtocol>

#include <cstdio>
#include <cstdlib>

#include <functional>

using namespace std::chrono_literals;

namespace kv::test {
namespace {

// Milliseconds of real time, for whatever crosses the loopback sockets. It is an upper bound: a
// wait ends as soon as its condition holds.
constexpr int kWait = 30000;

// Two clocks run side by side here. The sockets work in real time and need the event loop, while
// the slider's ticks come just when a test advances the virtual time. Waiting for the network
// therefore never causes a tick.
class SliderLink : public ::testing::Test {
 public:
  void SetUp() override {
    // Counts up over the tests of this fixture, so each gets a loopback address of its own and
    // nothing still under way from one test reaches the printer of the next.
    static int next = 61;
    const QString address = QStringLiteral("127.0.0.%1").arg(next++);
    printer = std::make_unique<kvfake::FakePrinter>(kvfake::FakePrinter::Options{QHostAddress(address), 0, 0});
    QString error;
    ASSERT_TRUE(printer->start(&error)) << error.toStdString();
    env.settings.setPrinterUrl(address);
    NetworkPrinterModel::Options o;
    // The printer was given 0 for both ports, so the real ones are read back, which has to wait
    // until it has started.
    o.webSocketPort = printer->webSocketPort();
    o.udpPort = printer->udpPort();
    o.services = env.services();
    o.startFirmwarePoll = false;
    // The first link check connects; at its usual 5 s it would race the wait below.
    o.timing.checkInterval = 100ms;
    model = std::make_unique<NetworkPrinterModel>(o);
    // The Qt macro returns from the function it stands in when the time runs out. The lambda
    // confines that return, and the assertion after it stops the test.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(model->connected(), kWait); }();
    ASSERT_TRUE(model->connected());
    window = std::make_unique<QWidget>();
    window->resize(400, 60);
    PrinterStores stores;
    stores.printer = model.get();
    stores.settings = &env.settings;
    stores.time = &time;
    // The empty fourth-from-last function means no check of the values; a later test passes one
    // that refuses them all. The window is the parent and owns the slider.
    slider = new ContinuousAxisSlider(Axis::y, true, {}, Qt::Horizontal, stores, window.get());
    slider->setGeometry(0, 0, 400, 40);
    window->show();
    // Drops what connecting sent, so a test sees just its own messages.
    printer->clearRecords();
  }

  // Rounds to whole pixels, which is why the tests compare received drag values with a tolerance
  // of 0.01 instead of exactly.
  QPoint at(double v) const { return slider->positionOf(v).toPoint(); }

  // Values of the vertical commands on each channel, once everything sent so far has arrived.
  std::pair<std::vector<double>, std::vector<double>> received() {
    // A beep sent last on both channels marks the end of what the slider sent before it. The two
    // channels are independent, so each needs its own marker and its own wait.
    const auto sentinel = protocol::makeDeviceMessage({.beep = protocol::beepMessage()});
    model->sendCommand(sentinel);
    model->sendUdp(sentinel);
    [&] {
      QTRY_VERIFY_WITH_TIMEOUT(!printer->commandsOf(k5::DeviceMessage::kBeep).isEmpty(), kWait);
      QTRY_VERIFY_WITH_TIMEOUT(std::any_of(printer->datagrams().begin(), printer->datagrams().end(),
                                           [](const auto& d) { return d.message && d.message->has_beep(); }),
                               kWait);
    }();
    std::vector<double> ws, udp;
    for (const auto& c : printer->commands()) {
      if (c.message.has_controlvertical()) ws.push_back(c.message.controlvertical().value());
    }
    for (const auto& d : printer->datagrams()) {
      if (d.message && d.message->has_controlvertical()) udp.push_back(d.message->controlvertical().value());
    }
    // Makes each call return just what came since the one before. It also removes the beeps; an
    // old one left here would end the next call's wait too early.
    printer->clearRecords();
    return {ws, udp};
  }

  // Members are destroyed in reverse order: the window with its slider goes first, while the
  // virtual time, the model and the printer it uses still exist. Keep the window below them.
  PrinterEnvironment env;
  std::unique_ptr<kvfake::FakePrinter> printer;
  std::unique_ptr<NetworkPrinterModel> model;
  ManualUiTime time;
  std::unique_ptr<QWidget> window;
  // Owned by the window. A test that destroys the slider or the window early must also reset or
  // replace this pointer.
  ContinuousAxisSlider* slider = nullptr;
};

using Values = std::vector<double>;

TEST_F(SliderLink, ReleaseAfterATickSendsZeroOnBothChannelsThenNothing) {
  QTest::mousePress(slider, Qt::LeftButton, {}, at(0.5));
  time.advance(100ms);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at(0.5));
  auto [ws, udp] = received();
  // The release sends its zero on the WebSocket at once, while the datagrams so far still carry
  // the held value: one from the press and one from the tick at 100 ms.
  EXPECT_EQ(ws, (Values{0}));
  ASSERT_EQ(udp.size(), 2u);  // the press, the tick
  EXPECT_NEAR(udp[0], 0.5, 0.01);
  EXPECT_NEAR(udp[1], 0.5, 0.01);
  // The zero on UDP leaves with the next tick after the release, not with the release itself.
  time.advance(100ms);
  std::tie(ws, udp) = received();
  EXPECT_EQ(udp, (Values{0}));
  // Ten more periods pass, so a zero that kept repeating would show up here.
  time.advance(1000ms);
  std::tie(ws, udp) = received();
  EXPECT_TRUE(ws.empty());
  EXPECT_TRUE(udp.empty());
}

TEST_F(SliderLink, DragEventsAreThinnedToOnePer100Ms) {
  QTest::mousePress(slider, Qt::LeftButton, {}, at(0.2));  // sent, t = 0
  time.advance(60ms);
  QTest::mouseMove(slider, at(0.4));  // 60 ms after: not sent
  time.advance(40ms);                 // t = 100: the tick sends 0.4
  QTest::mouseMove(slider, at(0.6));  // 0 ms after the tick: not sent
  time.advance(101ms);                // t = 201: the tick sends 0.6
  QTest::mouseMove(slider, at(0.8));  // 1 ms after: not sent
  auto [ws, udp] = received();
  // During a hold the values travel by UDP alone; the WebSocket gets its message when the hold
  // ends.
  EXPECT_TRUE(ws.empty());
  // Four positions give three datagrams. The records are read before another tick, so 0.8 has not
  // been sent.
  ASSERT_EQ(udp.size(), 3u);
  EXPECT_NEAR(udp[0], 0.2, 0.01);
  EXPECT_NEAR(udp[1], 0.4, 0.01);
  EXPECT_NEAR(udp[2], 0.6, 0.01);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at(0.8));
}

TEST_F(SliderLink, AShortDragBetweenTicksEndsWithoutAClosingDatagram) {
  time.advance(10ms);
  // Press and release happen at the same virtual moment, so no tick falls into the hold. The press
  // sends -0.3 by UDP, the release sends zero on the WebSocket, and no zero follows by UDP even
  // after 500 ms.
  QTest::mousePress(slider, Qt::LeftButton, {}, at(-0.3));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at(-0.3));
  time.advance(500ms);
  auto [ws, udp] = received();
  EXPECT_EQ(ws, (Values{0}));
  ASSERT_EQ(udp.size(), 1u);
  EXPECT_NEAR(udp[0], -0.3, 0.01);
}

// A hold whose every value was refused sent nothing, yet its release still sends the stop.
TEST_F(SliderLink, AReleaseSendsZeroOnTheWebSocketAlsoWhenTheHoldSentNothing) {
  // The check of the values is a constructor argument, so the fixture's slider is replaced by one
  // that refuses every value.
  delete slider;
  PrinterStores stores;
  stores.printer = model.get();
  stores.settings = &env.settings;
  stores.time = &time;
  slider = new ContinuousAxisSlider(
      Axis::y, true, [](double) { return false; }, Qt::Horizontal, stores, window.get());
  slider->setGeometry(0, 0, 400, 40);
  // A child added to a window that is already visible stays hidden until it is shown itself.
  slider->show();
  QTest::mousePress(slider, Qt::LeftButton, {}, at(-0.5));
  // Long enough for ticks at 100 and 200 ms, so the press, the ticks and the move after them all
  // meet the refusal.
  time.advance(250ms);
  QTest::mouseMove(slider, at(-0.7));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at(-0.7));
  time.advance(500ms);
  auto [ws, udp] = received();
  EXPECT_EQ(ws, (Values{0}));
  EXPECT_TRUE(udp.empty());
}

TEST_F(SliderLink, EveryWayAHoldEndsSendsOneZeroOnEachChannel) {
  // One way to end a hold. The function gets the whole fixture because some rows act on the window
  // or the time instead of the slider.
  struct Stop {
    const char* name;
    std::function<void(SliderLink&)> end;
  };
  const std::vector<Stop> stops = {
      {"release, then the tick",
       [](SliderLink& t) {
         QTest::mouseRelease(t.slider, Qt::LeftButton, {}, t.at(0.5));
         t.time.advance(100ms);
       }},
      {"hidden", [](SliderLink& t) { t.slider->hide(); }},
      {"disabled", [](SliderLink& t) { t.slider->setEnabled(false); }},
      {"enabled setting off", [](SliderLink& t) { t.slider->setDragEnabled(false); }},
      {"focus lost",
       [](SliderLink& t) {
         // Sent directly, so it is handled before the call returns and does not depend on the
         // desktop really moving the focus.
         QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
         QCoreApplication::sendEvent(t.slider, &out);
       }},
      {"window deactivated",
       [](SliderLink& t) {
         // This event goes to the window, as does the one for a blocked window below. The slider
         // has to notice what happens to its window, not just to itself.
         QEvent deactivate(QEvent::WindowDeactivate);
         QCoreApplication::sendEvent(t.window.get(), &deactivate);
       }},
      {"mouse grab lost",
       [](SliderLink& t) {
         QEvent ungrab(QEvent::UngrabMouse);
         QCoreApplication::sendEvent(t.slider, &ungrab);
       }},
      {"window blocked",
       [](SliderLink& t) {
         QEvent blocked(QEvent::WindowBlocked);
         QCoreApplication::sendEvent(t.window.get(), &blocked);
       }},
      {"destroyed",
       [](SliderLink& t) {
         delete t.slider;
         // Tells the loop that there is no slider left to ask for its state.
         t.slider = nullptr;
       }},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.name);
    if (!slider) {
      PrinterStores stores;
      stores.printer = model.get();
      stores.settings = &env.settings;
      stores.time = &time;
      slider = new ContinuousAxisSlider(Axis::y, true, {}, Qt::Horizontal, stores, window.get());
      slider->setGeometry(0, 0, 400, 40);
    }
    // Undoes what the row before may have left behind: a slider that is disabled, closed to
    // dragging or hidden would not take the next press.
    slider->setEnabled(true);
    slider->setDragEnabled(true);
    slider->show();
    received();
    QTest::mousePress(slider, Qt::LeftButton, {}, at(0.5));
    time.advance(100ms);
    // Takes away the datagrams of the press and of the first tick, so what is read after the end
    // of the hold can be compared with exactly one zero.
    received();
    stop.end(*this);
    // Covers the tick that a plain release needs for its zero on UDP, and leaves enough time for a
    // second zero to be noticed.
    time.advance(1000ms);
    auto [ws, udp] = received();
    EXPECT_EQ(ws, (Values{0}));
    EXPECT_EQ(udp, (Values{0}));
    if (slider) {
      EXPECT_DOUBLE_EQ(slider->value(), 0);
      EXPECT_FALSE(slider->held());
    }
    // The timer after a plain release has its own test,
    // ItsTimerRunsOnlyFromAPressUntilTheClosingDatagram.
    if (slider && std::string(stop.name) != "release, then the tick") {
      EXPECT_FALSE(slider->timerActive());
    }
    // Most rows end the hold with the mouse button still down. It is let go here, and what that
    // may send is drained, before the next row presses again.
    if (slider && slider->isVisible()) QTest::mouseRelease(slider, Qt::LeftButton, {}, at(0));
    received();
  }
  // The last row destroyed its slider, and its timer must be gone from the virtual time as well.
  EXPECT_EQ(time.activeTimers(), 0);
}

TEST_F(SliderLink, ItsTimerRunsOnlyFromAPressUntilTheClosingDatagram) {
  EXPECT_FALSE(slider->timerActive()) << "shown, never held";
  time.advance(1000ms);
  EXPECT_EQ(time.activeTimers(), 0);
  QTest::mousePress(slider, Qt::LeftButton, {}, at(0.5));
  EXPECT_TRUE(slider->timerActive()) << "held";
  time.advance(100ms);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at(0.5));
  time.advance(300ms);
  auto [ws, udp] = received();
  EXPECT_EQ(ws, (Values{0}));
  // The check must stop the test here, because back() on an empty vector is undefined.
  ASSERT_FALSE(udp.empty());
  EXPECT_EQ(udp.back(), 0);
  EXPECT_FALSE(slider->timerActive()) << "released and stopped";
  EXPECT_EQ(time.activeTimers(), 0);
  // The next hold ticks again.
  QTest::mousePress(slider, Qt::LeftButton, {}, at(0.8));
  EXPECT_TRUE(slider->timerActive());
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at(0.8));
}

// The window closed while the slider is held: its zero leaves on the WebSocket before the link
// goes, also when no turn of the event loop comes between the two (the application's end).
TEST_F(SliderLink, ClosingTheWindowWhileHeldSendsTheZeroBeforeTheLinkCloses) {
  QTest::mousePress(slider, Qt::LeftButton, {}, at(0.5));
  time.advance(100ms);
  received();
  // The window deletes the slider, so the pointer is cleared first and cannot be used afterwards.
  slider = nullptr;
  // The order matters: the slider sends its zero while it is destroyed and needs the model for
  // that, so the model goes last.
  window.reset();
  model.reset();
  // Presence is checked before the value, because a protobuf field that is not set also reads as 0
  // and any other message would pass for a stop.
  const auto zeroVertical = [](const k5::DeviceMessage& m) {
    return m.has_controlvertical() && m.controlvertical().value() == 0.0;
  };
  QTRY_VERIFY_WITH_TIMEOUT(std::any_of(printer->datagrams().begin(), printer->datagrams().end(),
                                       [&](const auto& d) { return d.message && zeroVertical(*d.message); }),
                           kWait);
  QTRY_VERIFY_WITH_TIMEOUT(std::any_of(printer->commands().begin(), printer->commands().end(),
                                       [&](const auto& c) { return zeroVertical(c.message); }),
                           kWait);
}

TEST_F(SliderLink, ADisconnectEndsTheHold) {
  QTest::mousePress(slider, Qt::LeftButton, {}, at(0.5));
  time.advance(100ms);
  // Seen when it happens: the next link check may well have reconnected by the time a poll looks.
  bool dropped = false;
  QObject::connect(model.get(), &PrinterModel::changed, slider, [&] { dropped = dropped || !model->connected(); });
  printer->closeConnections();
  QTRY_VERIFY_WITH_TIMEOUT(dropped, kWait);
  // The virtual time has not moved since the tick, so it is the lost connection that ended the
  // hold and not a later tick.
  EXPECT_FALSE(slider->held());
  EXPECT_DOUBLE_EQ(slider->value(), 0);
  EXPECT_FALSE(slider->timerActive());
  // The stop is looked for among the datagrams, since UDP does not need the connection that was
  // just closed.
  QTRY_VERIFY_WITH_TIMEOUT(std::any_of(printer->datagrams().begin(), printer->datagrams().end(),
                                       [](const auto& d) {
                                         return d.message && d.message->has_controlvertical() &&
                                                d.message->controlvertical().value() == 0.0;
                                       }),
                           kWait);
}

// The application's real end: the window closes while the slider is held, the event loop stops,
// and the process ends without destroying anything. The stop and a close frame must still reach
// the printer, in that order. The application runs in a process of its own.
constexpr const char* kExitChildVariable = "KV_TEST_SLIDER_EXIT_PRINTER";

// This process plays the printer and starts its own test program again as the application. The
// child holds the slider and ends; the records kept here then show what left it and in which
// order.
TEST(SliderLinkAtExit, TheStopAndACloseFrameLeaveBeforeTheConnectionEnds) {
  const QString address = QStringLiteral("127.0.0.91");
  kvfake::FakePrinter printer(kvfake::FakePrinter::Options{QHostAddress(address), 0, 0});
  QString error;
  ASSERT_TRUE(printer.start(&error)) << error.toStdString();
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Address, WebSocket port and UDP port, separated by spaces. The child splits the text again and
  // expects exactly three parts.
  environment.insert(QString::fromLatin1(kExitChildVariable),
                     QStringLiteral("%1 %2 %3").arg(address).arg(printer.webSocketPort()).arg(printer.udpPort()));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  // The prefix DISABLED_ keeps the child's test out of a normal run, so it needs both the filter
  // and the flag that admits disabled tests.
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=SliderLinkAtExit.DISABLED_HoldsTheSliderAndEnds"),
               QStringLiteral("--gtest_also_run_disabled_tests")});
  ASSERT_TRUE(child.waitForStarted(kWait));
  // Waits by turning the event loop, which the printer's sockets in this process need to answer
  // the child. A blocking wait for the process would starve them.
  QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, kWait);
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);

  const auto& commands = printer.commands();
  const auto stop = std::find_if(commands.begin(), commands.end(), [](const auto& c) {
    return c.message.has_controlvertical() && c.message.controlvertical().value() == 0.0;
  });
  ASSERT_NE(stop, commands.end()) << "the stop never arrived";
  // The close of the connection that carried the stop (a busy machine may have replaced an
  // earlier one).
  const auto& closings = printer.closings();
  QTRY_VERIFY_WITH_TIMEOUT(
      std::any_of(closings.begin(), closings.end(), [&](const auto& c) { return c.connection == stop->connection; }),
      kWait);
  // The wait above has made sure that there is such an entry, so the result can be used without
  // comparing it with end().
  const auto closing =
      std::find_if(closings.begin(), closings.end(), [&](const auto& c) { return c.connection == stop->connection; });
  // Compares a count with an index. If the stop is command number 3, counted from 0, at least 4
  // commands must have arrived before the close.
  EXPECT_GT(closing->commandsBefore, stop - commands.begin());
  // This is the code a side gives when it shuts down, so it tells an orderly close from a
  // connection that merely broke off.
  EXPECT_EQ(closing->closeCode, int(QWebSocketProtocol::CloseCodeGoingAway));
}

TEST(SliderLinkAtExit, DISABLED_HoldsTheSliderAndEnds) {
  const QStringList printerAt = qEnvironmentVariable(kExitChildVariable).split(QLatin1Char(' '));
  // Without the variable the text is empty and splits into a single part, so the test is skipped
  // when it is run on its own.
  if (printerAt.size() != 3) GTEST_SKIP() << "run by TheStopAndACloseFrameLeaveBeforeTheConnectionEnds";
  // Everything here outlives the test on purpose: the process ends without destroying it.
  auto* env = new PrinterEnvironment;
  env->settings.setPrinterUrl(printerAt[0]);
  NetworkPrinterModel::Options o;
  o.webSocketPort = printerAt[1].toUShort();
  o.udpPort = printerAt[2].toUShort();
  o.services = env->services();
  o.startFirmwarePoll = false;
  o.timing.checkInterval = 100ms;
  auto* model = new NetworkPrinterModel(o);
  // Set up before the slider is used, since the process ends below without running the model's
  // destructor.
  closePrinterLinkAtExit(*model);
  QTRY_VERIFY_WITH_TIMEOUT(model->connected(), kWait);
  auto* time = new ManualUiTime;
  auto* window = new QWidget;
  window->resize(400, 60);
  PrinterStores stores;
  stores.printer = model;
  stores.settings = &env->settings;
  stores.time = time;
  auto* slider = new ContinuousAxisSlider(Axis::y, true, {}, Qt::Horizontal, stores, window);
  slider->setGeometry(0, 0, 400, 40);
  window->show();
  QTest::mousePress(slider, Qt::LeftButton, {}, slider->positionOf(0.5).toPoint());
  time->advance(100ms);
  // If the slider were not held, the end of the application would have nothing to stop. A failure
  // here reaches the parent through the exit code.
  ASSERT_TRUE(slider->held());
  // Runs once exec() has started. Closing and quitting in the same call leaves no turn of the
  // event loop between them.
  QTimer::singleShot(0, window, [window] {
    window->close();
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  // std::_Exit does not flush the C streams, so the test's output would be lost without this.
  std::fflush(stdout);
  // Skips destructors and exit handlers, so the stop and the close frame must have left by the
  // time exec() returned. The 0 is what the parent checks.
  std::_Exit(0);
}

}  // namespace
}  // namespace kv::test
