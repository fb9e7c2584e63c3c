/*
 * Fetches one URL asynchronously while capping the body, and decodes such a body strictly. The
 * readyRead and finished handlers share a ServiceAnswer, which moves to the callback once the
 * reply ends.
 */
#include "settings/cloud/service_request.h"

#include "foundation/reply_reading.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

#include <memory>

namespace kv {

void getFromService(QNetworkAccessManager& network, const QUrl& url, qint64 maxBodyBytes, QObject* owner,
                    std::function<void(ServiceAnswer)> done) {
  QNetworkRequest request(url);
  request.setTransferTimeout(30000);
  QNetworkReply* reply = network.get(request);
  boundReadBuffer(*reply);
  // Tells a destroyed owner apart from a null one: a null owner still gets its answer.
  QPointer<QObject> guard(owner);
  auto answer = std::make_shared<ServiceAnswer>();
  if (owner != nullptr) QObject::connect(owner, &QObject::destroyed, reply, [reply] { reply->abort(); });
  // The body is capped as it arrives and once more at the end: what came after the last
  // readyRead counts too.
  auto take = [reply, answer, maxBodyBytes] {
    if (answer->oversized) return;
    if (!readWithin(*reply, answer->body, maxBodyBytes)) {
      answer->oversized = true;
      answer->body.truncate(maxBodyBytes);
      // Aborting emits finished, so the capped answer is delivered from there; the oversized flag
      // keeps take from reading again.
      reply->abort();
    }
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, answer, guard, owner, take, done = std::move(done)] {
    reply->deleteLater();
    if (owner != nullptr && !guard) return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
      answer->status = status.toInt();
      take();
      answer->contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    } else {
      answer->error = reply->errorString();
    }
    done(std::move(*answer));
  });
}

std::optional<QString> decodeServiceText(const QByteArray& body, const QByteArray& contentType) {
  QByteArray charset = "UTF-8";
  for (const QByteArray& parameter : contentType.split(';')) {
    const QByteArray trimmed = parameter.trimmed();
    if (trimmed.toLower().startsWith("charset=")) {
      charset = trimmed.mid(8).trimmed();
      // A quoted name loses its quotes: "utf-8" has seven characters and mid(1, 5) leaves utf-8.
      // The size check keeps a lone quote from counting as both ends.
      if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
        charset = charset.mid(1, charset.size() - 2);
    }
  }
  // Stateless makes a sequence cut off at the end of the body an error.
  QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
  if (!decoder.isValid()) return std::nullopt;
  // The decoding runs on conversion to QString, so hasError means something only after this line.
  QString text = decoder.decode(body);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace kv
