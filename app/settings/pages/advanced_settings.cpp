/*
 * Builds the list of further printer settings and the nested navigator that opens them.
 * advancedSettingsRoutes is the one table behind both: the list makes a tile for each route, and
 * buildRoute accepts the same names. The list listens to the settings but replaces its tiles only
 * when the service mode has flipped.
 */
#include "settings/pages/advanced_settings.h"

#include "foundation/app_settings.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/card_tile.h"
#include "l10n/app_localizations.h"
#include "settings/pages/printer_settings_routes.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace kv {

QStringList advancedSettingsRoutes(bool servixMode) {
  QStringList routes{QStringLiteral("/dwell_time"),           QStringLiteral("/uv_intensity"),
                     QStringLiteral("/beeper_len"),           QStringLiteral("/laser_offset"),
                     QStringLiteral("/disconnect_behaviour"), QStringLiteral("/ink_shot_count"),
                     QStringLiteral("/wheel_diameter")};
  if (servixMode) routes << QStringLiteral("/problemsolving");
  routes << QStringLiteral("/servix_mode");
  return routes;
}

AdvancedSettingsList::AdvancedSettingsList(const SettingsPageStores& stores, QWidget* parent)
    : QWidget(parent), settings_(&storeOrLocated(stores.settings)) {
  setObjectName(QStringLiteral("advancedSettingsList"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  list_ = new QVBoxLayout(body);
  list_->setContentsMargins(16, 8, 16, 16);
  list_->setSpacing(4);
  scroll->setWidget(body);
  outer->addWidget(scroll);
  connect(settings_, &AppSettings::changed, this, &AdvancedSettingsList::rebuild);
  rebuild();
}

// Walks the layout instead of keeping a second list. The stretch at the end has no widget, so the
// cast gives null and it is skipped.
QList<CardTile*> AdvancedSettingsList::tiles() const {
  QList<CardTile*> out;
  for (int i = 0; i < list_->count(); ++i) {
    if (auto* tile = qobject_cast<CardTile*>(list_->itemAt(i)->widget())) out << tile;
  }
  return out;
}

void AdvancedSettingsList::rebuild() {
  const bool servixMode = settings_->servixMode();
  // The signal does not say which setting changed, so the mode is compared with the one shown.
  // built_ lets the first call through: shownServixMode_ starts as false, and a mode of false
  // would otherwise leave the list empty.
  if (built_ && servixMode == shownServixMode_) return;
  built_ = true;
  shownServixMode_ = servixMode;
  while (QLayoutItem* item = list_->takeAt(0)) {
    // Deferred, so that a tile whose own event is still being handled is not destroyed under it.
    // takeAt hands over the layout item, which is deleted here at once.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const QString& route : advancedSettingsRoutes(servixMode)) {
    auto* tile = new CardTile(route, printerSettingsRouteTitle(route, this), printerSettingsRouteIcon(route),
                              list_->parentWidget());
    tile->setObjectName(QStringLiteral("settingsTile_") + route.mid(1));  // the wheel: overlapping.png at 24
    list_->addWidget(tile);
  }
  list_->addStretch(1);
}

// The page factory holds its own copy of the stores, so the caller's struct may go after
// construction; the objects it points to must outlive the navigator.
AdvancedSettingsNavigator::AdvancedSettingsNavigator(const SettingsPageStores& stores, QWidget* parent)
    : SettingsNavigator(
          QStringLiteral("/"),
          [stores](const QString& route, QWidget* host) { return buildRoute(route, stores, host); }, parent) {
  setObjectName(QStringLiteral("advancedSettingsNavigator"));
}

QWidget* AdvancedSettingsNavigator::buildRoute(const QString& route, const SettingsPageStores& stores,
                                               QWidget* parent) {
  const AppLocalizations& l10n = AppLocalizations::of(parent);
  if (route == QLatin1String("/")) {
    return new SettingsSubPage(QString::fromLatin1(SettingsSubPage::kAdvancedSettingsId),
                               l10n.settings_advanced_title(), l10n.settings_advanced_info(),
                               new AdvancedSettingsList(stores, parent), stores.editor, parent);
  }
  // Only the nested table's names; the menu's own pages are not routes here.
  const QStringList nested = advancedSettingsRoutes(true);
  // The table is asked for with true, so "/problemsolving" opens here even while the list hides
  // it. A listed name for which the builder returns null falls through to the placeholder, so the
  // caller gets a page either way.
  if (nested.contains(route)) {
    if (QWidget* page = buildPrinterSettingsSubPage(route, parent, stores)) return page;
  }
  auto* placeholder = new QWidget(parent);
  placeholder->setObjectName(QStringLiteral("defaultPlaceholder"));
  return new SettingsSubPage(QStringLiteral("default"), QStringLiteral("default"), QString(), placeholder,
                             stores.editor, parent);
}

}  // namespace kv
