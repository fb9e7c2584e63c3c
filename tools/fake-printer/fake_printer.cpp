/*
 * Accepts TCP connections itself and hands those that are not stalled to a WebSocket server that
 * never listens on its own, which lets the fault switches act below the WebSocket. Binary messages
 * and datagrams are recorded first, then given to one simulated peer shared by all connections. A
 * command's immediate answers return to its sender; events the simulation raises later, and
 * answers to datagrams, go to all open connections. start() must succeed before a client can
 * connect, and the work is driven by Qt signals, so an event loop has to run.
 */
#include "fake_printer.h"

#include "printer/protocol/codec.h"

#include <QNetworkDatagram>

namespace kvfake {

namespace {

QByteArray bytesOf(const google::protobuf::Message& message) {
  const std::string encoded = kv::protocol::encode(message);
  return QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size()));
}

}  // namespace

FakePrinter::FakePrinter(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      webSockets_(QStringLiteral("fake-printer"), QWebSocketServer::NonSecureMode) {
  // Recorded times count from construction, not from start().
  clock_.start();
  deviceInformation.set_printerid("fake-0001");
  deviceInformation.set_firmwareversion("2.1.21");
  deviceInformation.set_hardwareversion("fake");
  deviceInformation.set_systemversion("fake");
  // Events of delays and ticks (the connect sequence, a running job) go to every connection.
  kv::sim::SimulatedPeer::Options peerOptions;
  peerOptions.answerKeepalive = false;  // the fake answers every keep-alive itself
  peer_ = std::make_unique<kv::sim::SimulatedPeer>(
      options_.scheduler ? *options_.scheduler : static_cast<kv::sim::Scheduler&>(scheduler_),
      [this](const k5::DeviceEvent& event) { sendEvent(dressed(event)); }, peerOptions);
  QString files = options_.filesDirectory;
  if (files.isEmpty()) {
    temporaryFiles_.emplace();
    files = temporaryFiles_->path();
  }
  folder_ = std::make_unique<kv::sim::UploadFolder>(files.toStdString());
  // An upload joins the simulation's upload files, and the printer reports its file system.
  http_ = std::make_unique<FakeHttp>(
      *folder_, [this](const k5::filesystem::FileInfo& info) { simulation().addUploadedFiles({info}); });
  QObject::connect(&tcp_, &QTcpServer::newConnection, this, &FakePrinter::onTcpConnection);
  QObject::connect(&webSockets_, &QWebSocketServer::newConnection, this, &FakePrinter::onWebSocket);
  QObject::connect(&udp_, &QUdpSocket::readyRead, this, &FakePrinter::onDatagrams);
}

FakePrinter::~FakePrinter() {
  // The task captures this fake, and a scheduler given in the options can outlive it.
  if (referenced_) scheduler().cancel(*referenced_);
  // The HTTP side goes before the peer, because its upload callback reaches the simulation through
  // peer_.
  http_.reset();
  // The peer's later events must not reach sockets that are going away.
  peer_.reset();
  for (const auto& socket : sockets_) {
    if (socket) socket->abort();
  }
  for (const auto& socket : tcpSockets_) {
    if (socket) socket->abort();
  }
}

// Binds TCP, UDP and HTTP in that order; a failure closes what was bound before it, so a failed
// start leaves no port taken.
bool FakePrinter::start(QString* error) {
  if (!options_.address.isLoopback()) {
    if (error) *error = QStringLiteral("the fake printer binds loopback addresses only (127.0.0.N)");
    return false;
  }
  if (!listen(error)) return false;
  // With port 0 the real number is known only now. Keeping it lets listen() return to the same
  // port after a refusal: if the system chose 50123, clients find the fake at 50123 again.
  webSocketPort_ = tcp_.serverPort();
  if (!udp_.bind(options_.address, options_.udpPort)) {
    if (error) *error = QStringLiteral("UDP: ") + udp_.errorString();
    tcp_.close();
    return false;
  }
  if (!http_->listen(options_.address, options_.httpPort, error)) {
    tcp_.close();
    udp_.close();
    return false;
  }
  // The files of an earlier run are listed again.
  simulation().addUploadedFiles(folder_->list(), false);
  return true;
}

bool FakePrinter::listen(QString* error) {
  const quint16 port = webSocketPort_ != 0 ? webSocketPort_ : options_.webSocketPort;
  if (!tcp_.listen(options_.address, port)) {
    if (error) *error = QStringLiteral("WebSocket: ") + tcp_.errorString();
    return false;
  }
  return true;
}

void FakePrinter::setFirmwareVersion(const QString& version) {
  deviceInformation.set_firmwareversion(version.toStdString());
}

void FakePrinter::onTcpConnection() {
  while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
    ++tcpConnections_;
    tcpSockets_.append(socket);
    // Looked at only on acceptance: connections already handed over keep working when stalling is
    // switched on.
    if (stall_) {
      // Takes the request and never answers it.
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      continue;
    }
    // Blocked before the handover, so the WebSocket server is not told of the handshake bytes of a
    // frozen connection.
    if (frozen_) socket->blockSignals(true);
    webSockets_.handleConnection(socket);
  }
}

