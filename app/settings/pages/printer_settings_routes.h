#pragma once
// The nested routes of the printer settings pages: each one a SettingsSubPage with its page id,
// title, description and page.
#include "settings/pages/printer_settings_page.h"

#include <QIcon>
#include <QString>

#include <vector>

class QWidget;

namespace kv {

struct PrinterSettingsRoute {
  QString route;
  QString pageId;
};

// Every printer settings page this folder builds: the menu's pages and the advanced settings'
// nested routes.
const std::vector<PrinterSettingsRoute>& printerSettingsRoutes();

// The sub-page of `route`; null for a route this table does not know.
QWidget* buildPrinterSettingsSubPage(const QString& route, QWidget* parent, const SettingsPageStores& stores = {});

// The bare page of `route`, without the sub-page frame; null for a route this table does not know.
QWidget* buildPrinterSettingsPage(const QString& route, const SettingsPageStores& stores, QWidget* parent);

// The localized title of a route's page, its description (empty: none), and its icon for the
// settings list.
QString printerSettingsRouteTitle(const QString& route, const QObject* context);
QString printerSettingsRouteDescription(const QString& route, const QObject* context);
// A glyph of the shipped icon font in the theme's text colour.
QIcon printerSettingsGlyphIcon(char16_t glyph);
QIcon printerSettingsRouteIcon(const QString& route);

}  // namespace kv
