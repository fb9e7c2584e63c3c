#pragma once
// The page of the route "/settings": the app settings and, below them, the printer settings
// pages, which open in the page's own navigator. Leaving the page with unsaved printer settings
// asks first.
#include "settings/printer_settings_page.h"

#include <QWidget>

class QVBoxLayout;

namespace kv {

class PageHeader;
class SettingsNavigator;

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(QWidget* parent = nullptr);
  SettingsPage(const SettingsPageStores& stores, QWidget* parent);

  // Where the sections of the settings go, on the first page of the navigator.
  QVBoxLayout* contentLayout() const { return content_; }
  SettingsNavigator* navigator() const { return navigator_; }
  PageHeader* header() const { return header_; }

  // The back action: pops a nested page, or leaves the settings once the editor allows.
  void goBack();

 private:
  QWidget* buildStart(QWidget* parent);

  SettingsPageStores stores_;
  PageHeader* header_;
  SettingsNavigator* navigator_;
  QVBoxLayout* content_ = nullptr;
};

}  // namespace kv
