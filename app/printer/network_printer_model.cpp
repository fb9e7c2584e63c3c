#include "printer/network_printer_model.h"

#include "foundation/printer_address.h"

#include "foundation/app_settings.h"
#include "foundation/crash_handlers.h"
#include "foundation/log_store.h"
#include "foundation/version.h"
#include "foundation/service_locator.h"
#include "printer/protocol/codec.h"
#include "printer/protocol/enums.h"
#include "printer/protocol/text_form.h"
#include "printer/link/http_upload.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace kv {

namespace {

template <class T>
T* registered() {
  ServiceLocator& locator = serviceLocator();
  return locator.isRegistered<T>() ? &locator.get<T>() : nullptr;
}

}  // namespace

NetworkPrinterModel::NetworkPrinterModel() : NetworkPrinterModel(Options{}) {}

NetworkPrinterModel::NetworkPrinterModel(Options options, QObject* parent)
    : PrinterModel(parent), options_(std::move(options)) {
  if (!options_.clock) options_.clock = std::make_shared<SteadyClock>();
  if (!options_.hostLookup) options_.hostLookup = systemHostLookup();
  if (!options_.channelFactory) {
    options_.channelFactory = [limits = options_.limits,
                               lookup = options_.hostLookup]() -> std::unique_ptr<PrinterChannel> {
      return std::make_unique<WebSocketPrinterChannel>(limits, lookup);
    };
  }
  if (!options_.udpEndpointFactory) {
    options_.udpEndpointFactory = []() -> std::unique_ptr<UdpEndpoint> {
      return std::make_unique<UdpSocketEndpoint>();
    };
  }
  EventHandling handling;
  handling.clock = options_.clock;
  handling.slowHandlingLimit = options_.timing.slowHandlingLimit;
  setEventHandling(std::move(handling));
  reopenUdp();

  firmwarePollTimer_.setSingleShot(true);
  QObject::connect(&firmwarePollTimer_, &QTimer::timeout, this, [this] { askForFirmware(pollGeneration_); });
  if (options_.startFirmwarePoll) pollFirmwareUpdate();

  // The constructor does not connect: the first link check does.
  QObject::connect(&checkTimer_, &QTimer::timeout, this, &NetworkPrinterModel::checkConnection);
  QObject::connect(&keepaliveTimer_, &QTimer::timeout, this, &NetworkPrinterModel::sendKeepalive);
  if (options_.startTimers) {
    checkTimer_.start(options_.timing.checkInterval);
    keepaliveTimer_.start(options_.timing.keepaliveInterval);
    lastKeepalive_ = options_.clock->now();
  }
}

NetworkPrinterModel::~NetworkPrinterModel() {
  // Channels still closing must not report to a model that is going away.
  const auto channels = findChildren<PrinterChannel*>(QString(), Qt::FindDirectChildrenOnly);
  for (PrinterChannel* channel : channels) channel->disconnect(this);
  qDeleteAll(channels);
}

AppSettings* NetworkPrinterModel::appSettings() const {
  return options_.services.appSettings ? options_.services.appSettings() : registered<AppSettings>();
}

QNetworkAccessManager& NetworkPrinterModel::network() const {
  QNetworkAccessManager* given = options_.services.network ? options_.services.network() : nullptr;
  return storeOrLocated(given);
}

QString NetworkPrinterModel::printerAddress() const {
  const AppSettings* settings = appSettings();
  return settings ? settings->printerAddress().value_or(QString()) : QString();
}

// ---- Link ---------------------------------------------------------------------------------

