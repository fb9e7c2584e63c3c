#pragma once
// One GET to the maker's cloud service with a capped body. The answer comes once, on the
// event loop, unless the owner went away first (then the request is aborted and nothing is
// called). A request that got no HTTP answer at all (refused, unresolved, TLS failure) has
// status 0 and an error text.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace kv {

struct ServiceAnswer {
  int status = 0;  // 0: no HTTP answer
  QByteArray body;
  QByteArray contentType;
  bool oversized = false;  // the body passed the cap and was cut off
  QString error;           // set when status is 0
};

void getFromService(QNetworkAccessManager& network, const QUrl& url, qint64 maxBodyBytes, QObject* owner,
                    std::function<void(ServiceAnswer)> done);

// The body as text by the charset its content type names, UTF-8 when it names none; none for
// an unknown charset or bytes that are not text in it.
std::optional<QString> decodeServiceText(const QByteArray& body, const QByteArray& contentType);

}  // namespace kv
