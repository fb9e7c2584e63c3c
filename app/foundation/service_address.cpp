/*
 * Decides by scheme and host which service URLs are accepted, without resolving names. The base
 * address must pass the link check and also carry no query or fragment.
 */
#include "foundation/service_address.h"

#include <QHostAddress>

namespace kv {

bool isAllowedServiceLink(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  // A literal address only: a name could resolve anywhere.
  QHostAddress host;
  return host.setAddress(url.host()) && host.isLoopback();
}

std::optional<QUrl> artifactServiceAddress(const QString& text) {
  QString trimmed = text.trimmed();
  while (trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!isAllowedServiceLink(url) || url.hasQuery() || url.hasFragment()) return std::nullopt;
  return url;
}

}  // namespace kv
