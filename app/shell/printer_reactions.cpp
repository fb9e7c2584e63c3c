#include "shell/printer_reactions.h"

#include "foundation/log_store.h"
#include "foundation/navigator.h"
#include "l10n/app_localizations.h"
#include "printer/printer_dialogs.h"
#include "printer/printer_model.h"

namespace kv {

void reactToPrinter(PrinterModel& printer, RootNavigator& navigator, LogStore& log) {
  QObject::connect(&printer, &PrinterModel::errorReported, &printer,
                   [&navigator](const QString& title, const QString& message) {
                     QWidget* context = navigator.context();
                     if (context == nullptr) return;
                     // The button reads the same in every language.
                     navigator.openDialog(makePrinterMessageDialog(title, message, QStringLiteral("OK"), context));
                   });
  QObject::connect(&printer, &PrinterModel::updateFinished, &printer, [&navigator] {
    QWidget* context = navigator.context();
    if (context == nullptr) return;
    const AppLocalizations& texts = AppLocalizations::of(context);
    navigator.openDialog(
        makePrinterMessageDialog(texts.update_finished_title(), texts.update_finished(), texts.general_ok(), context));
  });
  QObject::connect(&printer, &PrinterModel::printerLogEntry, &log,
                   [&log](const k5::globals::LogEntry& entry) { log.addPrinterLogEntry(entry); });
}

}  // namespace kv
