#pragma once
// The main page's application bar: app icon and owner icon, the step bar (or the offline text),
// the overflow menu of the current step's and the printer's actions, and the settings button.
#include "foundation/tutorial_target.h"
#include "printer/proto/k5.pb.h"
#include "printer/update_artifact.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;

namespace kv {

class AppSettings;
class AppState;
class MenuTile;
class PrinterModel;
class PrintOptionsModel;
class RootNavigator;
class RouteStack;
struct HomeActions;
struct PrintSettingsStores;

struct MainTopBarStores {
  AppState* appState = nullptr;
  PrinterModel* printer = nullptr;
  PrintOptionsModel* printOptions = nullptr;
  AppSettings* settings = nullptr;
  HomeActions* actions = nullptr;
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
  RouteStack* routes = nullptr;        // null: the root route stack
};

// The values the bar derives from its stores on every rebuild.
struct TopBarValues {
  int step = 0;
  bool offline = false;
  bool connected = false;
  bool gate = false;
  bool idle = false;
  std::optional<k5::update::UpdateDetected> printerUpdate;
  std::optional<UpdateArtifact> cloudOffer;
  bool fileSelected = false;
  bool lowBand = false;
  // Step 0 with ICC profiles off or an intensity other than 100.
  bool preparationChanged = false;
  bool servixMode = false;
};
TopBarValues topBarValues(const AppState& state, const PrinterModel& printer, const PrintOptionsModel& options,
                          const AppSettings& settings);

class MainTopBar;

// One entry of the menu; a divider has no action.
struct MenuEntry {
  QString id;  // the entry's name, as onMenu takes it; empty for a divider
  QString text;
  bool enabled = true;
  QString tooltip;
  int height = 48;
  // What choosing the entry does.
  void (MainTopBar::*action)() = nullptr;
  // The preparation entries show a tile of their current values in place of the text; precise
  // positioning a tile of its icon and text.
  std::function<MenuTile*(const PrintSettingsStores& stores, QWidget* parent)> tile;
  std::optional<TutorialTarget> tutorialTarget;
};

class MainTopBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLeftBlock = 80;
  static constexpr int kSideRoom = 212;
  static constexpr QRgb kAmber = 0xFFFCCD32;

  explicit MainTopBar(MainTopBarStores stores = {}, QWidget* parent = nullptr);

  TopBarValues values() const;
  // The menu's entries from the current values; built each time the menu opens.
  std::vector<MenuEntry> menuItems() const;
  // Runs the action of the entry with this id; an unknown id, or one whose condition has gone,
  // does nothing.
  void onMenu(const QString& id);

  QToolButton* menuButton() const { return menuButton_; }
  QToolButton* settingsButton() const { return settingsButton_; }
  QColor menuIconColour() const;
  bool menuBadgeShown() const;
  bool settingsBadgeShown() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void showMenu();
  // Runs `action` while the menu would offer it enabled; `name` names it in the log otherwise.
  void runWhileOffered(void (MainTopBar::*action)(), const QString& name);
  QWidget* context() const;

  // The entries' actions.
  void refreshPrinter();
  void openShutdownDialog();
  void showAbout();
  void openLogs();
  void driveHome();
  void moveToPosition();
  void openAxisControl();
  void openDpi();
  void openIcc();
  void openImageSize();
  void openIntensity();
  void installUpdate();
  void downloadUpdate();

  AppState* state_;
  PrinterModel* printer_;
  PrintOptionsModel* options_;
  AppSettings* settings_;
  HomeActions* actions_;
  RootNavigator* navigator_;
  RouteStack* routes_;
  QWidget* middle_ = nullptr;
  QLabel* offlineText_ = nullptr;
  QWidget* stepBar_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QToolButton* settingsButton_ = nullptr;
};

}  // namespace kv
