// The printer link: construction, connecting, subscriptions, keep-alive, the link check and its
// reconnect rule, closing, sends over the WebSocket and UDP.
#include "support/event_burst.h"
#include "support/link_fixture.h"
#include "support/page_fixture.h"

#include "printer/protocol/factories.h"
#include "printer/protocol/text_form.h"

#include <QSignalSpy>
#include <QTest>

namespace kv::test {

using namespace std::chrono_literals;

namespace {

// Tests drive the model by hand through the fixture's fake channels, clock, log and datagram
// record. Each connection attempt adds an entry to channels, so its size counts the attempts since
// it was last cleared.
class Link : public LinkFixture {};

// Building the model opens only the UDP endpoint; the WebSocket waits for the check timer. The
// long keep-alive interval keeps that other timer well behind the 30 ms check.
TEST_F(Link, ConstructionDoesNotConnectTheFirstCheckDoes) {
  auto model = makeModel([](auto& options) {
    options.startTimers = true;
    options.timing.checkInterval = 30ms;
    options.timing.keepaliveInterval = 10s;
  });
  EXPECT_TRUE(channels.empty());
  EXPECT_FALSE(model->connected());
  EXPECT_EQ(udpEndpoints, 1);  // the UDP endpoint is opened at once
  QTRY_COMPARE_WITH_TIMEOUT(channels.size(), size_t{1}, 30000);
  EXPECT_EQ(last().url, QUrl(QStringLiteral("ws://127.0.0.5:9002")));
  // The reconnect line belongs to a link that had events and went stale, so a first connection
  // must not write it.
  EXPECT_EQ(log.count("Reconnecting to printer"), 0);
}

// The subscriptions go out when the channel opens, not when the attempt starts, and the same
// moment brings the single change signal and the single log line.
TEST_F(Link, ConnectingSubscribesToTwelveTopicsWithoutLogging) {
  auto model = makeModel();
  QSignalSpy changed(model.get(), &kv::PrinterModel::changed);
  model->checkConnection();
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(changed.count(), 0);  // an attempt alone notifies nobody
  last().acceptOpen();
  EXPECT_TRUE(model->connected());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(log.lines(), QStringList{"INFO: Connected to printer"});
  const auto sent = last().messages();
  ASSERT_EQ(sent.size(), 12u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].command_case(), k5::DeviceMessage::kSubscribe);
    // Topic values run from 0 to 11 in sending order, so a gap, a duplicate or a swapped pair
    // fails here.
    EXPECT_EQ(static_cast<int>(sent[i].subscribe()), static_cast<int>(i));
  }
}

// Exactly two messages are expected, which relies on connectedModel handing over a channel whose
// subscription messages are already cleared away, and a log that is empty too.
TEST_F(Link, KeepalivesGoOutUnlogged) {
  auto model = connectedModel();
  model->sendKeepalive();
  model->sendKeepalive();
  const auto sent = last().messages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].has_keepalive());
  EXPECT_TRUE(log.records.empty()) << log.lines().join('\n').toStdString();
}

// A keep-alive with no channel is dropped without a word, unlike a command, which logs that it was
// not sent.
TEST_F(Link, KeepaliveWithoutChannelIsSilent) {
  auto model = makeModel();
  model->sendKeepalive();
  EXPECT_TRUE(log.records.empty());
}

// The age of the last message decides: at 10,999 ms the check leaves the link alone, at 11,000 ms
// it replaces it. The clock is moved by hand, so the edge is exact to the millisecond.
TEST_F(Link, StaleBoundary) {
  struct Case {
    std::chrono::milliseconds age;
    bool reconnects;
  } cases[] = {{0ms, false}, {10'900ms, false}, {10'999ms, false}, {11'000ms, true}, {30'000ms, true}};
  for (const auto& c : cases) {
    // Each case starts with an empty list. connectedModel then opens one channel, so a size of two
    // after the check means that the check reconnected.
    channels.clear();
    log.clear();
    auto model = connectedModel();
    // The event sets the message time. Without one the check has no age to judge and takes the
    // path tested in WithoutEventsSinceConnectingEveryCheckTriesAgain.
    last().deliver(stateEvent(k5::IDLE));
    ASSERT_TRUE(model->lastMessageTime().has_value());
    clock->advance(c.age);
    log.clear();
    model->checkConnection();
    EXPECT_EQ(channels.size(), c.reconnects ? 2u : 1u) << c.age.count();
    EXPECT_EQ(log.count("Reconnecting to printer"), c.reconnects ? 1 : 0) << c.age.count();
    if (c.reconnects) {
      // Replacing a stale link closes the old channel once and forgets its message time, so the
      // new link is not judged by the age of the old one. The operating state reads as
      // uninitialized until the printer reports again.
      EXPECT_EQ(channels[0]->closeCalls, 1);
      EXPECT_FALSE(model->lastMessageTime().has_value());
      EXPECT_EQ(model->opState(), k5::UNINITIALIZED);
    }
  }
}