void NetworkPrinterModel::connect() {
  const AppSettings* settings = appSettings();
  if (settings && !settings->printerAddress()) {
    // A stored address the settings refuse: nothing is sent anywhere until the user gives one
    // they take. Said once per address, not at every link check.
    if (loggedRefusedAddress_ != settings->printerUrl()) {
      loggedRefusedAddress_ = settings->printerUrl();
      logger_.warning(QStringLiteral("Not connecting: the printer address is not a host name or IPv4 address: ") +
                      settings->printerUrl());
    }
    resolveUdpTarget(QString());
    return;
  }
  loggedRefusedAddress_.reset();
  lastMessageTime_.reset();
  const bool reset = opState() != k5::UNINITIALIZED;
  setOpState(k5::UNINITIALIZED);
  // The new generation first: whatever the old channel reports from now on is stale.
  const quint64 generation = ++generation_;
  retireChannel();
  resolveUdpTarget(printerAddress());
  QUrl url;
  url.setScheme(QStringLiteral("ws"));
  url.setHost(printerAddress(), QUrl::StrictMode);
  url.setPort(options_.webSocketPort);
  if (!url.isValid() || url.host().isEmpty()) return;  // a failed open is silent; the next check retries

  std::unique_ptr<PrinterChannel> created;
  try {
    created = options_.channelFactory();
  } catch (...) {
    logger_.severe(QStringLiteral("ws channel error: ") + describeException(std::current_exception()));
    return;
  }
  if (!created) return;
  PrinterChannel* channel = created.release();
  channel->setParent(this);
  channel_ = channel;
  pending_ = true;
  pendingSince_ = options_.clock->now();
  QObject::connect(channel, &PrinterChannel::opened, this, [this, generation] { onOpened(generation); });
  QObject::connect(channel, &PrinterChannel::openFailed, this, [this, generation, channel] {
    onOpenFailed(generation);
    channel->deleteLater();
  });
  QObject::connect(channel, &PrinterChannel::binaryFrame, this,
                   [this, generation](const QByteArray& bytes) { onFrame(generation, bytes); });
  QObject::connect(channel, &PrinterChannel::textFrame, this, [this, generation] { onTextFrame(generation); });
  QObject::connect(channel, &PrinterChannel::streamError, this,
                   [this, generation](const QString& error) { onStreamError(generation, error); });
  QObject::connect(channel, &PrinterChannel::closed, this, [this, generation, channel] {
    onClosed(generation);
    channel->deleteLater();
  });
  channel->open(url);
  // Screens show the reset state while the attempt is pending; an open that already failed,
  // or a reset that changed nothing, notifies nobody.
  if (reset && generation == generation_ && channel_ == channel) notifyGuarded();
}

void NetworkPrinterModel::retireChannel() {
  PrinterChannel* old = channel_.data();
  channel_.clear();
  pending_ = false;
  if (old == nullptr) return;
  try {
    old->close();
  } catch (...) {
    // Closing errors do not matter: the channel is gone either way.
  }
}

void NetworkPrinterModel::onOpened(quint64 generation) {
  if (generation != generation_) return;
  pending_ = false;
  openGeneration_ = generation;
  logger_.info(QStringLiteral("Connected to printer"));
  setConnected(true);
  notifyGuarded();
  // The printer's log stream stays as the logs page's switch shows it.
  const LogStore* logs = registered<LogStore>();
  writeSubscriptions(logs != nullptr && logs->printerLogsEnabled);
}

void NetworkPrinterModel::notifyGuarded() {
  // A listener's failure must not leave the link's slot.
  try {
    notifyListeners();
  } catch (...) {
    logger_.severe(QStringLiteral("A listener of the printer model failed: ") +
                   describeException(std::current_exception()));
  }
}

void NetworkPrinterModel::onOpenFailed(quint64 generation) {
  if (generation != generation_) return;
  pending_ = false;
  channel_.clear();
}

bool NetworkPrinterModel::writeSubscriptions(bool includeLogs) {
  if (!channel_ || !channel_->isOpen()) return false;
  bool allSent = true;
  for (const k5::SubscriptionTopic topic : protocol::enumValues<k5::SubscriptionTopic>()) {
    if (topic == k5::LOGS && !includeLogs) continue;
    k5::DeviceMessage message;
    message.set_subscribe(topic);
    const std::string bytes = protocol::encode(message);
    allSent = channel_->sendBinary(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))) && allSent;
  }
  return allSent;
}

bool NetworkPrinterModel::subscribeAllTopics() {
  if (!channel_ || !channel_->isOpen()) {
    logger_.warning(QStringLiteral("Could not subscribe: no open link to the printer"));
    return false;
  }
  return writeSubscriptions(true);
}

