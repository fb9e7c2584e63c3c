/*
 * Runs one WebSocket connection through idle, opening, open, closing and done, never backwards.
 * Socket signals are judged by state_, so one that comes late or twice is dropped. One timer,
 * deadline_, limits first the opening and then the closing. An attempt that never got up ends in
 * failOpen(), one that did in finish(); both set done before they emit, which keeps the outcome
 * single.
 */
#include "printer/link/printer_channel.h"

#include <QHostAddress>
#include <QWebSocket>

namespace kv {

WebSocketPrinterChannel::WebSocketPrinterChannel(WebSocketLimits limits, HostLookup lookup, QObject* parent)
    : PrinterChannel(parent),
      limits_(limits),
      lookup_(lookup ? std::move(lookup) : systemHostLookup()),
      socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
  socket_->setMaxAllowedIncomingFrameSize(limits_.maxIncomingFrameSize);
  socket_->setMaxAllowedIncomingMessageSize(limits_.maxIncomingMessageSize);
  deadline_.setSingleShot(true);
  QObject::connect(&deadline_, &QTimer::timeout, this, [this] {
    if (state_ == State::opening) {
      failOpen(QStringLiteral("connection timed out"));
    } else if (state_ == State::closing) {
      // The printer does not answer the close: drop the connection.
      socket_->abort();
      // abort() may emit disconnected at once, and onDisconnected() has then finished the channel
      // already; the second look at the state keeps closed() from being emitted twice.
      if (state_ == State::closing) finish();
    }
  });
  QObject::connect(socket_, &QWebSocket::connected, this, &WebSocketPrinterChannel::onConnected);
  QObject::connect(socket_, &QWebSocket::disconnected, this, &WebSocketPrinterChannel::onDisconnected);
  QObject::connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { onError(); });
  QObject::connect(socket_, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
    if (state_ == State::open) emit binaryFrame(bytes);
  });
  QObject::connect(socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
    if (state_ == State::open) emit textFrame(text);
  });
}

WebSocketPrinterChannel::~WebSocketPrinterChannel() {
  // No signal of a channel being destroyed reaches anybody.
  socket_->disconnect(this);
  state_ = State::done;
  // What the socket still holds (the last command before the window closed) leaves before the
  // connection is dropped; no turn of the event loop may come in between.
  socket_->flush();
  socket_->abort();
}

void WebSocketPrinterChannel::open(const QUrl& url) {
  if (state_ != State::idle) return;
  state_ = State::opening;
  if (!url.isValid() || url.host().isEmpty()) {
    // Reported on the next turn, like every other failed open.
    QTimer::singleShot(0, this, [this] { failOpen(QStringLiteral("invalid printer address")); });
    return;
  }
  // The limit covers the name lookup too: of the default 5000 ms, a lookup of 2000 ms leaves 3000
  // ms for connection and handshake.
  deadline_.start(limits_.connectTimeout);
  if (!QHostAddress(url.host()).isNull()) {
    socket_->open(url);
    return;
  }
  lookup_(url.host(), this, [this, url](const QHostInfo& info) {
    // The answer can come after the deadline or a close() has ended the attempt; the socket must
    // not be opened for a channel already reported as failed.
    if (state_ != State::opening) return;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
      failOpen(QStringLiteral("the printer address does not resolve: ") + url.host());
      return;
    }
    socket_->open(url);
  });
}

bool WebSocketPrinterChannel::sendBinary(const QByteArray& bytes) {
  if (state_ != State::open) return false;
  return socket_->sendBinaryMessage(bytes) == bytes.size();
}

void WebSocketPrinterChannel::close() {
  switch (state_) {
    case State::idle:
    case State::opening:
      failOpen(QStringLiteral("closed before it was open"));
      return;
    case State::open:
      // From here on arriving frames are dropped and sendBinary() refuses, though the socket may
      // stay connected until closeGrace runs out.
      state_ = State::closing;
      deadline_.start(limits_.closeGrace);
      socket_->close(QWebSocketProtocol::CloseCodeGoingAway, QString());
      return;
    case State::closing:
    case State::done:
      return;
  }
}

void WebSocketPrinterChannel::closeAtExit() {
  if (state_ != State::open && state_ != State::closing) return;
  socket_->flush();
  // A channel already closing has handed over its close frame and needs only the flushes.
  if (state_ == State::open) {
    state_ = State::closing;
    socket_->close(QWebSocketProtocol::CloseCodeGoingAway, QString());
  }
  socket_->flush();
}

int WebSocketPrinterChannel::closeCode() const { return int(socket_->closeCode()); }

QString WebSocketPrinterChannel::closeReason() const { return socket_->closeReason(); }

void WebSocketPrinterChannel::onConnected() {
  if (state_ != State::opening) return;
  deadline_.stop();
  // Set before the signal, so that a slot of opened() can already send.
  state_ = State::open;
  emit opened();
}

void WebSocketPrinterChannel::onDisconnected() {
  if (state_ == State::opening) {
    failOpen(socket_->errorString());
  } else if (state_ == State::open || state_ == State::closing) {
    finish();
  }
}

void WebSocketPrinterChannel::onError() {
  if (state_ == State::opening) {
    failOpen(socket_->errorString());
  } else if (state_ == State::open) {
    // The error alone does not end an open channel; the socket's disconnect does.
    emit streamError(socket_->errorString());
  }
}

void WebSocketPrinterChannel::failOpen(const QString& error) {
  if (state_ != State::opening && state_ != State::idle) return;
  deadline_.stop();
  // Set before abort(), whose disconnect would otherwise reach onDisconnected() and fail the open
  // a second time.
  state_ = State::done;
  socket_->abort();
  emit openFailed(error);
}

void WebSocketPrinterChannel::finish() {
  deadline_.stop();
  state_ = State::done;
  emit closed();
}

}  // namespace kv