// With no message time there is nothing to measure, so a check opens a new channel even though the
// model counts as connected. It does so without the reconnect line, which is kept for links that
// had gone stale.
TEST_F(Link, WithoutEventsSinceConnectingEveryCheckTriesAgain) {
  auto model = connectedModel();
  model->checkConnection();
  EXPECT_EQ(channels.size(), 2u);
  EXPECT_EQ(log.count("Reconnecting to printer"), 0);
}

TEST_F(Link, FailedOpensAreSilentAndRetried) {
  auto model = makeModel();
  QSignalSpy changed(model.get(), &kv::PrinterModel::changed);
  model->checkConnection();
  last().refuseOpen();
  // The refusal has to clear the pending mark, or the next check would take the attempt for one
  // still under way and never try again.
  EXPECT_FALSE(model->connectionPending());
  EXPECT_TRUE(log.records.empty());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_FALSE(model->connected());
  model->checkConnection();
  EXPECT_EQ(channels.size(), 2u);
}

// The clock does not move between the checks, so the pending attempt stays young and blocks the
// later ones. An attempt that has used up its time is replaced instead, as the last test in this
// file shows.
TEST_F(Link, NoSecondAttemptWhileOneIsPending) {
  auto model = makeModel();
  model->checkConnection();
  model->checkConnection();
  model->checkConnection();
  EXPECT_EQ(channels.size(), 1u);
  EXPECT_TRUE(model->connectionPending());
}

// When the channel ends, the link goes down at once with one warning and one signal. Forgetting
// the message time makes the next check reconnect without waiting for the eleven seconds of
// silence.
TEST_F(Link, ClosedPathLogsResetsAndNotifies) {
  auto model = connectedModel();
  last().deliver(stateEvent(k5::IDLE));
  QSignalSpy changed(model.get(), &kv::PrinterModel::changed);
  last().end();
  EXPECT_EQ(log.lines(), QStringList{"WARNING: ws channel closed. Trying to reconnect..."});
  EXPECT_FALSE(model->connected());
  EXPECT_FALSE(model->lastMessageTime().has_value());
  EXPECT_EQ(changed.count(), 1);
  // The reported state survives; the next check reconnects without saying so.
  EXPECT_EQ(model->deviceState().opstate(), k5::IDLE);
  log.clear();
  model->checkConnection();
  EXPECT_EQ(channels.size(), 2u);
  EXPECT_EQ(log.count("Reconnecting to printer"), 0);
}

