/*
 * Shows a header above a nested navigator whose start page holds the application's settings and
 * one tile per printer settings route. The navigator's builder makes "/" here and hands other
 * routes to buildPrinterSettingsSubPage, with the same stores. The header's back button steps back
 * inside the navigator first and leaves the page only from its start, once the printer settings
 * editor agrees.
 */
#include "settings/settings_page.h"

#include "foundation/route_stack.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/card_tile.h"
#include "foundation/widgets/page_header.h"
#include "l10n/app_localizations.h"
#include "settings/app_settings_page.h"
#include "settings/printer_settings_editor.h"
#include "settings/printer_settings_routes.h"
#include "settings/settings_frame.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kv {

SettingsPage::SettingsPage(QWidget* parent) : SettingsPage(SettingsPageStores{}, parent) {}

SettingsPage::SettingsPage(const SettingsPageStores& stores, QWidget* parent) : QWidget(parent), stores_(stores) {
  setObjectName(QStringLiteral("settingsPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  header_ = new PageHeader(AppLocalizations::of(parent ? parent : this).settings_title(), this);
  connect(header_, &PageHeader::backRequested, this, &SettingsPage::goBack);
  layout->addWidget(header_);
  navigator_ = new SettingsNavigator(
      QStringLiteral("/"),
      [this](const QString& route, QWidget* host) -> QWidget* {
        // A route that is neither "/" nor in the sub-page table yields null.
        if (route == QLatin1String("/")) return buildStart(host);
        return buildPrinterSettingsSubPage(route, host, stores_);
      },
      this);
  layout->addWidget(navigator_, 1);
}

QWidget* SettingsPage::buildStart(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(QStringLiteral("settingsStart"));
  // Lets the body follow the width of the scroll area; without it the body would keep its own
  // size.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  content_ = new QVBoxLayout(body);
  content_->setContentsMargins(24, 8, 24, 24);
  AppSettingsPageServices services;
  services.settings = stores_.settings;
  services.printer = stores_.printer;
  content_->addWidget(new AppSettingsPage(services, body));
  // The printer's settings, each a page of its own.
  auto* title = new QLabel(AppLocalizations::of(parent).settings_advanced_title(), body);
  title->setTextFormat(Qt::PlainText);
  title->setFont(AppTheme::current().font(TextRole::titleLarge));
  content_->addSpacing(16);
  content_->addWidget(title);
  // Tiles come in the table's order, so a route added there appears here without further code.
  for (const PrinterSettingsRoute& entry : printerSettingsRoutes()) {
    auto* tile = new CardTile(entry.route, printerSettingsRouteTitle(entry.route, parent),
                              printerSettingsRouteIcon(entry.route), body);
    tile->setObjectName(QStringLiteral("settingsTile_") + entry.pageId);
    content_->addWidget(tile);
  }
  content_->addStretch(1);
  scroll->setWidget(body);
  return scroll;
}

void SettingsPage::goBack() {
  // While the navigator can go back, this method ends here and does not ask about pending changes.
  if (navigator_->canGoBack()) {
    navigator_->maybePop();
    return;
  }
  // The answer arrives through a callback that captures nothing of the page, so it stays valid
  // whenever it runs. Without a root route stack nothing is popped.
  storeOrLocated(stores_.editor).confirmDiscardChanges(this, [](bool mayLeave) {
    if (!mayLeave) return;
    if (RouteStack* stack = rootRouteStack()) stack->pop();
  });
}

}  // namespace kv
