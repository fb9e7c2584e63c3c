#pragma once
// The nested routes of the printer settings pages: each one a SettingsSubPage with its page id,
// title, description and page.
#include "settings/printer_settings_page.h"

#include <QIcon>
#include <QString>

#include <vector>

class QWidget;

namespace kv {

struct PrinterSettingsRoute {
  QString route;
  QString pageId;
};

// The edit pages of this folder's nested navigator, in the order the settings list shows them.
const std::vector<PrinterSettingsRoute>& printerSettingsRoutes();

// The sub-page of `route`; null for a route this table does not know.
QWidget* buildPrinterSettingsSubPage(const QString& route, QWidget* parent, const SettingsPageStores& stores = {});

// The localized title of a route's page, and its icon for the settings list.
QString printerSettingsRouteTitle(const QString& route, const QObject* context);
QIcon printerSettingsRouteIcon(const QString& route);

}  // namespace kv