// An error on the stream does not take the link down; only the end of the channel does. Listeners
// therefore get no signal here.
TEST_F(Link, StreamErrorIsLoggedOnly) {
  auto model = connectedModel();
  QSignalSpy changed(model.get(), &kv::PrinterModel::changed);
  last().failStream("broken pipe");
  EXPECT_EQ(log.lines(), QStringList{"SEVERE: ws channel error: broken pipe"});
  EXPECT_TRUE(model->connected());
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(Link, TextFrameMarksConnectedAndKeepsTheMessageTime) {
  auto model = makeModel();
  model->checkConnection();
  // The channel was never reported open, yet a frame arriving on it proves that it is, so the
  // model counts as connected. The text cannot be read as an event, so the message time stays
  // unset.
  last().deliverText("hello");
  EXPECT_TRUE(model->connected());
  EXPECT_FALSE(model->lastMessageTime().has_value());
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_TRUE(log.records[0].message.startsWith("Error ws parsing message: "));
  EXPECT_EQ(log.records[0].level, kv::LogLevel::SEVERE);
}

TEST_F(Link, UnparsableFrameKeepsTheMessageTimeAndState) {
  auto model = connectedModel();
  last().deliver(stateEvent(k5::IDLE));
  const auto before = model->lastMessageTime();
  // Time moves on before the bad frame, so a message time wrongly renewed by it would differ from
  // the one saved above.
  clock->advance(3s);
  // The length is given because the first byte is zero: built from the bare literal, the array
  // would end there and be empty.
  last().deliver(QByteArray("\x00\x01\xff", 3));
  EXPECT_EQ(model->lastMessageTime(), before);
  EXPECT_EQ(model->opState(), k5::IDLE);
  EXPECT_EQ(log.count("Error ws parsing message: "), 1);
}

TEST_F(Link, OversizedFrameIsRefused) {
  k5::DeviceEvent event;
  event.mutable_deviceinfo()->set_printerid(std::string(4096, 'x'));
  // The identifier alone has 4096 bytes, four times this limit, so the event is refused by its
  // size although it is well formed. It leaves neither device information nor a message time
  // behind.
  auto capped = makeModel([](auto& options) { options.limits.maxIncomingMessageSize = 1024; });
  capped->checkConnection();
  last().acceptOpen();
  last().deliver(event);
  EXPECT_FALSE(capped->deviceInformation().has_value());
  EXPECT_FALSE(capped->lastMessageTime().has_value());
  EXPECT_TRUE(log.contains("exceeds the limit"));
}

// A superseded channel's late frames and close never touch the new link.
TEST_F(Link, LateCloseOfAnOldChannelLeavesTheNewLinkUp) {
  auto model = connectedModel();
  // The old channel is used again after connect() has replaced it. No event loop turns in between,
  // so a deletion left to the loop cannot take it away before the late frame and the late end are
  // played.
  FakeChannel* old = channels[0];
  model->connect();
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(old->closeCalls, 1);
  channels[1]->acceptOpen();
  log.clear();
  QSignalSpy changed(model.get(), &kv::PrinterModel::changed);
  // The error state is sent on the old channel because the new link has not reported it: if it
  // showed up in the model, it could only have come from here.
  old->deliver(stateEvent(k5::ERROR));
  old->end();
  EXPECT_TRUE(model->connected());
  EXPECT_NE(model->opState(), k5::ERROR);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(log.count("ws channel closed"), 0);
  // The new link's own frames still count.
  channels[1]->deliver(stateEvent(k5::IDLE));
  EXPECT_EQ(model->opState(), k5::IDLE);
}

// The counterpart of the test above: here the new channel is still opening when the old one ends.
// No other link is up, so this end does count, and the model is down until the new channel opens.
TEST_F(Link, OldChannelEndingBeforeTheNewOneIsUpMarksTheLinkDownOnce) {
  auto model = connectedModel();
  FakeChannel* old = channels[0];
  model->connect();
  EXPECT_TRUE(model->connected());  // connecting alone does not change it
  old->end();
  EXPECT_FALSE(model->connected());
  EXPECT_EQ(log.count("ws channel closed. Trying to reconnect..."), 1);
  channels[1]->acceptOpen();
  EXPECT_TRUE(model->connected());
}

TEST_F(Link, PendingAttemptSupersededByConnectIsDropped) {
  auto model = makeModel();
  model->checkConnection();
  // A QPointer turns null when its object is deleted, which lets the test tell a channel that is
  // closed but still there from one that is gone.
  QPointer<FakeChannel> first = channels[0];
  model->connect();  // the settings page after an address change
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first->closeCalls, 1);
  // Deletion of the dropped channel waits for the event loop. Before this call its close count can
  // still be read; after it the object must be gone.
  settle();
  EXPECT_TRUE(first.isNull());  // a dropped attempt does not linger
  ASSERT_EQ(channels.size(), 2u);
  channels[1]->acceptOpen();
  EXPECT_TRUE(model->connected());
  EXPECT_TRUE(log.records.size() == 1u && log.records[0].message == "Connected to printer");
}

