#pragma once
// What the application does about the printer's reports beyond its state: the dialogs that
// printer events ask for, opened on the root navigator, with the texts of printer errors, and
// the printer's own log records.
#include <QString>

namespace kv {

class AppLocalizations;
class AppSettings;
class LogStore;
class PrinterModel;
class RootNavigator;
struct PrinterError;

// Installs the dialogs of the printer's events on the model, opened on `navigator`, and passes the
// printer's log records to `log`, for as long as all live. The service mode of `settings` is read
// at each error.
void reactToPrinter(PrinterModel& printer, RootNavigator& navigator, LogStore& log, const AppSettings& settings);

// The title of a printer error's dialog: "Error: " and the token.
QString printerErrorTitle(const PrinterError& error);
// The text of a printer error's dialog: the localized text of a known token, else the text of
// its context (shown as Base64 outside service mode).
QString printerErrorText(const PrinterError& error, bool servixMode, const AppLocalizations& texts);

}  // namespace kv
