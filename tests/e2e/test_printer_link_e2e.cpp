// The network printer model against the fake printer on loopback, in scaled time.
#include "fake_printer.h"
#include "support/printer_test_support.h"

#include "printer/protocol/factories.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace kv::test {

using namespace std::chrono_literals;

namespace {

constexpr int kWait = 30000;  // upper bound for anything to happen, never waited out when all is well

class PrinterLink : public ::testing::Test {
 protected:
  void SetUp() override {
    // A loopback address of its own for each test, ports chosen by the system.
    static int next = 21;
    address = QStringLiteral("127.0.0.%1").arg(next++);
    printer = std::make_unique<kvfake::FakePrinter>(kvfake::FakePrinter::Options{QHostAddress(address), 0, 0});
    QString error;
    ASSERT_TRUE(printer->start(&error)) << error.toStdString();
    env.settings.setPrinterUrl(address);
  }

  kv::NetworkPrinterModel::Options options() {
    kv::NetworkPrinterModel::Options o;
    o.timing.checkInterval = 100ms;
    o.timing.keepaliveInterval = 20ms;
    o.timing.staleLimit = 400ms;
    o.limits.connectTimeout = 200ms;
    o.limits.closeGrace = 50ms;
    o.limits.maxIncomingFrameSize = 64 * 1024;
    o.limits.maxIncomingMessageSize = 64 * 1024;
    o.webSocketPort = printer->webSocketPort();
    o.udpPort = printer->udpPort();
    o.services = env.services();
    o.startFirmwarePoll = false;
    return o;
  }

  std::unique_ptr<kv::NetworkPrinterModel> connectedModel() {
    auto model = std::make_unique<kv::NetworkPrinterModel>(options());
    env.attach(*model);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(model->connected() && model->deviceInformation().has_value(), kWait); }();
    return model;
  }

  QString address;
  kv::test::PrinterEnvironment env;
  kv::test::LogCapture log;
  std::unique_ptr<kvfake::FakePrinter> printer;
};

