/*
 * Loads the application's documents and shows each in the shared document dialog. Shipped
 * documents are read from an asset root, and a missing file throws before a dialog is opened. The
 * printer's changelog comes over HTTP: open() starts the request, onReadable() collects the body
 * up to a limit, and onFinished() or the timeout ends it. A null reply_ means that no request is
 * running, so each way of ending clears it before emitting finished().
 */
#include "settings/about/documents.h"

#include "foundation/app_settings.h"
#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/reply_reading.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/document_dialog.h"
#include "printer/printer_model.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

#include <stdexcept>

namespace kv {

// Passes on null when no dialog was opened; the settings below apply just to a dialog that exists.
DocumentDialog* showMarkdownDialog(const QString& text, const QString& title, RootNavigator* navigator) {
  DocumentDialog* dialog = showDocumentDialog(title, text, navigator);
  if (dialog != nullptr) {
    dialog->view()->setSelectable(true);
    dialog->setDocumentMargin(16);
  }
  return dialog;
}

// A missing file throws, but an empty one gives an empty string: callers can tell the two apart.
QString assetText(const QString& assetRoot, const QString& relativePath) {
  QFile file(assetRoot + QLatin1Char('/') + relativePath);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("Missing asset " + relativePath.toStdString());
  }
  return QString::fromUtf8(file.readAll());
}

DocumentDialog* openKnownLimitations(const DocumentStores& services) {
  return showMarkdownDialog(assetText(services.assetRoot, QStringLiteral("known-limitations.md")),
                            QStringLiteral("Known Limitations"), services.navigator);
}

DocumentDialog* openAppChangelog(const DocumentStores& services) {
  return showMarkdownDialog(assetText(services.assetRoot, QStringLiteral("changelog.md")),
                            QStringLiteral("App Changelog"), services.navigator);
}

// The locale name is cut down to its language before the file is looked up: "pt_BR" and "pt-BR"
// both give "pt".
DocumentDialog* openPrivacyPolicy(const QObject* context, const DocumentStores& services) {
  const QString name = AppLocalizations::of(context).localeName();
  const QString language =
      l10n::canonicalLanguageCode(name.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0));
  // English is read first and outside the try, so a missing English policy throws even when the
  // language has its own.
  QString text = assetText(services.assetRoot, QStringLiteral("privacy-policies/app_en.md"));
  try {
    // If this throws, the assignment does not happen and `text` still holds the English policy.
    text = assetText(services.assetRoot, QStringLiteral("privacy-policies/app_") + language + QStringLiteral(".md"));
  } catch (const std::runtime_error&) {
    Logger(QStringLiteral("privacyPolicyBuilder"))
        .warning(QStringLiteral("No privacy policy found for locale ") + language +
                 QStringLiteral(", using english instead."));
  }
  return showMarkdownDialog(text, QStringLiteral("Privacy Policy"), services.navigator);
}

// ---- PrinterChangelog ---------------------------------------------------------------------------

PrinterChangelog::PrinterChangelog(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), timeout_(new QTimer(this)) {
  timeout_->setSingleShot(true);
  connect(timeout_, &QTimer::timeout, this, [this] {
    if (reply_) {
      QNetworkReply* reply = reply_;
      // Cleared and disconnected before abort(), which emits finished(): onFinished() would
      // otherwise run as well and report the same request twice.
      reply_ = nullptr;
      reply->disconnect(this);
      reply->abort();
      reply->deleteLater();
      fail(QStringLiteral("the printer did not answer in time"));
    }
  });
}

bool PrinterChangelog::open() {
  if (running()) return false;
  const PrinterModel& printer = storeOrLocated(services_.printer);
  // The model in use, not the setting: a changed setting takes effect at the next start.
  if (printer.isSimulated()) {
    // finished() is emitted here before open() returns, so a listener has to be connected before
    // the call.
    emit finished(showMarkdownDialog(QString::fromLatin1(kSimulatedText), QStringLiteral("Printer Changelog"),
                                     services_.navigator));
    return true;
  }
  QNetworkRequest request(printer.httpUrl(QStringLiteral("/changelog")));
  // Redirects are not followed: a 302 arrives as a status other than 200 and ends without a
  // dialog.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // The object is used for one request after another, so what the last one left is cleared first.
  body_.clear();
  tooLarge_ = false;
  reply_ = storeOrLocated(services_.network).get(request);
  boundReadBuffer(*reply_);
  connect(reply_, &QNetworkReply::readyRead, this, &PrinterChangelog::onReadable);
  connect(reply_, &QNetworkReply::finished, this, &PrinterChangelog::onFinished);
  // Started once and not restarted when data arrives: the limit covers the whole transfer, so a
  // printer that sends slowly is cut off as well.
  timeout_->start(services_.timeout);
  return true;
}

// The flag is set before abort(), because that emits finished() and onFinished() may run inside
// this call. It then finds tooLarge_ set, and its own call of this method returns at once.
void PrinterChangelog::onReadable() {
  if (!reply_ || tooLarge_) return;
  if (!readWithin(*reply_, body_, kMaxBody)) {
    tooLarge_ = true;
    body_.clear();
    reply_->abort();
  }
}

void PrinterChangelog::onFinished() {
  timeout_->stop();
  // What arrived after the last readyRead is capped as well.
  onReadable();
  QNetworkReply* reply = reply_;
  // Cleared before finished() is emitted, so that running() is already false and a listener may
  // call open() again.
  reply_ = nullptr;
  if (reply == nullptr) return;
  reply->deleteLater();
  // Tested before the status: a reply aborted for its size can still carry 200, and its body has
  // been cleared.
  if (tooLarge_) {
    fail(QStringLiteral("the changelog is larger than 1 MiB"));
    return;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No status means that no HTTP answer came, for example a refused connection, so the network
  // error is the reason to log.
  if (!status.isValid()) {
    fail(reply->errorString());
    return;
  }
  if (status.toInt() != 200) {
    emit finished(nullptr);  // any other status shows nothing
    return;
  }
  const QString text = decode(body_, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
  emit finished(showMarkdownDialog(text, QStringLiteral("Printer Changelog"), services_.navigator));
}

// Ends a request with a log entry and a null dialog, so listeners hear of a failure through the
// same signal as of a success.
void PrinterChangelog::fail(const QString& why) {
  Logger(QStringLiteral("printerChangelog")).severe(QStringLiteral("Could not load the printer changelog: ") + why);
  emit finished(nullptr);
}

// "text/plain; charset=\"utf-8\"" yields utf-8, with or without the quotes. A charset the decoder
// does not know is treated like none: Latin-1 gives a character for every byte, so decoding cannot
// fail.
QString PrinterChangelog::decode(const QByteArray& body, const QByteArray& contentType) {
  static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = charset.match(QString::fromLatin1(contentType));
  if (m.hasMatch()) {
    QStringDecoder decoder(m.captured(1).toLatin1().constData());
    if (decoder.isValid()) return decoder(body);
  }
  return QString::fromLatin1(body);
}

// The opener is registered on first use and then kept, because the request outlives this call.
// Sharing one also means that a second press during a running request starts nothing: open()
// returns false.
void openPrinterChangelog() {
  ServiceLocator& locator = serviceLocator();
  if (!locator.isRegistered<PrinterChangelog>()) {
    locator.registerSingleton<PrinterChangelog>(std::make_unique<PrinterChangelog>(PrinterChangelog::Services{}));
  }
  locator.get<PrinterChangelog>().open();
}

}  // namespace kv
