#pragma once
// The printer model that talks to a real printer: a WebSocket on port 9002 for commands and events,
// UDP datagrams to port 9003 for continuous manual control.
//
// The link is a small state machine driven by two timers: a keep-alive every second, and a link
// check every 5 seconds that opens a new connection while none is up, or when no event has arrived
// for 11 seconds; an attempt still pending at a check when its connect time-out is (about) due is
// given up and replaced, so a stalled printer is tried at every check, never twice at once.
// Every connection attempt has its own generation: once a newer attempt has started, the frames of an older channel are
// ignored, and its end counts only while the newer attempt is not up yet, so a late close of an old channel never marks
// the new link down.
#include "foundation/log.h"
#include "printer/link/monotonic_clock.h"
#include "printer/link/printer_channel.h"
#include "printer/link/udp_endpoint.h"
#include "printer/printer_model.h"

#include <QHostAddress>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QHostInfo;
class QNetworkAccessManager;

namespace kv {

class AppSettings;

// Intervals of the link; tests scale them down.
struct PrinterLinkTiming {
  std::chrono::milliseconds checkInterval{5000};
  std::chrono::milliseconds keepaliveInterval{1000};
  // A link whose last event is this old (in whole seconds) or older is replaced.
  std::chrono::milliseconds staleLimit{11000};
  std::chrono::milliseconds firmwarePollInterval{300000};
  // Handling of one event that takes longer than this (in whole milliseconds) is logged.
  std::chrono::milliseconds slowHandlingLimit{10};
};

// Where the model finds its collaborators. Each empty entry is looked up in serviceLocator when
// needed (null when not registered).
struct PrinterModelStores {
  std::function<AppSettings*()> appSettings;
  // The application's network access, for uploads and previews; empty: the registered one.
  std::function<QNetworkAccessManager*()> network;
  // Empty: a registered FirmwareArtifactSource, else one that finds nothing.
  std::function<FirmwareArtifactSource*()> firmwareArtifacts;
  // Opens the dialog that offers a found firmware; empty: the source's offerFirmwareUpdate.
  std::function<void(const UpdateArtifact&)> openPrinterUpdateDialog;
};

class NetworkPrinterModel : public PrinterModel {
  Q_OBJECT
 public:
  struct Options {
    PrinterLinkTiming timing;
    WebSocketLimits limits;
    quint16 webSocketPort = 9002;
    quint16 udpPort = 9003;
    // The printer's HTTP side: uploads and previews.
    quint16 httpPort = 80;
    // An upload in which nothing moves for this long fails.
    std::chrono::milliseconds uploadStallLimit{60000};
    std::shared_ptr<const MonotonicClock> clock;  // empty: steady clock
    PrinterChannelFactory channelFactory;         // empty: WebSocket channels with `limits`
    UdpEndpointFactory udpEndpointFactory;        // empty: a QUdpSocket endpoint
    HostLookup hostLookup;                        // empty: the system's resolver
    PrinterModelStores services;
    // Tests that drive the link by hand turn the timers and the firmware poll off.
    bool startTimers = true;
    bool startFirmwarePoll = true;
  };

  NetworkPrinterModel();
  explicit NetworkPrinterModel(Options options, QObject* parent = nullptr);
  ~NetworkPrinterModel() override;

  void connect() override;
  using QObject::connect;
  bool sendCommand(const k5::DeviceMessage& message) override;
  bool sendUdp(const k5::DeviceMessage& message) override;
  bool fastChannelAvailable() const override { return !udpTarget_.unresolved; }
  bool subscribeAllTopics() override;
  void pollFirmwareUpdate() override;
  void closeLinkAtExit() override;
  void uploadFile(const QString& path, const QString& endpoint, UploadHandlers handlers) override;
  QWidget* printerPreviewImage(const QString& fileId, const PreviewViewOptions& options, QWidget* parent) override;
  // On the HTTP port of the options.
  QUrl httpUrl(const QString& encodedPath, const QString& encodedQuery = {}) const override;

  // Run by the timers; public so that tests can drive them.
  void checkConnection();
  void sendKeepalive();

  // When the last frame that parsed arrived; none since the last connection attempt.
  std::optional<std::chrono::nanoseconds> lastMessageTime() const { return lastMessageTime_; }
  // An attempt that is neither up nor failed yet.
  bool connectionPending() const { return pending_; }
  // The number of connection attempts started so far.
  quint64 generation() const { return generation_; }
  const Options& options() const { return options_; }

 private:
  void onOpened(quint64 generation);
  void onOpenFailed(quint64 generation);
  void onFrame(quint64 generation, const QByteArray& bytes);
  void onTextFrame(quint64 generation);
  void onStreamError(quint64 generation, const QString& error);
  void onClosed(quint64 generation);
  void runClosedStep();
  void sendKeepaliveIfDue();
  void notifyGuarded();
  bool writeSubscriptions(bool includeLogs);
  void retireChannel();
  // How old a pending attempt must be for a link check to give it up.
  std::chrono::nanoseconds stalledAttemptAge() const;
  // The address from the settings; empty while the stored one is refused.
  QString printerAddress() const override;
  void reopenUdp();
  // Where datagrams go: the address itself when it is numeric, else its host name's first IPv4
  // address, looked up once per connection attempt (and again when the address changes).
  void resolveUdpTarget(const QString& address);
  void onUdpTargetResolved(quint64 lookup, const QHostInfo& info);
  void askForFirmware(quint64 pollGeneration);
  FirmwareArtifactSource& firmwareSource() const;
  const Logger& eventLogger() const override { return logger_; }

  AppSettings* appSettings() const;
  QNetworkAccessManager& network() const;

  Options options_;
  Logger logger_{QStringLiteral("PrinterModel")};
  std::unique_ptr<UdpEndpoint> udp_;
  QPointer<PrinterChannel> channel_;
  quint64 generation_ = 0;      // of the newest attempt
  quint64 openGeneration_ = 0;  // of the newest attempt that got up
  bool pending_ = false;
  std::chrono::nanoseconds pendingSince_{0};
  std::optional<std::chrono::nanoseconds> lastMessageTime_;
  std::chrono::nanoseconds lastKeepalive_{0};
  QString lastBadUdpAddress_;
  // The refused address last logged, so that each one is logged once, not at every check.
  std::optional<QString> loggedRefusedAddress_;
  quint64 udpLookups_ = 0;
  struct UdpTarget {
    enum State { none, resolving, resolved, failed };
    QString address;
    QHostAddress host;
    State state = none;
    quint64 lookup = 0;       // which lookup's answer is awaited
    bool unresolved = false;  // the last lookup of this address failed
  };
  UdpTarget udpTarget_;
  QTimer checkTimer_;
  QTimer keepaliveTimer_;
  QTimer firmwarePollTimer_;
  quint64 pollGeneration_ = 0;
};

}  // namespace kv