TEST_F(PrinterLink, ConnectsSubscribesAndKeepsAlive) {
  auto model = connectedModel();
  QTRY_VERIFY_WITH_TIMEOUT(printer->commandsOf(k5::DeviceMessage::kKeepalive).size() >= 6, kWait);
  // What the first connection carried: the subscriptions first, then keep-alives at their cadence.
  QList<kvfake::FakePrinter::Command> subscriptions;
  QList<kvfake::FakePrinter::Command> keepalives;
  for (const auto& command : printer->commands()) {
    if (command.connection != 1) continue;
    if (command.message.has_keepalive()) keepalives << command;
    if (command.message.command_case() == k5::DeviceMessage::kSubscribe) subscriptions << command;
  }
  ASSERT_EQ(subscriptions.size(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(static_cast<int>(subscriptions[i].message.subscribe()), i);
  EXPECT_EQ(printer->commands().front().message.command_case(), k5::DeviceMessage::kSubscribe);
  ASSERT_GE(keepalives.size(), 2);
  // On average they keep their 20 ms cadence; one pair may arrive together when the loop stalls.
  const auto span = keepalives.last().atMs - keepalives.first().atMs;
  EXPECT_GE(span, 10 * (keepalives.size() - 1)) << keepalives.size();
  EXPECT_EQ(QString::fromStdString(model->deviceInformation()->firmwareversion()), "2.1.21");
  EXPECT_TRUE(model->isFirmwareAtLeast("2.1.3"));
  EXPECT_EQ(model->opState(), k5::IDLE);
  EXPECT_EQ(log.count("Sending command: "), 0);
  EXPECT_EQ(log.count("Connected to printer"), 1);
}

TEST_F(PrinterLink, SilentPrinterIsReplacedAfterTheStaleLimit) {
  auto model = connectedModel();
  printer->setSilent(true);
  const qint64 silencedAt = printer->elapsedMs();
  QTRY_VERIFY_WITH_TIMEOUT(printer->webSocketConnections() >= 2, kWait);
  EXPECT_GE(printer->elapsedMs() - silencedAt, 200);  // not before the stale limit, give or take a keep-alive
  EXPECT_GE(log.count("Reconnecting to printer"), 1);
  printer->setSilent(false);
  QTRY_VERIFY_WITH_TIMEOUT(model->connected() && model->lastMessageTime().has_value(), kWait);
}

TEST_F(PrinterLink, FrozenPrinterIsReplacedAndReconnectsWhenItThaws) {
  auto model = connectedModel();
  printer->setFrozen(true);
  QTRY_VERIFY_WITH_TIMEOUT(log.count("Reconnecting to printer") >= 1, kWait);
  // The old link does not answer the close: it is dropped after the grace time.
  QTRY_VERIFY_WITH_TIMEOUT(log.count("ws channel closed. Trying to reconnect...") >= 1, kWait);
  EXPECT_FALSE(model->connected());
  printer->setFrozen(false);
  QTRY_VERIFY_WITH_TIMEOUT(model->connected() && model->lastMessageTime().has_value(), kWait);
  EXPECT_GE(printer->webSocketConnections(), 2);
}

TEST_F(PrinterLink, ClosedLinkIsReopened) {
  auto model = connectedModel();
  QSignalSpy changed(model.get(), &kv::PrinterModel::changed);
  printer->closeConnections();
  QTRY_VERIFY_WITH_TIMEOUT(log.count("ws channel closed. Trying to reconnect...") == 1, kWait);
  QTRY_VERIFY_WITH_TIMEOUT(printer->webSocketConnections() == 2 && model->connected(), kWait);
  EXPECT_GE(changed.count(), 2);                       // down, then up again
  EXPECT_EQ(log.count("Reconnecting to printer"), 0);  // the link check reopens a closed link silently
}

TEST_F(PrinterLink, AnAttemptShowsTheResetStateWhileItIsPending) {
  auto model = connectedModel();
  ASSERT_EQ(model->opState(), k5::IDLE);
  // The printer takes new connections but never finishes their handshake: the attempt stays pending.
  printer->setStallHandshake(true);
  std::vector<k5::OperationState> seen;
  QObject::connect(model.get(), &kv::PrinterModel::changed, model.get(),
                   [&seen, m = model.get()] { seen.push_back(m->opState()); });
  model->connect();  // as after a change of the printer address
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), k5::UNINITIALIZED);
  QTRY_VERIFY_WITH_TIMEOUT(printer->tcpConnections() >= 2, kWait);
  EXPECT_EQ(model->opState(), k5::UNINITIALIZED);
  printer->setStallHandshake(false);
  QTRY_VERIFY_WITH_TIMEOUT(model->opState() == k5::IDLE, kWait);
  EXPECT_EQ(seen.back(), k5::IDLE);
}

TEST_F(PrinterLink, GarbageLeavesTheLinkUpAndTheStateUntouched) {
  auto model = connectedModel();
  const k5::DeviceState before = model->deviceState();
  printer->sendGarbage();
  printer->sendText("{\"deviceState\": {}}");
  printer->sendGarbage();
  QTRY_VERIFY_WITH_TIMEOUT(log.count("Error ws parsing message: ") == 3, kWait);
  QTest::qWait(100);  // several keep-alives and a link check, in which the link may not drop
  EXPECT_TRUE(model->connected());
  EXPECT_EQ(printer->webSocketConnections(), 1);
  EXPECT_TRUE(kv::protocol::messagesEqual(model->deviceState(), before));
}

TEST_F(PrinterLink, OversizedFrameDropsOnlyThatLink) {
  auto model = connectedModel();
  printer->sendOversized(200 * 1024);
  QTRY_VERIFY_WITH_TIMEOUT(printer->webSocketConnections() >= 2 && model->connected(), kWait);
  EXPECT_EQ(model->deviceInformation()->printerid(), "fake-0001");
  // The reason stands on its own line before the fixed one.
  const QStringList lines = log.lines();
  const auto fixed = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
    return l.contains("ws channel closed. Trying to reconnect...");
  });
  ASSERT_NE(fixed, lines.end());
  ASSERT_NE(fixed, lines.begin());
  EXPECT_TRUE(std::prev(fixed)->contains("ws channel close code: 1009")) << std::prev(fixed)->toStdString();
}

