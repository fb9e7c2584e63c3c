#pragma once
// The local UDP endpoint from which datagrams go to the printer.
#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>

class QUdpSocket;

namespace kv {

class UdpEndpoint {
 public:
  virtual ~UdpEndpoint() = default;
  // Hands one datagram to the socket; returns an empty text on success, else the error.
  virtual QString sendDatagram(const QByteArray& bytes, const QHostAddress& address, quint16 port) = 0;
};

using UdpEndpointFactory = std::function<std::unique_ptr<UdpEndpoint>()>;

// Bound to the IPv4 any-address on a port the system chooses.
class UdpSocketEndpoint : public UdpEndpoint {
 public:
  UdpSocketEndpoint();
  ~UdpSocketEndpoint() override;
  QString sendDatagram(const QByteArray& bytes, const QHostAddress& address, quint16 port) override;

 private:
  std::unique_ptr<QUdpSocket> socket_;
  QString bindError_;
};

}  // namespace kv
