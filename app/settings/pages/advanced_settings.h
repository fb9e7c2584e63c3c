#pragma once
// The advanced settings entry of the settings page: a nested navigator whose first page lists
// the further printer settings pages, each pushed by its route name.
#include "settings/pages/printer_settings_page.h"
#include "settings/pages/settings_frame.h"

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace kv {

class CardTile;

// The routes the list shows: the fixed ones, "/problemsolving" only in service mode, and
// "/servix_mode" last.
QStringList advancedSettingsRoutes(bool servixMode);

class AdvancedSettingsList : public QWidget {
  Q_OBJECT
 public:
  explicit AdvancedSettingsList(const SettingsPageStores& stores, QWidget* parent = nullptr);

  QList<CardTile*> tiles() const;

 private:
  void rebuild();

  AppSettings* settings_;
  QVBoxLayout* list_;
  bool shownServixMode_ = false;
  bool built_ = false;
};

// A nested navigator from "/": the list, the table's pages, and "default" for any other name.
class AdvancedSettingsNavigator : public SettingsNavigator {
  Q_OBJECT
 public:
  explicit AdvancedSettingsNavigator(const SettingsPageStores& stores, QWidget* parent = nullptr);

  // The page of a nested route, framed as a SettingsSubPage.
  static QWidget* buildRoute(const QString& route, const SettingsPageStores& stores, QWidget* parent);
};

}  // namespace kv