void NetworkPrinterModel::onFrame(quint64 generation, const QByteArray& bytes) {
  if (generation != generation_) return;
  setConnected(true);
  sendKeepaliveIfDue();
  try {
    if (static_cast<quint64>(bytes.size()) > options_.limits.maxIncomingMessageSize) {
      throw std::runtime_error("frame of " + std::to_string(bytes.size()) + " bytes exceeds the limit");
    }
    std::vector<std::string> repaired;
    auto parsed =
        protocol::parseDeviceEvent(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &repaired);
    if (!parsed) throw std::runtime_error(parsed.error());
    for (const std::string& field : repaired) {
      logger_.warning(QStringLiteral("Invalid UTF-8 in ") + QString::fromStdString(field) +
                      QStringLiteral(" replaced by U+FFFD"));
    }
    lastMessageTime_ = options_.clock->now();
    handleDeviceEvent(parsed.value());
  } catch (...) {
    logger_.severe(QStringLiteral("Error ws parsing message: ") + describeException(std::current_exception()));
  }
}

void NetworkPrinterModel::onTextFrame(quint64 generation) {
  if (generation != generation_) return;
  setConnected(true);
  logger_.severe(QStringLiteral("Error ws parsing message: a text frame is no protocol message"));
}

void NetworkPrinterModel::onStreamError(quint64 generation, const QString& error) {
  if (generation != generation_) return;
  logger_.severe(QStringLiteral("ws channel error: ") + error);
}

void NetworkPrinterModel::onClosed(quint64 generation) {
  if (generation == generation_) {
    // Why it closed, on a line of its own: a frame too large (1009), the printer going away.
    if (channel_ && channel_->closeCode() != 0) {
      const QString reason = channel_->closeReason();
      logger_.warning(QStringLiteral("ws channel close code: ") + QString::number(channel_->closeCode()) +
                      (reason.isEmpty() ? QString() : QStringLiteral(", reason: ") + reason));
    }
    channel_.clear();
    pending_ = false;
    runClosedStep();
    return;
  }
  // A superseded channel: its end still means the link is down, but only while the newer
  // attempt is not up and the channel was the one last up.
  if (generation == openGeneration_ && openGeneration_ < generation_ && !(channel_ && channel_->isOpen())) {
    runClosedStep();
  }
}

void NetworkPrinterModel::runClosedStep() {
  logger_.warning(QStringLiteral("ws channel closed. Trying to reconnect..."));
  lastMessageTime_.reset();
  setConnected(false);
  notifyGuarded();
}

void NetworkPrinterModel::checkConnection() {
  try {
    if (pending_) {
      // One attempt at a time. Its time-out falls just after this check, so waiting for it would
      // retry a stalled printer only at every second check: an attempt about as old as its
      // time-out is given up here and the new one starts now.
      const auto age = options_.clock->now() - pendingSince_;
      if (age < stalledAttemptAge()) return;
      connect();
      return;
    }
    if (!lastMessageTime_) {
      connect();
      return;
    }
    // Whole seconds rounded down: 10.9 s keeps the link, 11.0 s replaces it.
    const bool stale = options_.clock->now() - *lastMessageTime_ >= options_.timing.staleLimit;
    if (!stale) return;
    logger_.info(QStringLiteral("Reconnecting to printer"));
    connect();
  } catch (...) {
    logger_.severe(QStringLiteral("Link check failed: ") + describeException(std::current_exception()));
  }
}

std::chrono::nanoseconds NetworkPrinterModel::stalledAttemptAge() const {
  const std::chrono::nanoseconds interval = options_.timing.checkInterval;
  const std::chrono::nanoseconds timeout = options_.limits.connectTimeout;
  // A tenth of the check interval absorbs the timers' drift between the check and the time-out.
  return std::max(timeout - interval / 10, std::chrono::nanoseconds(0));
}

// Frames that arrive faster than they are taken are read in one go, and while they are the
// keep-alive timer cannot fire: the printer would see a silent link. So the frame step sends the
// keep-alive itself once it is due on the link's clock, and the timer's next tick moves to a full
// interval after it.
void NetworkPrinterModel::sendKeepaliveIfDue() {
  if (!keepaliveTimer_.isActive()) return;
  if (options_.clock->now() - lastKeepalive_ < options_.timing.keepaliveInterval) return;
  sendKeepalive();
  keepaliveTimer_.start(options_.timing.keepaliveInterval);
}

void NetworkPrinterModel::closeLinkAtExit() {
  checkTimer_.stop();
  keepaliveTimer_.stop();
  firmwarePollTimer_.stop();
  if (channel_) channel_->closeAtExit();
}

void NetworkPrinterModel::sendKeepalive() {
  lastKeepalive_ = options_.clock->now();
  try {
    k5::DeviceMessage message;
    message.mutable_keepalive();
    sendCommand(message);
  } catch (...) {
    // A keep-alive that cannot be sent is of no interest.
  }
}

