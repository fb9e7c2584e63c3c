#pragma once
// A stand-in for the printer on a loopback address: a WebSocket server (port 9002 unless told
// otherwise) and a UDP listener (port 9003 unless told otherwise). The simulated printer runs
// behind them: it answers subscriptions with its state and changes that state on commands, as the
// in-process simulated printer does; datagrams reach it too, and their answers go out over the
// WebSocket. Keep-alives are always answered. The fake records every command and datagram it
// receives, and has switches for the faults a real link shows.
#include "printer/proto/k5.pb.h"
#include "printer/simulation/core/simulated_peer.h"
#include "printer/simulation/qt_scheduler.h"
#include "fake_http.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUdpSocket>
#include <QWebSocket>
#include <QTemporaryDir>
#include <QWebSocketServer>

#include <memory>
#include <optional>

namespace kvfake {

class FakePrinter : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QHostAddress address;          // must be a loopback address (127.0.0.N)
    quint16 webSocketPort = 9002;  // 0: a port the system chooses
    quint16 udpPort = 9003;
    // The HTTP side (uploads, previews); 0: a port the system chooses.
    quint16 httpPort = 0;
    // Where uploaded files are kept (and found again at the next start); empty: a temporary folder.
    QString filesDirectory{};
    // The simulated printer's time; null: the fake's own event loop. Tests give a ManualScheduler
    // that outlives the fake.
    kv::sim::Scheduler* scheduler = nullptr;
    // As a real printer does, report INIT_REF_DONE (the vertical axis referenced) this long after
    // an initialization starts, while the simulation still initializes; none: INIT goes to IDLE.
    std::optional<kv::sim::Milliseconds> referencedAfter{};
  };

  struct Command {
    k5::DeviceMessage message;
    qint64 atMs = 0;     // since the fake started, monotonic
    int connection = 0;  // 1 for the first accepted WebSocket, and so on
  };
  // A WebSocket that went away: the close code its peer sent (1005, no code, when it sent no close
  // frame) and how many commands had arrived by then.
  struct Closing {
    int connection = 0;
    int closeCode = 0;
    qsizetype commandsBefore = 0;
  };
  struct Datagram {
    QByteArray bytes;
    std::optional<k5::DeviceMessage> message;  // none when the bytes are no DeviceMessage
    qint64 atMs = 0;
  };

  explicit FakePrinter(Options options, QObject* parent = nullptr);
  ~FakePrinter() override;

  // Binds both ports; false with `error` set when the address is not loopback or a port is taken.
  bool start(QString* error = nullptr);
  QHostAddress address() const { return options_.address; }
  quint16 webSocketPort() const { return webSocketPort_; }
  quint16 udpPort() const { return udp_.localPort(); }
  quint16 httpPort() const { return http_->port(); }
  FakeHttp& http() { return *http_; }
  const FakeHttp& http() const { return *http_; }
  QString filesDirectory() const { return QString::fromStdString(folder_->directory().string()); }

  // The device information the fake reports (the simulation's own is replaced by it), so that a
  // test chooses the printer id and firmware version.
  k5::DeviceInformation deviceInformation;
  void setFirmwareVersion(const QString& version);

  // The simulated printer behind the link: its state is what the fake reports, and a test sets
  // up a scenario with simulation().setState(...).
  kv::sim::SimulatedPrinter& simulation() { return peer_->printer(); }
  const kv::sim::SimulatedPrinter& simulation() const { return peer_->printer(); }
  const kv::sim::SimulatedPeer& peer() const { return *peer_; }

  // Sends to every open connection (unless silent or frozen).
  void sendEvent(const k5::DeviceEvent& event);
  // Puts the simulated print job into `state` and sends its print update.
  void sendPrintUpdate(k5::printjob::PrintjobState state);
  void sendGarbage();
  // Sends the bytes as one binary frame, as they are: for frames no encoder would write.
  void sendRaw(const QByteArray& frame);
  void sendText(const QString& text);
  void sendOversized(qsizetype bytes);
  // Closes every connection from the printer's side.
  void closeConnections();

  // Fault switches.
  void setRefuseConnections(bool refuse);  // stop listening: connections are refused
  void setStallHandshake(bool stall);      // accept TCP but never answer the handshake
  void setSilent(bool silent);             // send nothing, still read and record
  void setFrozen(bool frozen);             // read nothing, send nothing, answer no close
  bool silent() const { return silent_; }
  bool frozen() const { return frozen_; }

  const QList<Command>& commands() const { return commands_; }
  const QList<Datagram>& datagrams() const { return datagrams_; }
  const QList<Closing>& closings() const { return closings_; }
  QList<Command> commandsOf(k5::DeviceMessage::CommandCase kind) const;
  void clearRecords();
  // Connections whose handshake completed, and those accepted at TCP level.
  int webSocketConnections() const { return webSocketConnections_; }
  int tcpConnections() const { return tcpConnections_; }
  int openConnections() const;
  qint64 elapsedMs() const { return clock_.elapsed(); }

 signals:
  void commandReceived();
  void datagramReceived();
  void connectionOpened();
  void connectionClosed();

 private:
  void onTcpConnection();
  void onWebSocket();
  void onBinary(QWebSocket* socket, int connection, const QByteArray& bytes);
  void answer(QWebSocket* socket, const k5::DeviceMessage& message);
  void sendTo(QWebSocket* socket, const k5::DeviceEvent& event);
  // The simulation's event as the fake sends it (its own device information).
  k5::DeviceEvent dressed(const k5::DeviceEvent& event) const;
  void onDatagrams();
  bool listen(QString* error);
  kv::sim::Scheduler& scheduler();
  // The referenced step of an initialization that has just started.
  void scheduleReferenced();

  Options options_;
  QTcpServer tcp_;
  QWebSocketServer webSockets_;
  QUdpSocket udp_;
  quint16 webSocketPort_ = 0;
  QList<QPointer<QWebSocket>> sockets_;
  QList<Closing> closings_;
  QList<QPointer<QTcpSocket>> tcpSockets_;
  QList<Command> commands_;
  QList<Datagram> datagrams_;
  QElapsedTimer clock_;
  int webSocketConnections_ = 0;
  int tcpConnections_ = 0;
  bool refuse_ = false;
  bool stall_ = false;
  bool silent_ = false;
  bool frozen_ = false;
  // Declared before the peer: the peer cancels its pending tasks on this scheduler when it ends.
  kv::QtScheduler scheduler_;
  std::unique_ptr<kv::sim::SimulatedPeer> peer_;
  std::optional<kv::sim::Scheduler::TaskId> referenced_;
  std::optional<QTemporaryDir> temporaryFiles_;
  std::unique_ptr<kv::sim::UploadFolder> folder_;
  std::unique_ptr<FakeHttp> http_;
};

}  // namespace kvfake
