#pragma once
// What the application does about the printer's reports beyond its state: the dialogs that
// printer events ask for, opened on the root navigator, and the printer's own log records.
namespace kv {

class LogStore;
class PrinterModel;
class RootNavigator;

// Connects the reactions to the model's signals for as long as both live.
void reactToPrinter(PrinterModel& printer, RootNavigator& navigator, LogStore& log);

}  // namespace kv