TEST_F(Link, PrinterAddressIsReadAnewForEachAttemptAndDatagram) {
  auto model = connectedModel();
  k5::DeviceMessage vertical =
      kv::protocol::makeDeviceMessage({.controlVertical = kv::protocol::makeSetVerticalControl(0.5)});
  ASSERT_TRUE(model->sendUdp(vertical));
  env.settings.setPrinterUrl("127.0.0.9");
  model->connect();
  EXPECT_EQ(last().url, QUrl("ws://127.0.0.9:9002"));
  ASSERT_TRUE(model->sendUdp(vertical));
  ASSERT_EQ(datagrams.size(), 2u);
  EXPECT_EQ(datagrams[0].address, QHostAddress("127.0.0.5"));
  EXPECT_EQ(datagrams[1].address, QHostAddress("127.0.0.9"));
  EXPECT_EQ(datagrams[1].port, 9003);
  EXPECT_EQ(datagrams[1].bytes, kv::test::bytesOf(vertical));
}

TEST_F(Link, CommandsAreLoggedWithMaskedPassphrases) {
  auto model = connectedModel();
  // Two networks are set so that masking only the first entry of the list would fail. The names
  // stay readable in the log, and masking must work on the logged text alone, since the message
  // sent keeps its passphrases.
  const auto networks = kv::protocol::makeSetWifiNetworks(
      {kv::protocol::makeWiFiNetwork("home", "s3cret-pass"), kv::protocol::makeWiFiNetwork("shop", "other-secret")});
  const auto message = kv::protocol::makeDeviceMessage({.settingsWifiNetworks = networks});
  EXPECT_TRUE(model->sendCommand(message));
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_TRUE(log.records[0].message.startsWith("Sending command: "));
  EXPECT_TRUE(log.records[0].message.contains("home"));
  for (const auto& record : log.records) {
    EXPECT_FALSE(record.message.contains("s3cret-pass"));
    EXPECT_FALSE(record.message.contains("other-secret"));
  }
  // The printer gets the real passphrase.
  ASSERT_EQ(last().messages().size(), 1u);
  EXPECT_EQ(last().messages()[0].settingswifinetworks().value(0).passphrase(), "s3cret-pass");
}

// The command is logged as being sent even when there is no channel, so a second line tells that
// it was not. The caller learns it from the false result, and subscribing fails in the same way.
TEST_F(Link, CommandWithoutChannelFailsAndIsLogged) {
  auto model = makeModel();
  const auto beep = kv::protocol::makeDeviceMessage({.beep = kv::protocol::beepMessage()});
  EXPECT_FALSE(model->sendCommand(beep));
  EXPECT_EQ(log.count("Sending command: "), 1);
  EXPECT_EQ(log.count("Command not sent"), 1);
  EXPECT_FALSE(model->subscribeAllTopics());
}

TEST_F(Link, SubscribeAllTopicsIncludesTheLogs) {
  auto model = connectedModel();
  EXPECT_TRUE(model->subscribeAllTopics());
  const auto sent = last().messages();
  // The twelve topics subscribed on connecting, plus the logs as the last one.
  ASSERT_EQ(sent.size(), 13u);
  EXPECT_EQ(sent.back().subscribe(), k5::LOGS);
  EXPECT_TRUE(log.records.empty());
}

TEST_F(Link, FailedDatagramReopensTheEndpoint) {
  auto model = makeModel();
  // The error strikes one send only: the second send below goes through without the test clearing
  // it.
  udpError = "Network unreachable";
  const auto message = kv::protocol::makeDeviceMessage({.controlDistance = kv::protocol::makeSetDistanceControl(-1)});
  EXPECT_FALSE(model->sendUdp(message));
  EXPECT_EQ(log.lines(), (QStringList{"WARNING: Error sending UDP: Network unreachable", "INFO: Reinitializing UDP"}));
  // One endpoint from construction and one from reopening after the failure. The failed message
  // itself is lost, so a caller that needs it must send again.
  EXPECT_EQ(udpEndpoints, 2);
  EXPECT_TRUE(datagrams.empty());  // not sent again
  EXPECT_TRUE(model->sendUdp(message));
  EXPECT_EQ(datagrams.size(), 1u);
}

