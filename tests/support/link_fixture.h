#pragma once
// A network printer model wired to hand-driven channels, a hand-driven UDP endpoint and a manual
// clock; the timers stay off unless a test starts them.
#include "support/printer_test_support.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QSignalSpy>

namespace kv::test {

class LinkFixture : public ::testing::Test {
 protected:
  std::unique_ptr<kv::NetworkPrinterModel> makeModel(
      std::function<void(kv::NetworkPrinterModel::Options&)> adjust = {}) {
    kv::NetworkPrinterModel::Options options;
    options.clock = clock;
    options.services = env.services();
    options.startTimers = false;
    options.startFirmwarePoll = false;
    options.channelFactory = [this]() -> std::unique_ptr<kv::PrinterChannel> {
      auto channel = std::make_unique<FakeChannel>();
      channels.emplace_back(channel.get());
      return channel;
    };
    options.udpEndpointFactory = [this]() -> std::unique_ptr<kv::UdpEndpoint> {
      ++udpEndpoints;
      return std::make_unique<FakeUdp>(&datagrams, &udpError);
    };
    options.hostLookup = answeringHostLookup(&hosts, &lookedUp);
    if (adjust) adjust(options);
    auto model = std::make_unique<kv::NetworkPrinterModel>(std::move(options));
    env.attach(*model);
    return model;
  }

  // Construction, the first link check and an accepted open.
  std::unique_ptr<kv::NetworkPrinterModel> connectedModel() {
    auto model = makeModel();
    model->checkConnection();
    EXPECT_EQ(channels.size(), 1u);
    channels.back()->acceptOpen();
    channels.back()->frames.clear();
    log.clear();
    return model;
  }

  FakeChannel& last() { return *channels.back(); }

  static k5::DeviceEvent stateEvent(k5::OperationState state) {
    k5::DeviceEvent event;
    event.mutable_devicestate()->set_opstate(state);
    return event;
  }

  // Runs deferred deletions and queued calls.
  static void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  PrinterEnvironment env;
  LogCapture log;
  std::shared_ptr<kv::ManualClock> clock = std::make_shared<kv::ManualClock>();
  std::vector<QPointer<FakeChannel>> channels;
  std::vector<FakeUdp::Sent> datagrams;
  QString udpError;
  int udpEndpoints = 0;
  QMap<QString, QHostAddress> hosts;
  QStringList lookedUp;
};

}  // namespace kv::test
