#pragma once
// One connection attempt to the printer's WebSocket. A channel is opened once; it reports exactly
// one of openFailed() (never got up) or, after opened(), closed() (went down), and nothing after.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

#include "printer/link/host_lookup.h"

class QWebSocket;

namespace kv {

class PrinterChannel : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~PrinterChannel() override = default;

  virtual void open(const QUrl& url) = 0;
  // True while opened and not yet closed.
  virtual bool isOpen() const = 0;
  // Writes one binary frame; false when the channel is not open.
  virtual bool sendBinary(const QByteArray& bytes) = 0;
  // Starts closing with the code 1001 (going away) and no reason; closed() follows.
  virtual void close() = 0;
  // The application ends: what is still to be written and the close frame go to the system at
  // once, since no turn of the event loop follows to write them.
  virtual void closeAtExit() {}
  // Once closed: the close code of either side (0 when none is known) and its reason.
  virtual int closeCode() const { return 0; }
  virtual QString closeReason() const { return {}; }

 signals:
  void opened();
  void openFailed(const QString& error);
  void binaryFrame(const QByteArray& bytes);
  void textFrame(const QString& text);
  void streamError(const QString& error);
  void closed();
};

using PrinterChannelFactory = std::function<std::unique_ptr<PrinterChannel>()>;

struct WebSocketLimits {
  // Time allowed to establish the connection, handshake included.
  std::chrono::milliseconds connectTimeout{5000};
  // Time a closing channel waits for the printer's answer before it drops the connection.
  std::chrono::milliseconds closeGrace{1000};
  quint64 maxIncomingFrameSize = 8u * 1024u * 1024u;
  quint64 maxIncomingMessageSize = 8u * 1024u * 1024u;
};

class WebSocketPrinterChannel : public PrinterChannel {
  Q_OBJECT
 public:
  // A host name is looked up through `lookup` first (empty: the system's resolver); a name that
  // does not resolve fails the open without the socket ever asking for it again.
  explicit WebSocketPrinterChannel(WebSocketLimits limits, HostLookup lookup = {}, QObject* parent = nullptr);
  ~WebSocketPrinterChannel() override;

  void open(const QUrl& url) override;
  bool isOpen() const override { return state_ == State::open; }
  bool sendBinary(const QByteArray& bytes) override;
  void close() override;
  void closeAtExit() override;
  int closeCode() const override;
  QString closeReason() const override;

 private:
  enum class State { idle, opening, open, closing, done };
  void onConnected();
  void onDisconnected();
  void onError();
  void failOpen(const QString& error);
  void finish();

  WebSocketLimits limits_;
  HostLookup lookup_;
  QWebSocket* socket_ = nullptr;
  QTimer deadline_;
  State state_ = State::idle;
};

}  // namespace kv