TEST_F(Link, HostNameAddressIsResolvedOncePerConnection) {
  hosts.insert("k5.test", QHostAddress("127.0.0.77"));
  auto model = makeModel();
  env.settings.setPrinterUrl("k5.test");
  model->connect();
  const auto message = kv::protocol::makeDeviceMessage({.controlDistance = kv::protocol::makeSetDistanceControl(1)});
  // Sent to the name's address once it is known; until then the slider's next tick resends.
  QTRY_VERIFY_WITH_TIMEOUT(model->sendUdp(message), 30000);
  // However many sends were tried while waiting, they share one lookup.
  EXPECT_EQ(lookedUp, QStringList{"k5.test"});
  ASSERT_FALSE(datagrams.empty());
  EXPECT_EQ(datagrams.back().address, QHostAddress("127.0.0.77"));
  EXPECT_EQ(datagrams.back().port, 9003);
  EXPECT_TRUE(model->fastChannelAvailable());
  EXPECT_EQ(log.count("Error sending UDP"), 0);
  EXPECT_EQ(udpEndpoints, 1);
}

TEST_F(Link, HostNameThatDoesNotResolveIsLoggedOnceAndMarksTheFastChannelUnavailable) {
  int answered = 0;  // the lookups' answers the model has been given
  auto model = makeModel([&answered](kv::NetworkPrinterModel::Options& options) {
    // The original lookup is copied into the capture before the option is overwritten, so the
    // wrapper calls the fixture's lookup and not itself.
    options.hostLookup = [&answered, lookup = options.hostLookup](const QString& name, QObject* context,
                                                                  std::function<void(const QHostInfo&)> done) {
      lookup(name, context, [&answered, done = std::move(done)](const QHostInfo& info) {
        // The model gets the answer before the count goes up, so a test that sees the new count
        // knows that the model has already dealt with it.
        done(info);
        ++answered;
      });
    };
  });
  QSignalSpy changed(model.get(), &kv::PrinterModel::changed);
  env.settings.setPrinterUrl("no-such-printer.invalid");
  model->connect();
  const auto message = kv::protocol::makeDeviceMessage({.controlDistance = kv::protocol::makeSetDistanceControl(1)});
  EXPECT_FALSE(model->sendUdp(message));
  QTRY_VERIFY_WITH_TIMEOUT(!model->fastChannelAvailable(), 30000);
  EXPECT_GE(changed.count(), 1) << "the sliders learn of it";
  EXPECT_FALSE(model->sendUdp(message));
  EXPECT_EQ(log.count("Error sending UDP: the printer address does not resolve: no-such-printer.invalid"), 1);
  // The next connection looks the name up again: still unavailable, not logged again.
  const int before = answered;
  model->connect();
  EXPECT_FALSE(model->fastChannelAvailable());
  QTRY_COMPARE_WITH_TIMEOUT(answered, before + 1, 30000);
  EXPECT_FALSE(model->fastChannelAvailable());
  EXPECT_EQ(log.count("Error sending UDP"), 1);
  // A name that does not resolve is no fault of the endpoint, so it is not reopened, unlike after
  // a failed datagram.
  EXPECT_EQ(log.count("Reinitializing UDP"), 0);
  EXPECT_EQ(udpEndpoints, 1);
  EXPECT_TRUE(datagrams.empty());
  // A numeric address makes it available again at once.
  env.settings.setPrinterUrl("127.0.0.9");
  // A numeric address needs no lookup, so the send works at once, without another connect().
  EXPECT_TRUE(model->sendUdp(message));
  EXPECT_TRUE(model->fastChannelAvailable());
}