bool NetworkPrinterModel::sendCommand(const k5::DeviceMessage& message) {
  const bool keepalive = message.has_keepalive();
  if (!keepalive) {
    logger_.info(QStringLiteral("Sending command: ") + QString::fromStdString(protocol::messageText(message)));
  }
  if (!channel_ || !channel_->isOpen()) {
    if (!keepalive) logger_.warning(QStringLiteral("Command not sent: no open link to the printer"));
    return false;
  }
  const std::string bytes = protocol::encode(message);
  const bool sent = channel_->sendBinary(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!sent && !keepalive) logger_.warning(QStringLiteral("Command not sent: the link did not take it"));
  return sent;
}

// ---- UDP ----------------------------------------------------------------------------------

void NetworkPrinterModel::reopenUdp() {
  try {
    udp_ = options_.udpEndpointFactory();
  } catch (...) {
    udp_.reset();
    logger_.warning(QStringLiteral("Error sending UDP: ") + describeException(std::current_exception()));
  }
}

void NetworkPrinterModel::resolveUdpTarget(const QString& address) {
  const bool wasAvailable = fastChannelAvailable();
  // A name that did not resolve stays unavailable while it is looked up again.
  const bool unresolved = udpTarget_.address == address && udpTarget_.unresolved;
  udpTarget_ = UdpTarget{};
  udpTarget_.address = address;
  udpTarget_.unresolved = unresolved;
  const QHostAddress numeric(address);
  if (!numeric.isNull()) {
    udpTarget_.host = numeric;
    udpTarget_.state = UdpTarget::resolved;
    udpTarget_.unresolved = false;
    lastBadUdpAddress_.clear();
  } else if (address.isEmpty()) {
    udpTarget_.state = UdpTarget::failed;  // no address the settings take: nothing to send to
    udpTarget_.unresolved = true;
  } else {
    udpTarget_.state = UdpTarget::resolving;
    // An answer to an older lookup is stale; the newest one's number is kept.
    const quint64 lookup = ++udpLookups_;
    udpTarget_.lookup = lookup;
    options_.hostLookup(address, this, [this, lookup](const QHostInfo& info) { onUdpTargetResolved(lookup, info); });
  }
  if (wasAvailable != fastChannelAvailable()) notifyListeners();
}

