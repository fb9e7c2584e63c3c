/*
 * Sends datagrams from a socket bound once, in the constructor; a failed bind is kept and returned
 * by each later send, so recovery takes a new endpoint.
 */
#include "printer/link/udp_endpoint.h"

#include <QUdpSocket>

namespace kv {

UdpSocketEndpoint::UdpSocketEndpoint() : socket_(std::make_unique<QUdpSocket>()) {
  if (!socket_->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) bindError_ = socket_->errorString();
}

UdpSocketEndpoint::~UdpSocketEndpoint() = default;

QString UdpSocketEndpoint::sendDatagram(const QByteArray& bytes, const QHostAddress& address, quint16 port) {
  if (!bindError_.isEmpty()) return bindError_;
  const qint64 written = socket_->writeDatagram(bytes, address, port);
  if (written != bytes.size()) {
    const QString error = socket_->errorString();
    // An empty text would mean success, hence the fallback.
    return error.isEmpty() ? QStringLiteral("the datagram was not sent") : error;
  }
  return {};
}

}  // namespace kv