TEST_F(PrinterLink, HandshakeThatNeverCompletesTimesOutAndIsRetried) {
  printer->setStallHandshake(true);
  auto model = std::make_unique<kv::NetworkPrinterModel>(options());
  QTRY_VERIFY_WITH_TIMEOUT(printer->tcpConnections() >= 3, kWait);
  EXPECT_EQ(printer->webSocketConnections(), 0);
  EXPECT_FALSE(model->connected());
  EXPECT_TRUE(log.records.empty()) << log.lines().join('\n').toStdString();
  printer->setStallHandshake(false);
  QTRY_VERIFY_WITH_TIMEOUT(model->connected() && printer->webSocketConnections() == 1, kWait);
}

TEST_F(PrinterLink, RefusedConnectionsAreRetriedSilently) {
  printer->setRefuseConnections(true);
  auto model = std::make_unique<kv::NetworkPrinterModel>(options());
  // A few link checks, each attempt refused.
  QTRY_VERIFY_WITH_TIMEOUT(model->generation() >= 3, kWait);
  EXPECT_FALSE(model->connected());
  EXPECT_TRUE(log.records.empty()) << log.lines().join('\n').toStdString();
  printer->setRefuseConnections(false);
  QTRY_VERIFY_WITH_TIMEOUT(model->connected(), kWait);
}

TEST_F(PrinterLink, AddressChangeMovesTheLinkToTheOtherPrinter) {
  auto model = connectedModel();
  const QString otherAddress = address.section('.', 0, 2) + ".200";
  kvfake::FakePrinter other({QHostAddress(otherAddress), printer->webSocketPort(), 0});
  QString error;
  ASSERT_TRUE(other.start(&error)) << error.toStdString();
  env.settings.setPrinterUrl(otherAddress);
  model->connect();
  QTRY_VERIFY_WITH_TIMEOUT(other.webSocketConnections() == 1 && model->connected(), kWait);
  QTRY_COMPARE_WITH_TIMEOUT(printer->openConnections(), 0, kWait);
  // The old link's close reaches the model meanwhile and may not mark the new link down.
  QTest::qWait(100);
  EXPECT_TRUE(model->connected());
}

TEST_F(PrinterLink, EveryDatagramIsExactlyOneDeviceMessage) {
  auto model = std::make_unique<kv::NetworkPrinterModel>(options());
  std::vector<k5::DeviceMessage> sent;
  for (double value : {-1.0, -0.25, 0.0, 0.5, 1.0}) {
    sent.push_back(kv::protocol::makeDeviceMessage({.controlVertical = kv::protocol::makeSetVerticalControl(value)}));
    ASSERT_TRUE(model->sendUdp(sent.back()));
  }
  sent.push_back(kv::protocol::makeDeviceMessage({.controlSteering = kv::protocol::makeSetSteeringControl(0.75)}));
  ASSERT_TRUE(model->sendUdp(sent.back()));
  QTRY_COMPARE_WITH_TIMEOUT(printer->datagrams().size(), qsizetype(sent.size()), kWait);
  for (size_t i = 0; i < sent.size(); ++i) {
    const auto& datagram = printer->datagrams()[static_cast<qsizetype>(i)];
    ASSERT_TRUE(datagram.message.has_value()) << i;
    EXPECT_TRUE(kv::protocol::messagesEqual(*datagram.message, sent[i])) << i;
    EXPECT_EQ(datagram.bytes, kv::test::bytesOf(sent[i])) << i;
  }
}

TEST_F(PrinterLink, StartedPrintMovesToThePrintStepOnce) {
  auto model = connectedModel();
  printer->sendPrintUpdate(k5::printjob::LOADING);
  printer->sendPrintUpdate(k5::printjob::PRINTING);
  printer->sendPrintUpdate(k5::printjob::PAUSED);
  QTRY_COMPARE_WITH_TIMEOUT(model->printUpdate().printstate(), k5::printjob::PAUSED, kWait);
  EXPECT_EQ(env.pages, std::vector<int>{2});
  EXPECT_TRUE(env.appState.printProgressShown());
}