TEST_F(Link, ARefusedStoredAddressMakesNoAttemptAndIsLoggedOnce) {
  // A numeric address with a trailing dot, a name with a space, and one of 300 characters, longer
  // than the 253 a DNS name may have.
  for (const QString& stored : {QStringLiteral("127.0.0.51."), QStringLiteral("printer one"), QString(300, 'x')}) {
    channels.clear();
    datagrams.clear();
    log.clear();
    // The value is loaded from the stored preferences, since the setter would refuse it. It is
    // declared before the model, which reads it through a reference and so must be destroyed
    // first.
    kv::test::LoadedSettings loaded({{"printerUrl", stored}});
    auto model =
        makeModel([&](auto& options) { options.services.appSettings = [&] { return loaded.settings.get(); }; });
    // Two checks, a connect and a datagram all meet the same bad address, yet only one line is
    // logged.
    model->checkConnection();
    model->checkConnection();
    model->connect();
    EXPECT_TRUE(channels.empty()) << stored.toStdString();
    EXPECT_FALSE(model->connectionPending());
    EXPECT_FALSE(
        model->sendUdp(kv::protocol::makeDeviceMessage({.controlDistance = kv::protocol::makeSetDistanceControl(1)})));
    EXPECT_TRUE(datagrams.empty());
    EXPECT_TRUE(lookedUp.isEmpty());
    EXPECT_FALSE(model->fastChannelAvailable());
    EXPECT_EQ(log.count("Not connecting: the printer address is not a host name or IPv4 address: " + stored), 1);
    // The refused address is neither corrected in the settings nor written back to the store.
    EXPECT_EQ(loaded.settings->printerUrl(), stored);
    EXPECT_FALSE(loaded.prefs->writes.contains("printerUrl"));
  }
}

TEST_F(Link, UnusableAddressNeverReachesTheLink) {
  auto model = makeModel();
  const QString before = env.settings.printerUrl();
  // The settings refuse an address that is no host name or IPv4 address, so the link never
  // forms a URL from one.
  EXPECT_FALSE(env.settings.setPrinterUrl("not a host"));
  EXPECT_EQ(env.settings.printerUrl(), before);
  EXPECT_TRUE(channels.empty());
  EXPECT_FALSE(model->connectionPending());
  EXPECT_TRUE(log.records.empty());
}

// Version parts compare as numbers: 2.1.21 satisfies 2.1.3, though as text 21 would sort before 3.
// A build suffix such as +7 does not matter, while -rc.1 ranks below its release. A missing, empty
// or unreadable version fails, and so does a link that is down, whatever firmware it reported.
TEST_F(Link, FirmwareGate) {
  struct Case {
    const char* firmware;  // nullptr: no device information
    bool connected;
    const char* required;
    bool expected;
  } cases[] = {
      {"2.1.21", true, "2.1.21", true},       {"2.1.21", true, "2.1.22", false},
      {"2.1.21", true, "2.1.3", true},        {"2.1.22", true, "2.1.3", false},
      {"2.1.22", true, "2.1.22", false},      {"2.1.21", false, "2.1.3", false},
      {nullptr, true, "2.1.3", false},        {"", true, "2.1.3", false},
      {"demo", true, "2.1.3", false},         {"2.1.8", true, "2.1.8", true},
      {"2.1.7", true, "2.1.8", false},        {"2.1.21+7", true, "2.1.21", true},
      {"2.1.21-rc.1", true, "2.1.21", false}, {"2.1.21", true, "not a version", false},
  };
  for (const auto& c : cases) {
    channels.clear();
    auto model = makeModel();
    model->checkConnection();
    if (c.connected) last().acceptOpen();
    if (c.firmware) {
      k5::DeviceEvent event;
      event.mutable_deviceinfo()->set_firmwareversion(c.firmware);
      last().deliver(event);
      // The event arrives on a channel never reported open, and a frame marks the link as
      // connected. Ending the channel afterwards leaves known firmware on a link that is down.
      if (!c.connected) last().end();
    }
    EXPECT_EQ(model->isFirmwareAtLeast(c.required), c.expected)
        << (c.firmware ? c.firmware : "(none)") << " " << c.connected << " " << c.required;
  }
}

