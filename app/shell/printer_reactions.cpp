/*
 * Shows the printer's errors and finished updates as dialogs on the root navigator and copies its
 * log records into the log store. reactToPrinter installs a dialogs object on the model; each call
 * to that object fetches the navigator's context anew, takes the texts from it and opens the
 * dialog. Error kinds with a localized text use it, and the others get a text decoded from the
 * error's context.
 */
#include "shell/printer_reactions.h"

#include "controls/printer_dialogs.h"
#include "foundation/app_settings.h"
#include "foundation/log_store.h"
#include "foundation/navigator.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kv {

namespace {

// The context as the user reads it: a JSON string unwrapped with its "\n" as line breaks, every
// "\uXXXX" as its character; anything else as it came.
QString genericErrorText(const QString& context, bool servixMode) {
  QString message = context;
  QJsonParseError parseError{};
  // Set as a value inside an object, a bare JSON string parses too: "Jam" with its quotes becomes
  // {"error": "Jam"} and gives Jam, while Jam without quotes fails to parse and stays as it came.
  const QJsonDocument wrapped =
      QJsonDocument::fromJson((QStringLiteral("{\"error\": ") + context + QStringLiteral("}")).toUtf8(), &parseError);
  if (parseError.error == QJsonParseError::NoError && wrapped.isObject()) {
    const QJsonValue inner = wrapped.object().value(QStringLiteral("error"));
    // The parser has already turned single escapes into line breaks; this catches a backslash and
    // n left over from text escaped twice.
    if (inner.isString()) message = inner.toString().replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  }
  static const QRegularExpression escape(QStringLiteral("\\\\u([0-9a-fA-F]{4})"));
  QString unescaped;
  qsizetype last = 0;
  for (auto it = escape.globalMatch(message); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    unescaped += QStringView(message).mid(last, match.capturedStart() - last);
    unescaped += QChar(static_cast<char16_t>(match.captured(1).toUShort(nullptr, 16)));
    last = match.capturedEnd();
  }
  unescaped += QStringView(message).mid(last);
  // Encoded from UTF-8 after the escapes are resolved: Jam becomes SmFt.
  if (!servixMode) return QString::fromLatin1(unescaped.toUtf8().toBase64());
  return unescaped;
}

}  // namespace

QString printerErrorTitle(const PrinterError& error) { return QStringLiteral("Error: ") + error.token; }

QString printerErrorText(const PrinterError& error, bool servixMode, const AppLocalizations& texts) {
  switch (error.kind) {
    case PrinterError::Kind::signature:
      return texts.error_PrintError_ContainerError_SignatureError(error.fileName);
    case PrinterError::Kind::imageNotWithinBounds:
      return texts.error_PrintError_ImageNotWithinBounds();
    case PrinterError::Kind::rootUnmounted:
      return texts.error_RootUnmounted();
    case PrinterError::Kind::other:
      break;
  }
  return genericErrorText(error.context, servixMode);
}

namespace {

// The printer's dialogs on the root navigator, with the texts of its screen.
class NavigatorPrinterDialogs : public PrinterDialogs {
 public:
  NavigatorPrinterDialogs(RootNavigator& navigator, const AppSettings& settings)
      : navigator_(navigator), settings_(settings) {}

  bool showError(const PrinterError& error) override {
    QWidget* context = navigator_.context();
    // Without a context there is neither a parent nor a language for the dialog, so false reports
    // that nothing opened.
    if (context == nullptr) return false;
    const QString message = printerErrorText(error, settings_.servixMode(), AppLocalizations::of(context));
    // The button reads the same in every language.
    return navigator_.openDialog(
        makePrinterMessageDialog(printerErrorTitle(error), message, QStringLiteral("OK"), context));
  }

  bool showUpdateFinished() override {
    QWidget* context = navigator_.context();
    if (context == nullptr) return false;
    const AppLocalizations& texts = AppLocalizations::of(context);
    return navigator_.openDialog(
        makePrinterMessageDialog(texts.update_finished_title(), texts.update_finished(), texts.general_ok(), context));
  }

 private:
  RootNavigator& navigator_;
  const AppSettings& settings_;
};

}  // namespace

void reactToPrinter(PrinterModel& printer, RootNavigator& navigator, LogStore& log, const AppSettings& settings) {
  printer.setDialogs(std::make_shared<NavigatorPrinterDialogs>(navigator, settings));
  // With the log store as context object the connection ends when it is destroyed, so the captured
  // reference isn't used afterwards.
  QObject::connect(&printer, &PrinterModel::printerLogEntry, &log,
                   [&log](const k5::globals::LogEntry& entry) { log.addPrinterLogEntry(entry); });
}

}  // namespace kv
