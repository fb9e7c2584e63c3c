#pragma once
// The maker's cloud service address and the links it hands out. Only https is accepted, or
// plain http to a literal loopback address (a local test service); anything else is refused so
// that no artifact or owner data travels in clear or to an unchecked peer.
#include <QString>
#include <QUrl>

#include <optional>

namespace kv {

// The base address without a trailing "/"; none for an empty or refused text.
std::optional<QUrl> artifactServiceAddress(const QString& text);

// A download link that may be fetched or opened: https, or http to a literal loopback address.
bool isAllowedServiceLink(const QUrl& url);

}  // namespace kv