void FakePrinter::onWebSocket() {
  while (QWebSocket* socket = webSockets_.nextPendingConnection()) {
    const int connection = ++webSocketConnections_;
    // A new link subscribes anew; the simulated printer keeps its state.
    peer_->resetSubscriptions();
    // QWebSocketServer leaves ownership to the caller; as a child, the socket is deleted with the
    // fake if it has not gone before.
    socket->setParent(this);
    sockets_.append(socket);
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, socket, connection](const QByteArray& bytes) { onBinary(socket, connection, bytes); });
    // A close frame sets the code; a connection that just ends leaves the initial one.
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket, connection] {
      // The count is also an index: with 3 commands recorded, commands_[3] is the first to arrive
      // after this close, as long as clearRecords() is not called in between.
      closings_.append(Closing{connection, int(socket->closeCode()), commands_.size()});
      // Taken off the list before connectionClosed, so its slots see only the remaining
      // connections. Deletion waits for the event loop, since the socket is still emitting.
      sockets_.removeAll(socket);
      socket->deleteLater();
      emit connectionClosed();
    });
    emit connectionOpened();
  }
}

void FakePrinter::onBinary(QWebSocket* socket, int connection, const QByteArray& bytes) {
  if (frozen_) return;
  k5::DeviceMessage message;
  // Bytes that do not parse are dropped without a record, unlike datagrams, which are kept either
  // way.
  if (!message.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size()))) return;
  // Stored before the signal, so slots find the command at the end of commands_, and both happen
  // before the answer goes out.
  commands_.append(Command{message, clock_.elapsed(), connection});
  emit commandReceived();
  answer(socket, message);
}

void FakePrinter::answer(QWebSocket* socket, const k5::DeviceMessage& message) {
  // Keep-alives do not reach the peer. The silent switch still holds this answer back, in
  // sendTo().
  if (message.has_keepalive()) {
    k5::DeviceEvent event;
    event.mutable_keepalive();
    sendTo(socket, event);
    return;
  }
  for (const auto& event : peer_->receive(message)) sendTo(socket, dressed(event));
  // Has to follow receive(): that is where the simulation can enter INIT, which
  // scheduleReferenced() checks for.
  if (message.has_initializedevice()) scheduleReferenced();
}

kv::sim::Scheduler& FakePrinter::scheduler() {
  return options_.scheduler ? *options_.scheduler : static_cast<kv::sim::Scheduler&>(scheduler_);
}

void FakePrinter::scheduleReferenced() {
  if (!options_.referencedAfter || simulation().state().opState != k5::INIT) return;
  // A repeated initialization restarts the wait: with a delay of 500 ms and starts at 0 and 300
  // ms, the step runs once, at 800 ms.
  if (referenced_) scheduler().cancel(*referenced_);
  referenced_ = scheduler().schedule(*options_.referencedAfter, [this] {
    // This task has run, so its id must no longer be cancelled by a later call or the destructor.
    referenced_.reset();
    // Only while that initialization still runs; its end (IDLE) comes from the simulation.
    if (simulation().state().opState != k5::INIT) return;
    kv::sim::PrinterState state = simulation().state();
    // The operating state is held twice, in the simulation's own field and in the message sent to
    // clients; both change together.
    state.opState = k5::INIT_REF_DONE;
    state.deviceState.set_opstate(k5::INIT_REF_DONE);
    simulation().setState(state);
    if (!peer_->subscribed(k5::DEVICE_STATE)) return;
    k5::DeviceEvent event;
    *event.mutable_devicestate() = state.deviceState;
    sendEvent(event);
  });
}

