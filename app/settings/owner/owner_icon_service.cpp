/*
 * Asks the cloud service for the icon of the stored owner and writes a usable answer back into the
 * settings. request builds the address with ownerIconUrl; the answer is handled later in a lambda,
 * which first checks that the settings still exist and still hold the same owner id. isBase64Image
 * decides whether a body is accepted, by really decoding it.
 */
#include "settings/owner/owner_icon_service.h"

#include "foundation/app_settings.h"
#include "foundation/crash_handlers.h"
#include "foundation/log.h"
#include "settings/cloud/service_request.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPointer>

#include <stdexcept>

namespace kv {

bool isBase64Image(const QString& text) {
  const auto decoded =
      QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // Empty text decodes without an error to no bytes, so it needs its own refusal.
  if (!decoded || decoded.decoded.isEmpty()) return false;
  QBuffer buffer;
  buffer.setData(decoded.decoded);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // canRead only looks at the start of the data; the full read also refuses an image that is
  // broken further in.
  return reader.canRead() && !reader.read().isNull();
}

OwnerIconService::OwnerIconService(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), network_(network) {}

QUrl OwnerIconService::ownerIconUrl(const QUrl& service, const QString& ownerId) {
  // The id is percent-encoded so that it stays one path segment: "a/b" becomes "a%2Fb".
  return QUrl::fromEncoded(service.toEncoded() + "/api/v1/printer/" + QUrl::toPercentEncoding(ownerId) + "/owner_icon",
                           QUrl::StrictMode);
}

void OwnerIconService::request(AppSettings& settings) {
  const auto& id = settings.customerID();
  const auto& service = settings.artifactServiceUrl();
  if (!id || id->isEmpty() || !service) return;
  ++started_;
  const QString ownerId = *id;
  // The id is copied and the settings are held weakly, as either can change or go before the
  // answer comes.
  QPointer<AppSettings> target(&settings);
  getFromService(
      network_, ownerIconUrl(*service, ownerId), kMaxIconBytes, &settings, [target, ownerId](ServiceAnswer answer) {
        if (!target) return;
        const Logger logger(QStringLiteral("OwnerIcon"));
        if (target->customerID() != ownerId) {
          logger.fine(QStringLiteral("Dropping the icon answer for an earlier owner"));
          return;
        }
        // Only a 200 with an image or a 404 changes the cache; anything else keeps it, also when
        // it was fetched for the previous owner.
        if (answer.status == 0) {
          onAsyncCrash(
              std::make_exception_ptr(std::runtime_error("Owner icon request failed: " + answer.error.toStdString())));
          return;
        }
        if (answer.status == 404) {
          target->setOwnerIconFromService(std::nullopt);
          return;
        }
        if (answer.status == 200 && answer.oversized) {
          logger.warning(
              QStringLiteral("The owner icon answer is larger than %1 bytes and was refused").arg(kMaxIconBytes));
          return;
        }
        if (answer.status == 200) {
          const auto text = decodeServiceText(answer.body, answer.contentType);
          if (text && isBase64Image(*text)) {
            // Stored trimmed, as the check above trimmed too: the decoder in OwnerIcon is strict
            // and does not trim, so a trailing line end would leave it without an icon.
            target->setOwnerIconFromService(text->trimmed());
            return;
          }
          logger.warning(QStringLiteral("The owner icon answer is no Base64 image"));
        } else {
          logger.info(QStringLiteral("Owner icon answer with status ") + QString::number(answer.status));
        }
      });
}

}  // namespace kv