// A thousand events a second for five seconds, all taken before the event loop turns again (as a
// socket with a full buffer hands them over): the keep-alive still goes out every second of the
// link's clock, not only once the burst is over.
TEST_F(Link, BurstOfEventsLeavesTheKeepaliveOnTime) {
  auto model = makeModel([](auto& options) {
    options.startTimers = true;
    options.timing.checkInterval = 1h;  // the test connects by hand
  });
  model->checkConnection();
  ASSERT_EQ(channels.size(), 1u);
  last().acceptOpen();
  // Drops the subscription messages, so that what follows is only what the model sends during the
  // burst.
  last().frames.clear();
  const auto start = clock->now();
  std::vector<std::chrono::nanoseconds> keepalives;
  const std::vector<k5::DeviceEvent> burst = eventBurst(5000);
  // The loop never returns to the event loop, so no timer can fire. A keep-alive can only go out
  // while the model handles an event, and the frames added by each delivery show at which
  // millisecond that happened.
  for (const k5::DeviceEvent& event : burst) {
    clock->advance(1ms);
    const size_t before = last().frames.size();
    last().deliver(event);
    for (size_t i = before; i < last().frames.size(); ++i) {
      if (parseMessage(last().frames[i]).has_keepalive()) keepalives.push_back(clock->now() - start);
    }
  }
  // The burst lasts 5000 ms. Five gaps of 1001 ms would end at 5005 ms, after the burst, so the
  // count of five also rules out a delay that adds up from one keep-alive to the next.
  ASSERT_EQ(keepalives.size(), 5u);
  std::chrono::nanoseconds previous{0};
  for (const auto at : keepalives) {
    EXPECT_GE(at - previous, 1000ms);
    EXPECT_LE(at - previous, 1001ms);  // within the next event after it fell due
    previous = at;
  }
  // The position from near the end of the burst is the one that stands, so the events were taken
  // right through and in order.
  EXPECT_EQ(model->verticalPosition(), burst[4998].driveposition().verticalposition());
  EXPECT_EQ(log.count("Sending command"), 0);  // keep-alives stay out of the log
}

TEST_F(Link, TimersDriveKeepalivesAndChecks) {
  auto model = makeModel([](auto& options) {
    options.startTimers = true;
    options.timing.checkInterval = 20ms;
    options.timing.keepaliveInterval = 5ms;
  });
  QTRY_VERIFY_WITH_TIMEOUT(!channels.empty(), 30000);
  channels.back()->acceptOpen();
  channels.back()->deliver(stateEvent(k5::IDLE));  // a fresh link: the checks leave it alone
  // Fifteen messages are the twelve subscriptions and at least three keep-alives. The channel
  // pointer is tested first because it is null if the channel has been deleted while waiting.
  QTRY_VERIFY_WITH_TIMEOUT(channels.back() && channels.back()->messages().size() >= 15u, 30000);
  EXPECT_TRUE(channels.back()->messages().back().has_keepalive());
}

}  // namespace

TEST_F(Link, StalledAttemptIsGivenUpAtTheNextCheckSoEveryCheckTries) {
  using namespace std::chrono_literals;
  // The shipped intervals: a check every 5 s, and a connect time-out of 5 s.
  auto model = makeModel();
  // The reasoning below rests on the two being equal: an attempt started by one check is about to
  // time out just when the next check comes.
  ASSERT_EQ(model->options().timing.checkInterval, 5000ms);
  ASSERT_EQ(model->options().limits.connectTimeout, 5000ms);
  model->checkConnection();
  ASSERT_EQ(channels.size(), 1u);
  for (size_t check = 1; check <= 4; ++check) {
    // A little earlier than the attempt's own time-out, as the timers fall.
    clock->advance(5000ms - 3ms);
    model->checkConnection();
    ASSERT_EQ(channels.size(), check + 1) << check;
    // The stalled one was closed before the new one began: never two at once.
    ASSERT_TRUE(channels[check - 1]);
    EXPECT_EQ(channels[check - 1]->closeCalls, 1) << check;
    EXPECT_EQ(channels[check]->closeCalls, 0) << check;
    EXPECT_TRUE(model->connectionPending());
    // The generation rises by one with each attempt: the first check made 1, the first turn of
    // this loop makes 2, the fourth makes 5.
    EXPECT_EQ(model->generation(), check + 1);
  }
  // Checks between do not start another attempt while the newest is young.
  clock->advance(1000ms);
  model->checkConnection();
  // Still the first attempt and the four of the loop: at 1000 ms the newest has most of its 5000
  // ms left.
  EXPECT_EQ(channels.size(), 5u);
  EXPECT_TRUE(log.records.empty()) << log.lines().join('\n').toStdString();
}

}  // namespace kv::test