k5::DeviceEvent FakePrinter::dressed(const k5::DeviceEvent& event) const {
  if (!event.has_deviceinfo()) return event;
  k5::DeviceEvent out = event;
  *out.mutable_deviceinfo() = deviceInformation;
  return out;
}

void FakePrinter::sendTo(QWebSocket* socket, const k5::DeviceEvent& event) {
  if (silent_ || frozen_ || socket == nullptr) return;
  socket->sendBinaryMessage(bytesOf(event));
}

void FakePrinter::sendEvent(const k5::DeviceEvent& event) {
  for (const auto& socket : sockets_) sendTo(socket, event);
}

void FakePrinter::sendPrintUpdate(k5::printjob::PrintjobState state) {
  kv::sim::PrinterState next = simulation().state();
  next.printUpdate.set_printstate(state);
  simulation().setState(next);
  k5::DeviceEvent event;
  *event.mutable_printupdate() = next.printUpdate;
  sendEvent(event);
}

void FakePrinter::sendGarbage() {
  // A field with tag 0 is malformed in every message.
  const QByteArray garbage("\x00\x01\xff\xff\xff", 5);
  for (const auto& socket : sockets_) {
    if (socket && !silent_ && !frozen_) socket->sendBinaryMessage(garbage);
  }
}

void FakePrinter::sendRaw(const QByteArray& frame) {
  for (const auto& socket : sockets_) {
    if (socket && !silent_ && !frozen_) socket->sendBinaryMessage(frame);
  }
}

void FakePrinter::sendText(const QString& text) {
  for (const auto& socket : sockets_) {
    if (socket && !silent_ && !frozen_) socket->sendTextMessage(text);
  }
}

void FakePrinter::sendOversized(qsizetype bytes) {
  const QByteArray big(bytes, '\x01');
  for (const auto& socket : sockets_) {
    if (socket && !silent_ && !frozen_) socket->sendBinaryMessage(big);
  }
}

void FakePrinter::closeConnections() {
  for (const auto& socket : sockets_) {
    if (socket) socket->close(QWebSocketProtocol::CloseCodeNormal);
  }
}

void FakePrinter::setRefuseConnections(bool refuse) {
  // Without this, a repeated off would call listen() on a server that is already listening.
  if (refuse == refuse_) return;
  refuse_ = refuse;
  if (refuse) {
    tcp_.close();
  } else {
    listen(nullptr);
  }
}

void FakePrinter::setStallHandshake(bool stall) { stall_ = stall; }

void FakePrinter::setSilent(bool silent) { silent_ = silent; }

void FakePrinter::setFrozen(bool frozen) {
  frozen_ = frozen;
  // Blocking the TCP sockets beneath the WebSockets stops the protocol's own replies too, such as
  // those to pings and close frames.
  for (const auto& socket : tcpSockets_) {
    if (socket) socket->blockSignals(frozen);
  }
}

QList<FakePrinter::Command> FakePrinter::commandsOf(k5::DeviceMessage::CommandCase kind) const {
  QList<Command> found;
  for (const Command& command : commands_) {
    if (command.message.command_case() == kind) found.append(command);
  }
  return found;
}

// The connection counters stay, so numbers are not reused after a clear.
void FakePrinter::clearRecords() {
  commands_.clear();
  datagrams_.clear();
  closings_.clear();
}

int FakePrinter::openConnections() const {
  int open = 0;
  for (const auto& socket : sockets_) {
    if (socket && socket->state() == QAbstractSocket::ConnectedState) ++open;
  }
  return open;
}

void FakePrinter::onDatagrams() {
  // Drains the queue, because one readyRead can stand for several datagrams.
  while (udp_.hasPendingDatagrams()) {
    const QNetworkDatagram datagram = udp_.receiveDatagram();
    Datagram record{datagram.data(), std::nullopt, clock_.elapsed()};
    k5::DeviceMessage message;
    if (message.ParseFromArray(record.bytes.constData(), static_cast<int>(record.bytes.size())))
      record.message = message;
    datagrams_.append(record);
    emit datagramReceived();
    // Continuous manual control: the answers go out over the WebSocket. A frozen printer reads
    // nothing, so its simulation takes no datagram either.
    if (record.message && !frozen_) {
      // A datagram belongs to no WebSocket, so its answers go to all open ones.
      for (const auto& event : peer_->receive(*record.message)) sendEvent(dressed(event));
    }
  }
}

}  // namespace kvfake
