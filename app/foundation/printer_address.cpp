/*
 * Checks a printer address as text, without any name lookup, and builds HTTP URLs from addresses
 * that pass. The text is split at its dots and every label must be a valid host label; if all of
 * them are digits, the whole must also be an IPv4 address. printerHttpUrl runs the same check
 * first, so its callers need not.
 */
#include "foundation/printer_address.h"

#include <QStringList>

namespace kv {

namespace {

bool isDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

bool isIpv4(const QStringList& parts) {
  if (parts.size() != 4) return false;
  for (const QString& part : parts) {
    // At most three digits also keeps toInt below from overflowing.
    if (!isDigits(part) || part.size() > 3) return false;
    if (part.size() > 1 && part.front() == QLatin1Char('0')) return false;  // reads as octal elsewhere
    if (part.toInt() > 255) return false;
  }
  return true;
}

bool isHostLabel(const QString& label) {
  if (label.isEmpty() || label.size() > 63) return false;
  if (label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-')) return false;
  for (QChar c : label) {
    const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                    (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                    (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<QString> normalizedPrinterAddress(const QString& text) {
  const QString address = text.trimmed();
  if (address.isEmpty() || address.size() > 254) return std::nullopt;
  QString host = address;
  // The dot is dropped for the checks only: "printer.local." is returned with it. A second dot
  // leaves an empty last label, which isHostLabel refuses.
  if (host.endsWith(QLatin1Char('.'))) host.chop(1);
  // 254 characters pass the first test only to leave room for the trailing dot; without one the
  // limit is 253.
  if (host.isEmpty() || host.size() > 253) return std::nullopt;
  const QStringList labels = host.split(QLatin1Char('.'));
  bool allNumeric = true;
  for (const QString& label : labels) {
    if (!isHostLabel(label)) return std::nullopt;
    if (!isDigits(label)) allNumeric = false;
  }
  // Numbers only: it must be a whole IPv4 address, never a partial one that resolvers read
  // their own way ("10.1" or "4294967295").
  if (allNumeric && (host != address || !isIpv4(labels))) return std::nullopt;
  return address;
}

QUrl printerHttpUrl(const QString& address, const QString& encodedPath, quint16 port, const QString& encodedQuery) {
  const auto host = normalizedPrinterAddress(address);
  if (!host) return {};
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(*host, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  if (port != 80) url.setPort(port);
  // The path is already encoded. TolerantMode keeps "%20" as it is, while the default mode would
  // encode its percent sign again.
  url.setPath(encodedPath, QUrl::TolerantMode);
  if (!encodedQuery.isEmpty()) url.setQuery(encodedQuery, QUrl::TolerantMode);
  return url.isValid() ? url : QUrl();
}

}  // namespace kv
