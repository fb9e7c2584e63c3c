#pragma once
// The printer's address as the settings keep it: a host name or an IPv4 address, without
// scheme, port or path, because it is placed into "ws://<address>:9002" and HTTP URLs.
#include <QString>
#include <QUrl>

#include <optional>

namespace kv {

inline constexpr const char* kDefaultPrinterAddress = "10.23.42.1";

// The trimmed address when it is an IPv4 address in dotted decimal (four numbers 0..255, no
// leading zeros) or a host name (labels of letters, digits and inner hyphens, 1..63 characters,
// at most 253 in all, one trailing dot allowed, not all labels numeric); none otherwise.
std::optional<QString> normalizedPrinterAddress(const QString& text);

// "http://" + the address (on `port` unless 80) + `encodedPath` (already percent-encoded) +
// "?" + `encodedQuery` when given. Invalid when the address is not one that
// normalizedPrinterAddress takes, so nothing is ever opened at a host made of other text.
QUrl printerHttpUrl(const QString& address, const QString& encodedPath, quint16 port = 80,
                    const QString& encodedQuery = {});

}  // namespace kv
