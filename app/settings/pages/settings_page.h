#pragma once
// The page of the route "/settings": a menu of the app settings and the printer's settings pages,
// beside the selected page (a panel 270 wide), or behind a drawer when the page is narrower than
// 600. Switching entries and leaving the page ask first when printer settings are unsaved.
#include "settings/pages/advanced_settings.h"
#include "settings/pages/printer_settings_page.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace kv {

class SettingsAppBar;

// One button of the settings menu: the icon, then the title; the selected one is highlighted.
class SettingsMenuEntry : public QAbstractButton {
  Q_OBJECT
 public:
  SettingsMenuEntry(bool selected, const QString& title, const QIcon& icon, QWidget* parent = nullptr);
  bool selected() const { return selected_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_;
};

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  enum Entry { appSettings, wifi, calibration, inkTemperature, speeds, distanceControlMode, advanced, entryCount };
  static constexpr int kNarrowWidth = 600;
  static constexpr int kMenuWidth = 270;
  static constexpr const char* kRequiredFirmware = "2.1.3";

  explicit SettingsPage(QWidget* parent = nullptr);
  SettingsPage(const SettingsPageStores& stores, QWidget* parent);

  int selectedEntry() const { return selected_; }
  int contentKey() const { return contentKey_; }
  bool narrow() const { return narrow_; }
  SettingsAppBar* appBar() const { return appBar_; }
  // The menu's buttons, in the menu's order (in the panel or in the drawer).
  const std::vector<SettingsMenuEntry*>& menuEntries() const { return entries_; }
  QWidget* menuPanel() const { return panel_; }
  QWidget* drawer() const { return drawer_; }
  bool drawerOpen() const;
  // The selected page's content: the notice, the advanced navigator, or the entry's frame.
  QWidget* content() const { return content_; }
  // Null unless the advanced settings are shown.
  AdvancedSettingsNavigator* advancedNavigator() const { return advanced_; }
  // Null unless an entry's frame is shown.
  QAbstractButton* saveButton() const { return save_; }

  // The back action: leaves "/settings" once the editor allows.
  void goBack();
  void openDrawer();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct MenuItem {
    QString title;
    QString description;
    QIcon icon;
  };
  std::vector<MenuItem> menuItems() const;
  bool gateOpen() const;
  void select(int entry);
  void rebuildMenu();
  void rebuildContent();
  void applyLayout();
  void placeFloating();
  QWidget* buildEntryPage(int entry, QWidget* parent);

  SettingsPageStores stores_;
  SettingsAppBar* appBar_;
  QHBoxLayout* body_;
  QWidget* panel_;
  QWidget* divider_;
  QWidget* scrim_;
  QWidget* drawer_;
  QWidget* contentHost_;
  QVBoxLayout* contentLayout_;
  QPointer<QWidget> content_;
  QPointer<AdvancedSettingsNavigator> advanced_;
  QPointer<QAbstractButton> save_;
  std::vector<SettingsMenuEntry*> entries_;
  int selected_ = appSettings;
  int contentKey_ = 0;
  bool narrow_ = false;
  bool asking_ = false;
  bool shownGate_ = false;
  bool shownOffline_ = false;
};

}  // namespace kv
