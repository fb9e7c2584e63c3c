#pragma once
// The application's documents: the known limitations, the app changelog, the privacy policy of
// the language (English when there is none) and the printer's changelog, each shown in the
// document dialog.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWidget;

namespace kv {

class AppSettings;
class PrinterModel;
class DocumentDialog;
class RootNavigator;

// Opens the document dialog (selectable Markdown, padded 16) on the root navigator (null:
// navigatorKey()); null when it has no context yet.
DocumentDialog* showMarkdownDialog(const QString& text, const QString& title, RootNavigator* navigator = nullptr);

// A shipped text; throws std::runtime_error naming the asset when it is missing.
QString assetText(const QString& assetRoot, const QString& relativePath);

struct DocumentStores {
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
  QString assetRoot = QStringLiteral(":/assets");
};

// Each loads its document and opens it; a missing English asset throws (the caller's guard
// reports it).
DocumentDialog* openKnownLimitations(const DocumentStores& services = {});
DocumentDialog* openAppChangelog(const DocumentStores& services = {});
// The language is that of `context`'s texts.
DocumentDialog* openPrivacyPolicy(const QObject* context, const DocumentStores& services = {});

// The printer's changelog: the simulated printer's text, or GET "/changelog" at the model's address,
// decoded by the charset of its content type (ISO-8859-1 when it names none). One request at a
// time; a body above 1 MiB, a transfer past the timeout or a failed request is logged, a status
// other than 200 shows nothing.
class PrinterChangelog : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxBody = 1024 * 1024;
  static constexpr const char* kSimulatedText = "- Here would be the changelog for the connected printer.";

  struct Services {
    PrinterModel* printer = nullptr;           // null: the registered one
    QNetworkAccessManager* network = nullptr;  // null: the registered one
    RootNavigator* navigator = nullptr;
    std::chrono::milliseconds timeout{10000};
  };

  explicit PrinterChangelog(Services services, QObject* parent = nullptr);

  // Starts the request (or shows the simulated text); false while one is running.
  bool open();
  bool running() const { return !reply_.isNull(); }
  // Decodes `body` by the charset named in `contentType`.
  static QString decode(const QByteArray& body, const QByteArray& contentType);

 signals:
  // The dialog that was opened, or null when nothing was shown.
  void finished(DocumentDialog* dialog);

 private:
  void onReadable();
  void onFinished();
  void fail(const QString& why);

  Services services_;
  QPointer<QNetworkReply> reply_;
  QTimer* timeout_;
  QByteArray body_;
  bool tooLarge_ = false;
};

// The registered (or a process-wide) printer changelog opener.
void openPrinterChangelog();

}  // namespace kv
