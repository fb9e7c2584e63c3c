/*
 * Resolves the stores of a settings page, ties their change signals to refresh(), and converts
 * between numbers and entry text. Derived constructors call watchStores() last, since it runs
 * refresh() immediately and that needs the page's widgets to exist.
 */
#include "settings/pages/printer_settings_page.h"

#include "controls/entry_rules.h"
#include "foundation/widgets/label.h"
#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "printer/printer_model.h"
#include "settings/editor/printer_settings_editor.h"

#include <QLabel>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kv {

PrinterSettingsPage::PrinterSettingsPage(const SettingsPageStores& stores, QWidget* parent)
    : QWidget(parent),
      printer_(&storeOrLocated(stores.printer)),
      settings_(&storeOrLocated(stores.settings)),
      editor_(&storeOrLocated(stores.editor)) {}

// This can't move into the base constructor: there the pure virtual refresh() has no derived
// override to reach yet.
void PrinterSettingsPage::watchStores() {
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  connect(settings_, &AppSettings::changed, this, &PrinterSettingsPage::refresh);
  refresh();
}

Unit PrinterSettingsPage::unit() const { return settings_->effectiveUnit(); }

QString PrinterSettingsPage::localeText() const { return settings_->localeText(); }

QString PrinterSettingsPage::length(double millimetres, bool precise) const {
  return formatLength(unit(), localeText(), millimetres, precise);
}

QLabel* PrinterSettingsPage::heading(const QString& text) { return makeLabel(LabelRole::section, text, this); }

QString entryNumberText(double value) {
  if (!std::isfinite(value)) return QStringLiteral("0");
  QString text = QString::number(value, 'f', 6);
  // 2.500000 becomes 2.5, while 3.000000 loses its zeros and then its bare point to become 3.
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  // A tiny negative such as -0.0000001 is formatted as -0.000000 and trimmed to -0, so the sign is
  // dropped here.
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text;
}

std::optional<std::int64_t> saturatedInteger(const QString& text) {
  // Text refused here that still matches the digits pattern below counts as out of range:
  // 99999999999999999999 gives the 64-bit maximum, with a leading minus the minimum.
  if (const auto number = parseDecimalInteger(text)) return number;
  static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
  if (!digits.match(text).hasMatch()) return std::nullopt;
  return text.startsWith(QLatin1Char('-')) ? std::numeric_limits<std::int64_t>::min()
                                           : std::numeric_limits<std::int64_t>::max();
}

std::int64_t roundedValue(double value) { return roundHalfAwayFromZero(value).value_or(0); }

}  // namespace kv
