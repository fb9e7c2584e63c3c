#pragma once
// The base of the printer settings edit pages: the stores they use, their watching, and the
// length and number texts they share. A page never talks to the printer: it shows the printer's
// value beside the edited one and hands its edits to the PrinterSettingsEditor.
#include "foundation/units.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;

namespace kv {

class AppSettings;
class PrinterModel;
class PrinterSettingsEditor;

// A null store is looked up in the service registry.
struct SettingsPageStores {
  PrinterModel* printer = nullptr;
  AppSettings* settings = nullptr;
  PrinterSettingsEditor* editor = nullptr;
};

class PrinterSettingsPage : public QWidget {
  Q_OBJECT
 public:
  PrinterModel& printer() const { return *printer_; }
  AppSettings& settings() const { return *settings_; }
  PrinterSettingsEditor& editor() const { return *editor_; }

 protected:
  PrinterSettingsPage(const SettingsPageStores& stores, QWidget* parent);

  // Reads the stores and shows what they hold; called on every change of the printer or of the
  // app settings, after watchStores().
  virtual void refresh() = 0;
  // Connects the stores to refresh() and refreshes once; the end of each page's constructor.
  void watchStores();

  Unit unit() const;
  QString localeText() const;
  // `formatLength` in the chosen unit and language.
  QString length(double millimetres, bool precise = false) const;
  // A heading of the page.
  QLabel* heading(const QString& text);

 private:
  PrinterModel* printer_;
  AppSettings* settings_;
  PrinterSettingsEditor* editor_;
};

// The plain decimal text an entry shows for a number: at most six decimals, no trailing zeros,
// a point as separator.
QString entryNumberText(double value);

// A whole number typed into an entry: the number, saturated to the 64-bit range when it has too
// many digits; none when the text is not a whole number.
std::optional<std::int64_t> saturatedInteger(const QString& text);

// round(x) as the pages use it: halves away from zero, saturated to the 64-bit range, 0 when not
// finite.
std::int64_t roundedValue(double value);

}  // namespace kv