TEST_F(PrinterLink, CommandsChangeTheSimulatedPrintersStateAndComeBack) {
  using kv::protocol::makeDeviceMessage;
  auto model = connectedModel();
  const auto& simulated = printer->simulation().state();
  QTRY_VERIFY_WITH_TIMEOUT(model->opState() == k5::IDLE && model->verticalPosition() == simulated.verticalPosition,
                           kWait);
  const qint64 start = model->verticalPosition();

  // A move over the WebSocket: the simulated printer drives and reports its new position.
  ASSERT_TRUE(model->sendCommand(makeDeviceMessage({.controlVertical = kv::protocol::makeSetVerticalControl(0.5)})));
  QTRY_COMPARE_WITH_TIMEOUT(model->verticalPosition(), start + 25000, kWait);
  EXPECT_EQ(simulated.verticalPosition, start + 25000);

  // Continuous control over UDP: the answer comes back over the WebSocket.
  ASSERT_TRUE(model->sendUdp(makeDeviceMessage({.controlVertical = kv::protocol::makeSetVerticalControl(-1.0)})));
  QTRY_COMPARE_WITH_TIMEOUT(model->verticalPosition(), start - 25000, kWait);
  EXPECT_EQ(simulated.verticalPosition, start - 25000);

  // A settings command changes the simulated settings, which the model mirrors.
  const auto interval = model->settings().beeperinterval() + 7;
  ASSERT_TRUE(
      model->sendCommand(makeDeviceMessage({.settingsBeeperInterval = kv::protocol::makeSetBeeperInterval(interval)})));
  QTRY_COMPARE_WITH_TIMEOUT(model->settings().beeperinterval(), interval, kWait);
  EXPECT_EQ(simulated.settings.beeperinterval(), interval);

  // A new link subscribes anew and finds the state the printer kept.
  printer->closeConnections();
  QTRY_VERIFY_WITH_TIMEOUT(printer->webSocketConnections() == 2 && model->connected(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(printer->peer().subscribed(k5::DRIVE_POSITION), kWait);
  ASSERT_TRUE(model->sendCommand(makeDeviceMessage({.controlVertical = kv::protocol::makeSetVerticalControl(0.5)})));
  QTRY_COMPARE_WITH_TIMEOUT(model->verticalPosition(), start, kWait);
  EXPECT_EQ(model->deviceInformation()->printerid(), "fake-0001");
}

}  // namespace

TEST_F(PrinterLink, StalledHandshakeIsRetriedAndEveryAttemptReachesThePrinter) {
  auto o = options();
  // As shipped: the connect time-out as long as the check interval.
  o.limits.connectTimeout = o.timing.checkInterval;
  printer->setStallHandshake(true);
  auto model = std::make_unique<kv::NetworkPrinterModel>(o);
  QTRY_VERIFY_WITH_TIMEOUT(printer->tcpConnections() >= 4, kWait);
  // Each attempt reached the printer (the newest may be on its way); the cadence, one attempt per
  // check, is shown with the injected clock in the link tests.
  const auto attempts = static_cast<quint64>(printer->tcpConnections());
  EXPECT_LE(attempts, model->generation());
  EXPECT_GE(attempts + 1, model->generation());
  EXPECT_TRUE(model->connectionPending());
  EXPECT_EQ(printer->webSocketConnections(), 0);
  EXPECT_FALSE(model->connected());
  printer->setStallHandshake(false);
  QTRY_VERIFY_WITH_TIMEOUT(model->connected() && printer->webSocketConnections() == 1, kWait);
}

TEST_F(PrinterLink, FileListWithOneLatin1NameKeepsTheOthers) {
  auto model = connectedModel();
  k5::DeviceEvent event;
  auto& files = *event.mutable_fsdata()->mutable_files();
  files["w1"].set_filename("Wand@.korVane");
  files["w2"].set_filename("Fassade.korVane");
  files["w3"].set_filename("Hof.korVane");
  QByteArray frame = QByteArray::fromStdString(kv::protocol::encode(event));
  ASSERT_EQ(frame.count('@'), 1);
  frame.replace('@', "\xE4");  // Latin-1 "ä"
  printer->sendRaw(frame);
  QTRY_VERIFY_WITH_TIMEOUT(model->filesystem() && model->filesystem()->files().contains("w1"), kWait);
  const auto& got = model->filesystem()->files();
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(QString::fromStdString(got.at("w1").filename()), QString::fromUtf8("Wand\uFFFD.korVane"));
  EXPECT_EQ(got.at("w2").filename(), "Fassade.korVane");
  EXPECT_EQ(got.at("w3").filename(), "Hof.korVane");
  EXPECT_EQ(log.count("Invalid UTF-8 in k5.filesystem.FileInfo.fileName"), 1);
  EXPECT_EQ(log.count("Error ws parsing message: "), 0);
  EXPECT_TRUE(model->connected());
}

}  // namespace kv::test