void NetworkPrinterModel::onUdpTargetResolved(quint64 lookup, const QHostInfo& info) {
  if (lookup != udpTarget_.lookup || udpTarget_.state != UdpTarget::resolving) return;
  // The endpoint is bound to the IPv4 any-address.
  const QList<QHostAddress> addresses = info.addresses();
  const auto v4 = std::find_if(addresses.begin(), addresses.end(),
                               [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
  if (info.error() == QHostInfo::NoError && v4 != addresses.end()) {
    udpTarget_.host = *v4;
    udpTarget_.state = UdpTarget::resolved;
    lastBadUdpAddress_.clear();
    if (udpTarget_.unresolved) {
      udpTarget_.unresolved = false;
      notifyListeners();
    }
    return;
  }
  udpTarget_.state = UdpTarget::failed;
  const bool wasAvailable = !udpTarget_.unresolved;
  udpTarget_.unresolved = true;
  // Logged once per address, not at every reconnection.
  if (udpTarget_.address != lastBadUdpAddress_) {
    lastBadUdpAddress_ = udpTarget_.address;
    const QString why = info.error() == QHostInfo::NoError ? QStringLiteral("no IPv4 address") : info.errorString();
    logger_.warning(QStringLiteral("Error sending UDP: the printer address does not resolve: ") + udpTarget_.address +
                    QStringLiteral(" (") + why + QStringLiteral(")"));
  }
  if (wasAvailable) notifyListeners();
}

bool NetworkPrinterModel::sendUdp(const k5::DeviceMessage& message) {
  const QString address = printerAddress();
  // A changed address takes effect at the next send, not only at the next connection.
  if (address != udpTarget_.address || udpTarget_.state == UdpTarget::none) resolveUdpTarget(address);
  // While the name is looked up, or when it names no host, the datagram is dropped; a held
  // slider resends its value at its next tick.
  if (udpTarget_.state != UdpTarget::resolved) return false;
  const std::string bytes = protocol::encode(message);
  const QString error = udp_ ? udp_->sendDatagram(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                                  udpTarget_.host, options_.udpPort)
                             : QStringLiteral("no UDP endpoint");
  if (error.isEmpty()) return true;
  logger_.warning(QStringLiteral("Error sending UDP: ") + error);
  logger_.info(QStringLiteral("Reinitializing UDP"));
  reopenUdp();
  return false;
}

// ---- Firmware poll ------------------------------------------------------------------------

void NetworkPrinterModel::pollFirmwareUpdate() {
  // A new run replaces a waiting one, so that there is never more than one loop.
  firmwarePollTimer_.stop();
  askForFirmware(++pollGeneration_);
}

FirmwareArtifactSource& NetworkPrinterModel::firmwareSource() const {
  static NoFirmwareArtifactSource nothing;
  FirmwareArtifactSource* source =
      options_.services.firmwareArtifacts ? options_.services.firmwareArtifacts() : nullptr;
  if (source == nullptr) source = registered<FirmwareArtifactSource>();
  return source ? *source : nothing;
}

void NetworkPrinterModel::askForFirmware(quint64 pollGeneration) {
  FirmwareArtifactSource& source = firmwareSource();
  const AppSettings* settings = appSettings();
  const QString channel = settings ? settings->releaseChannel() : QStringLiteral("Release");
  QPointer<NetworkPrinterModel> self(this);
  auto done = [self, pollGeneration](ArtifactLookup lookup) {
    if (!self || pollGeneration != self->pollGeneration_) return;
    if (lookup.failure) {
      // The request itself failed: this run's check ends here.
      onAsyncCrash(std::make_exception_ptr(
          std::runtime_error("Firmware update check failed: " + lookup.failure->toStdString())));
      return;
    }
    if (!lookup.artifact) {
      self->firmwarePollTimer_.start(self->options_.timing.firmwarePollInterval);
      return;
    }
    const UpdateArtifact artifact = *lookup.artifact;
    self->logger_.info(QStringLiteral("Got update: ") + artifact.version);
    self->setFirmwareUpdateArtifact(artifact);
    const AppSettings* appSettings = self->appSettings();
    const QString ignored = appSettings ? appSettings->ignoredPrinterUpdateVersion() : QStringLiteral("0.0.0");
    bool offer = true;
    try {
      offer = isNewerVersion(ignored, artifact.version);
    } catch (const std::invalid_argument&) {
      // An unreadable skipped version skips nothing.
      self->logger_.warning(QStringLiteral("Unreadable ignorePrinterUpdateVersion: ") + ignored);
    }
    if (offer) {
      if (self->options_.services.openPrinterUpdateDialog) {
        self->options_.services.openPrinterUpdateDialog(artifact);
      } else {
        self->firmwareSource().offerFirmwareUpdate(artifact);
      }
    }
    self->notifyListeners();
  };
  try {
    source.fetchLatestFirmwareArtifact(channel, done);
  } catch (...) {
    onAsyncCrash(std::current_exception());
  }
}

// ---- HTTP ---------------------------------------------------------------------------------

QUrl NetworkPrinterModel::httpUrl(const QString& encodedPath, const QString& encodedQuery) const {
  return printerHttpUrl(printerAddress(), encodedPath, options_.httpPort, encodedQuery);
}

void NetworkPrinterModel::uploadFile(const QString& path, const QString& endpoint, UploadHandlers handlers) {
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(endpoint, "/"));
  auto* upload = new HttpUpload(httpUrl(encoded), path, options_.uploadStallLimit, std::move(handlers), this);
  upload->start();
}

QWidget* NetworkPrinterModel::printerPreviewImage(const QString& fileId, const PreviewViewOptions& options,
                                                  QWidget* parent) {
  // Without an id there is no preview to ask for ("/preview/" names none): the view fails
  // without a request and shows the fallback or the error icon.
  if (fileId.isEmpty()) return PrinterModel::printerPreviewImage(fileId, options, parent);
  PrinterViews* views = printerViews();
  if (views == nullptr) return new QWidget(parent);
  // The id is one path segment whatever it holds ("/", "?", "#" included).
  const QString path = (options.white ? QStringLiteral("/preview_white/") : QStringLiteral("/preview/")) +
                       QString::fromLatin1(QUrl::toPercentEncoding(fileId));
  return views->networkImage(httpUrl(path), options, &network(), parent);
}

}  // namespace kv
