/*
 * Builds the main page's top bar and its menu, and runs what the user picks there. A change in one
 * of the stores leads to refresh, which derives a fresh set of values and sets visibility, colours
 * and dots from them. The menu is built from the same derivation when it opens, and a chosen entry
 * is checked against it once more before its action runs. Actions send printer commands, push a
 * route, open the shutdown dialog or call an entry of HomeActions, which may be empty.
 */
#include "printing/home/main_top_bar.h"

#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/route_stack.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/tutorial_target.h"
#include "foundation/widgets/focus_ring.h"
#include "foundation/widgets/app_icon.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/layout_margins.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/long_press_tooltip.h"
#include "foundation/widgets/message_dialog.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "printer/firmware_version.h"
#include "printer/printer_model.h"
#include "printer/protocol/factories.h"
#include "prepare/dialogs/dpi_intensity.h"
#include "printing/app_state.h"
#include "printing/home/home_actions.h"
#include "printing/home/print_step_bar.h"
#include "printing/options_selection.h"
#include "printing/print_options_model.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <vector>

namespace kv {
namespace {

const Logger& barLog() {
  // Created on first use, so it does not depend on the order in which static objects are
  // initialised.
  static const Logger logger(QStringLiteral("MainTopBar"));
  return logger;
}

// A symbol with an optional amber dot at its top corner.
class GlyphButton : public QToolButton {
 public:
  GlyphButton(char32_t glyph, QWidget* parent) : QToolButton(parent), glyph_(glyph) {
    setAutoRaise(true);
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
  }
  // Refresh calls this on every store change, so an unchanged look returns early and costs no
  // repaint.
  void setLook(const QColor& colour, bool badge) {
    if (colour == colour_ && badge == badge_) return;
    colour_ = colour;
    badge_ = badge;
    update();
  }
  QColor colour() const { return colour_; }
  bool badge() const { return badge_; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base paints the button's own look first; the symbol and the dot then land on top of it.
    QToolButton::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont symbols = glyphFont(kSymbolsFontFamily, 24);
    p.setFont(symbols);
    p.setPen(colour_);
    p.drawText(rect(), Qt::AlignCenter, glyphText(glyph_));
    if (badge_) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(MainTopBar::kAmber));
      // The dot is 10 wide and keeps 10 from the side edge: in the 48-wide button it starts at 28
      // left-to-right, and at 10 when mirrored.
      const int x = layoutDirection() == Qt::RightToLeft ? 10 : width() - 20;
      p.drawEllipse(QRect(x, 10, 10, 10));
    }
  }

 private:
  char32_t glyph_;
  QColor colour_ = Qt::white;
  bool badge_ = false;
};

class DoubleClickIcon : public AppIconPicture {
 public:
  DoubleClickIcon(std::function<void()> onDoubleClick, QWidget* parent)
      : AppIconPicture(QSize(40, 40), parent), onDoubleClick_(std::move(onDoubleClick)) {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (onDoubleClick_) onDoubleClick_();
  }

 private:
  std::function<void()> onDoubleClick_;
};

// The precise-positioning entry's row: its icon tells service mode apart.
class AxisControlMenuTile : public MenuTile {
 public:
  AxisControlMenuTile(bool servixMode, const QString& text, QWidget* parent)
      : MenuTile(servixMode ? glyph::build : glyph::controlCamera, parent) {
    setObjectName(QStringLiteral("axisControlMenuTile"));
    setLook(text, false);
  }
};

}  // namespace

// The single derivation behind the bar's look, the menu's entries and the check before an action
// runs. It only reads the stores, so it can be called as often as needed.
TopBarValues topBarValues(const AppState& state, const PrinterModel& printer, const PrintOptionsModel& options,
                          const AppSettings& settings) {
  TopBarValues v;
  // The index is -1 until the page view first shows; that counts as step 0, so the menu then lists
  // the preparation entries.
  v.step = std::max(0, state.currentIndex());
  v.offline = settings.offlineMode();
  v.connected = printer.connected();
  v.gate = printer.isFirmwareAtLeast(QStringLiteral("2.1.3"));
  v.idle = printer.opState() == k5::IDLE;
  // In other states, such as during a print, the pending update stays unset and neither its dot
  // nor its menu entry appears.
  if (printer.opState() == k5::IDLE || printer.opState() == k5::UNINITIALIZED)
    v.printerUpdate = printer.pendingUpdate();
  // The artifact's version must differ from the installed one and must not exceed the newest known
  // firmware. With 2.1.4 installed and 2.1.5 as the newest known, an artifact of 2.1.5 is offered
  // and one of 2.1.6 is not.
  if (const auto& artifact = printer.firmwareUpdateArtifact(); artifact && v.gate) {
    const auto& info = printer.deviceInformation();
    const QString system =
        info && info->has_systemversion() ? QString::fromStdString(info->systemversion()) : QString();
    const auto offered = FirmwareVersion::parse(artifact->version);
    const auto newest = FirmwareVersion::parse(printer.newestKnownFirmware());
    // A version that does not parse is not offered.
    if (artifact->version != system && offered && newest && !(*offered > *newest)) v.cloudOffer = artifact;
  }
  v.fileSelected = options.hasSelectedFile();
  // Channels up to 35 count as the low band: 11 sets the flag, 36 does not. Without a connection
  // the flag stays off, whatever channel the settings hold.
  v.lowBand = printer.connected() && printer.settings().wifichannel() <= 35;
  bool intensitiesChanged = false;
  // One channel away from 100 is enough: 100, 100 and 90 set the flag. It matters only on step 0,
  // where the entries that change these values are listed.
  for (const auto& [channel, value] : settings.intensities()) intensitiesChanged |= value != 100;
  v.preparationChanged = v.step == 0 && (!settings.applyICCProfiles() || intensitiesChanged);
  v.servixMode = settings.servixMode();
  return v;
}

// The navigator and the route stack may be null here; the methods that need them fall back to the
// root ones at the time of use, not now.
MainTopBar::MainTopBar(MainTopBarStores stores, QWidget* parent)
    : QWidget(parent),
      state_(&storeOrLocated(stores.appState)),
      printer_(&storeOrLocated(stores.printer)),
      options_(&storeOrLocated(stores.printOptions)),
      settings_(&storeOrLocated(stores.settings)),
      actions_(&storeOrLocated(stores.actions)),
      navigator_(stores.navigator),
      routes_(stores.routes) {
  setObjectName(QStringLiteral("mainTopBar"));
  setFixedHeight(56);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(PrintStepBar::kBackground));
  setPalette(palette);
  setProperty(kDarkSurfaceProperty, true);
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);

  auto* row = new QHBoxLayout(this);
  setStartEndMargins(row, {0, 4, 8, 4});
  row->setSpacing(0);

  auto* left = new QWidget(this);
  left->setFixedWidth(kLeftBlock);
  auto* leftRow = new QHBoxLayout(left);
  leftRow->setContentsMargins(0, 0, 0, 0);
  leftRow->setSpacing(0);
  auto* icon = new DoubleClickIcon(
      [this] {
        if (actions_->startTutorial) actions_->startTutorial(this);
      },
      left);
  icon->setObjectName(QStringLiteral("appIcon"));
  icon->setBehind(QColor::fromRgba(PrintStepBar::kBackground));
  leftRow->addWidget(icon);
  auto* ownerBox = new QFrame(left);
  ownerBox->setObjectName(QStringLiteral("ownerIconBox"));
  setRole(ownerBox, roles::roundedIcon);
  ownerBox->setFixedSize(40, 40);
  auto* ownerLayout = new QVBoxLayout(ownerBox);
  ownerLayout->setContentsMargins(0, 0, 0, 0);
  // Read once, while the bar is built, so this entry has to be filled before then. The other
  // actions are looked up when they are used and may be filled later.
  if (actions_->ownerIcon) ownerLayout->addWidget(actions_->ownerIcon(ownerBox));
  leftRow->addWidget(ownerBox);
  row->addWidget(left);

  middle_ = new QWidget(this);
  middle_->setObjectName(QStringLiteral("topBarMiddle"));
  auto* middleRow = new QHBoxLayout(middle_);
  middleRow->setContentsMargins(0, 0, 0, 0);
  // The offline text and the step bar share this row; refresh shows exactly one of them.
  offlineText_ =
      makeTextLabel(TextRole::titleLarge, texts.main_appBar_offlineMode(), middle_, QStringLiteral("offlineText"));
  setRole(offlineText_, roles::whiteText);
  middleRow->addWidget(offlineText_);
  stepBar_ = new PrintStepBar({state_, printer_, options_, navigator_}, middle_);
  middleRow->addWidget(stepBar_);
  row->addWidget(middle_, 1);

  auto* menu = new GlyphButton(glyph::moreVert, this);
  menuButton_ = menu;
  menuButton_->setObjectName(QStringLiteral("menuButton"));
  setTutorialTarget(menuButton_, TutorialTarget::menuButton);
  connect(menuButton_, &QToolButton::clicked, this, &MainTopBar::showMenu);
  row->addWidget(menuButton_);
  auto* settingsButton = new GlyphButton(glyph::settings, this);
  settingsButton_ = settingsButton;
  settingsButton_->setObjectName(QStringLiteral("settingsButton"));
  setTutorialTarget(settingsButton_, TutorialTarget::settingsButton);
  connect(settingsButton_, &QToolButton::clicked, this, [this] {
    if (RouteStack* stack = routes_ ? routes_ : rootRouteStack()) stack->pushNamed(QStringLiteral("/settings"));
  });
  row->addWidget(settingsButton_);

  connect(state_, &AppState::changed, this, &MainTopBar::refresh);
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  // A finished update clears the pending one without a change notice.
  connect(printer_, &PrinterModel::updateFinished, this, &MainTopBar::refresh);
  connect(options_, &PrintOptionsModel::changed, this, &MainTopBar::refresh);
  connect(settings_, &AppSettings::changed, this, &MainTopBar::refresh);
  // The connections report only later changes, so the first look has to be set here.
  refresh();
}

TopBarValues MainTopBar::values() const { return topBarValues(*state_, *printer_, *options_, *settings_); }

// The casts here and in refresh hold because the constructor makes both buttons as GlyphButton, a
// type known only inside this file. A button of another type would break them without a compile
// error.
QColor MainTopBar::menuIconColour() const { return static_cast<GlyphButton*>(menuButton_)->colour(); }
bool MainTopBar::menuBadgeShown() const { return static_cast<GlyphButton*>(menuButton_)->badge(); }
bool MainTopBar::settingsBadgeShown() const { return static_cast<GlyphButton*>(settingsButton_)->badge(); }

void MainTopBar::refresh() {
  const TopBarValues v = values();
  const AppLocalizations& texts = AppLocalizations::of(this);
  offlineText_->setVisible(v.offline);
  stepBar_->setVisible(!v.offline);
  // The dot shows exactly when menuItems lists an update entry. A cloud offer exists only behind
  // the firmware gate, so when both kinds of update are present, the pending printer update is
  // listed.
  static_cast<GlyphButton*>(menuButton_)
      ->setLook(v.preparationChanged ? QColor::fromRgba(kAmber) : QColor(Qt::white),
                (v.printerUpdate && v.gate) || v.cloudOffer.has_value());
  static_cast<GlyphButton*>(settingsButton_)->setLook(Qt::white, v.lowBand);
  const QString tooltip = v.lowBand ? texts.main_appBar_No5Ghz() : texts.settings_title();
  // Equal text is not set again, which spares a tooltip change event on each refresh.
  if (settingsButton_->toolTip() != tooltip) settingsButton_->setToolTip(tooltip);
}

// In a window narrower than the side blocks the difference is negative, so the width is held at 0.
void MainTopBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The middle block takes the window's width less the side blocks.
  middle_->setFixedWidth(std::max(0, width() - kSideRoom));
}

// Lists the entries in the order shown. Steps 0 and 1 add their own at the top, closed by a
// divider; the later steps have only the shared ones. An entry that is listed but disabled still
// appears, and cannot be run.
std::vector<MenuEntry> MainTopBar::menuItems() const {
  const TopBarValues v = values();
  const AppLocalizations& texts = AppLocalizations::of(this);
  std::vector<MenuEntry> entries;
  // The returned reference points into the vector and may dangle once another entry or divider is
  // added. Extra fields such as the tile or the tooltip must be set before the next call.
  const auto entry = [&entries](const char* id, QString text, bool enabled,
                                void (MainTopBar::*action)()) -> MenuEntry& {
    MenuEntry& added = entries.emplace_back();
    added.id = QString::fromLatin1(id);
    added.text = std::move(text);
    added.enabled = enabled;
    added.action = action;
    return added;
  };
  // A divider is told by its null action, which showMenu draws as a rule, and its empty id keeps
  // onMenu from finding it.
  const auto divider = [&entries] {
    MenuEntry& added = entries.emplace_back();
    added.enabled = false;
    added.height = 16;
  };
  if (v.step == 1) {
    // Homing and moving to a position need an idle printer; the axis control entry below stays
    // enabled in every state.
    entry("driveHome", texts.control_buttons_ResetToStart(), v.idle, &MainTopBar::driveHome);
    entry("moveToPosition", texts.control_buttons_MoveToPos(), v.idle, &MainTopBar::moveToPosition);
    MenuEntry& increment = entry("increment", texts.control_buttons_StepAxis(), true, &MainTopBar::openAxisControl);
    increment.tooltip = texts.control_buttons_StepAxis_dia_description();
    // Captures copies of the flag and the text, because the tile is built after this method has
    // returned and its locals are gone.
    increment.tile = [servix = v.servixMode, text = increment.text](const PrintSettingsStores&,
                                                                    QWidget* parent) -> MenuTile* {
      return new AxisControlMenuTile(servix, text, parent);
    };
    divider();
  } else if (v.step == 0) {
    // The preparation entries show their tiles: the current values, amber where changed.
    const bool free = !v.fileSelected;
    // Once a file is selected in the print options, this entry and the three after it stay visible
    // but disabled.
    entry("dpi", texts.general_dpi(), free, &MainTopBar::openDpi).tile =
        [](const PrintSettingsStores& stores, QWidget* parent) -> MenuTile* { return new DpiMenuTile(stores, parent); };
    entry("imageSize", texts.prepare_image_size(), free, &MainTopBar::openImageSize).tile =
        [](const PrintSettingsStores&, QWidget* parent) -> MenuTile* { return new ImageSizeMenuTile(parent); };
    entry("icc", texts.general_icc(), free, &MainTopBar::openIcc).tile =
        [](const PrintSettingsStores& stores, QWidget* parent) -> MenuTile* { return new IccMenuTile(stores, parent); };
    entry("intensity", texts.prepare_intensities(), free, &MainTopBar::openIntensity).tile =
        [](const PrintSettingsStores& stores, QWidget* parent) -> MenuTile* {
      return new IntensityMenuTile(stores, parent);
    };
    divider();
  }
  // At most one update entry appears. A pending printer update hides the cloud offer, and below
  // firmware 2.1.3 neither is listed, since the offer passed the same gate when it was derived.
  if (v.printerUpdate && v.gate) {
    entry("update", texts.update_OTA_title(), true, &MainTopBar::installUpdate);
  } else if (v.cloudOffer && !v.printerUpdate) {
    entry("downloadUpdate", texts.update_title(), true, &MainTopBar::downloadUpdate);
  }
  // Below firmware 2.1.3 the menu has neither refresh nor shutdown; about and logs are listed in
  // every case.
  if (v.gate) {
    entry("refresh", texts.main_appBar_refresh(), true, &MainTopBar::refreshPrinter);
    entry("shutdown", texts.main_appBar_shutdownPrinter(), true, &MainTopBar::openShutdownDialog);
  }
  entry("about", texts.main_about_title(), true, &MainTopBar::showAbout).tutorialTarget = TutorialTarget::aboutEntry;
  entry("logs", texts.logs_title(), true, &MainTopBar::openLogs);
  return entries;
}

// Gives dialogs something to open from: the context of the given navigator, or of the root one
// when none was given, and the bar's own window while that navigator has no context.
QWidget* MainTopBar::context() const {
  RootNavigator& navigator = navigator_ ? *navigator_ : navigatorKey();
  return navigator.hasContext() ? navigator.context() : window();
}

// Builds a new menu each time, so entries, tiles and texts match the moment of opening. The menu
// deletes itself on closing and takes its actions and the file selection with it, as they are its
// children.
void MainTopBar::showMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("mainMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The ICC tile's switch follows the printer file chosen in the options.
  auto* selection = new OptionsFileSelection(*options_, menu);
  // Where the tiles' texts start, past their icons; plain rows start their texts there too.
  int textIndent = 0;
  // The indent is final only after the last tile is built, so rows without an icon are collected
  // here and styled after the loop.
  std::vector<QPushButton*> plainRows;
  for (const MenuEntry& entry : menuItems()) {
    // Each entry is an action of the menu; its row is drawn as a widget, for the look of the
    // tiles and the rows beside them.
    auto* action = new QWidgetAction(menu);
    if (entry.action == nullptr) {
      auto* line = new QFrame;
      line->setFixedHeight(entry.height);
      auto* rule = new QFrame(line);
      rule->setFrameShape(QFrame::HLine);
      rule->setFrameShadow(QFrame::Plain);
      rule->setObjectName(QStringLiteral("menuRule"));
      setRole(rule, roles::divider);
      auto* ruleLayout = new QVBoxLayout(line);
      ruleLayout->setContentsMargins(0, 0, 0, 0);
      ruleLayout->addWidget(rule);
      action->setDefaultWidget(line);
      menu->addAction(action);
      continue;
    }
    // An ampersand in a translated text would otherwise be read as a shortcut mark and vanish from
    // the row.
    action->setText(escapeMnemonics(entry.text));
    action->setEnabled(entry.enabled);
    // The action pointer and the id are copied into the handler, because the list of entries is a
    // temporary that ends with the loop, long before a click.
    connect(action, &QAction::triggered, this,
            [this, run = entry.action, name = entry.id] { runWhileOffered(run, name); });
    auto* button = new QPushButton(escapeMnemonics(entry.text));
    button->setFlat(true);
    button->setFixedHeight(entry.height);
    button->setMinimumWidth(220);
    button->setEnabled(entry.enabled);
    // Menu rows, not the theme's filled buttons.
    button->setProperty("menuRow", true);
    if (entry.tile) {
      MenuTile* tile = entry.tile(PrintSettingsStores{settings_, selection, navigator_, {}}, button);
      // The tile draws the text itself, so the button's own text is cleared to keep it from
      // showing behind the tile.
      button->setText(QString());
      auto* inside = new QHBoxLayout(button);
      inside->setContentsMargins(8, 0, 8, 0);
      inside->addWidget(tile);
      // The extra 16 are the left and right margins of 8 around the tile: a 240-wide tile gives a
      // row of at least 256, a 150-wide one stays at 220.
      button->setMinimumWidth(std::max(220, tile->sizeHint().width() + 16));
      // Adds up what lies before the tile's text. With a tile margin of 16, an icon of 24 and a
      // spacing of 12, the text starts at 8 + 16 + 24 + 12 = 60. The widest tile decides for the
      // plain rows.
      const QMargins margins = tile->layout()->contentsMargins();
      textIndent = std::max(textIndent, inside->contentsMargins().left() + margins.left() +
                                            tile->icon()->sizeHint().width() + tile->layout()->spacing());
    } else {
      plainRows.push_back(button);
    }
    if (entry.tutorialTarget) setTutorialTarget(button, *entry.tutorialTarget);
    // A click on the row chooses the entry, as the menu's own keys do.
    QPointer<QMenu> guarded(menu);
    // The menu closes first, so that a dialog opened by the action does not appear under it.
    // Closing only schedules the deletion, which leaves the action alive for the trigger that
    // follows.
    connect(button, &QPushButton::clicked, action, [guarded, action] {
      if (guarded) guarded->close();
      action->trigger();
    });
    QWidget* shown = button;
    if (!entry.tooltip.isEmpty()) shown = new LongPressTooltip(entry.tooltip, button);
    action->setDefaultWidget(shown);
    menu->addAction(action);
  }
  if (textIndent > 0) {
    for (QPushButton* row : plainRows) {
      // kit-exempt: a row without an icon indents its text to the iconed rows' text
      row->setStyleSheet(QStringLiteral("QPushButton { padding: 0 %1px; }").arg(textIndent));
    }
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Left-to-right, the menu's right edge is lined up with the button's: with that edge at x = 1000
  // and a menu 260 wide, the requested point is x = 740. Right-to-left starts from the button's
  // left edge instead.
  const QPoint anchor = menuButton_->mapToGlobal(rtl ? QPoint(0, menuButton_->height())
                                                     : QPoint(menuButton_->width(), menuButton_->height()));
  popupWithFirstEntry(menu, rtl ? anchor : anchor - QPoint(menu->sizeHint().width(), 0), menuButton_);
}

// Runs an entry by its id, under the same check as a click in the menu. An unknown or empty id
// gives a null action, which is logged and dropped.
void MainTopBar::onMenu(const QString& id) {
  const auto entries = menuItems();
  const auto found =
      std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& e) { return !e.id.isEmpty() && e.id == id; });
  runWhileOffered(found == entries.end() ? nullptr : found->action, id);
}

void MainTopBar::runWhileOffered(void (MainTopBar::*action)(), const QString& name) {
  // Only an entry the menu would show enabled right now runs: its condition may have gone since
  // the menu opened.
  const auto entries = menuItems();
  // Entries are matched by their method, which works because no two entries of a menu share one; a
  // new entry needs its own method too. The null test keeps a null action from matching a divider.
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const MenuEntry& e) { return action != nullptr && e.action == action; });
  if (found == entries.end() || !found->enabled) {
    barLog().info(QStringLiteral("Menu entry %1 is not available").arg(name));
    return;
  }
  (this->*action)();
}

// Sends a single beep and then subscribes to all topics again; no result of either is looked at
// here.
void MainTopBar::refreshPrinter() {
  k5::maintenance::Beep beep;
  beep.set_times(1);
  beep.set_length(100);
  beep.set_gap(1);
  printer_->sendCommand(protocol::makeDeviceMessage({.beep = beep}));
  printer_->subscribeAllTopics();
}

// The connection state is read at the moment of the click and handed over as a plain value, so it
// does not follow later changes.
void MainTopBar::showAbout() {
  if (actions_->showAbout) actions_->showAbout(context(), printer_->connected());
}

void MainTopBar::openLogs() {
  if (RouteStack* stack = routes_ ? routes_ : rootRouteStack()) stack->pushNamed(QStringLiteral("/logs"));
}

// Each axis gets its own message, X before Y, built from the same object. Firmware 2.1.20 receives
// only X; from 2.1.21 on, Y follows at once without waiting for X to finish.
void MainTopBar::driveHome() {
  k5::control::DriveHome home;
  home.set_axis(k5::control::X);
  printer_->sendCommand(protocol::makeDeviceMessage({.driveHome = home}));
  if (printer_->isFirmwareAtLeast(QStringLiteral("2.1.21"))) {
    home.set_axis(k5::control::Y);
    printer_->sendCommand(protocol::makeDeviceMessage({.driveHome = home}));
  }
}

// The openers from here to openIntensity share one pattern: an entry that no feature has filled
// makes the click do nothing.
void MainTopBar::moveToPosition() {
  if (actions_->moveToPosition) actions_->moveToPosition(context());
}

void MainTopBar::openAxisControl() {
  if (actions_->axisControl) actions_->axisControl(context());
}

void MainTopBar::openDpi() {
  if (actions_->dpi) actions_->dpi(context());
}

void MainTopBar::openIcc() {
  if (actions_->icc) actions_->icc(context());
}

void MainTopBar::openImageSize() {
  if (actions_->imageSize) actions_->imageSize(context());
}

void MainTopBar::openIntensity() {
  if (actions_->intensity) actions_->intensity(context());
}

// The update is derived afresh and tested before it is dereferenced, since it is absent when none
// is pending or the printer has become busy.
void MainTopBar::installUpdate() {
  const TopBarValues v = values();
  if (actions_->installUpdate && v.printerUpdate) actions_->installUpdate(context(), *v.printerUpdate);
}

// The artifact is passed by reference to a local copy that ends with this call, so a receiver that
// needs it longer has to copy it.
void MainTopBar::downloadUpdate() {
  const TopBarValues v = values();
  if (actions_->downloadUpdate && v.cloudOffer) actions_->downloadUpdate(context(), *v.cloudOffer);
}

// Opening the dialog sends nothing to the printer; the shutdown command leaves only from the
// confirm button's handler.
void MainTopBar::openShutdownDialog() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  // The question is the dialog's whole content.
  auto* dialog = new MessageDialog(nullptr, QStringLiteral("shutdownDialog"), QString(),
                                   texts.main_appBar_shutdownPrinter_dia_title());
  dialog->setWindowTitle(texts.main_appBar_shutdownPrinter());
  dialog->messageLabel()->setObjectName(QStringLiteral("title"));
  dialog->column()->setSpacing(16);
  QPushButton* cancel =
      dialog->addButton(texts.general_cancel(), QStringLiteral("cancelButton"), ButtonRole::secondary);
  connectCloseAction(cancel);
  QPushButton* confirm =
      dialog->addButton(texts.main_appBar_shutdownPrinter(), QStringLiteral("confirmButton"), ButtonRole::destructive);
  // The guarded pointer turns null if the printer model is destroyed while the dialog is open;
  // confirming then just closes the dialog.
  QPointer<PrinterModel> printer(printer_);
  connect(confirm, &QPushButton::clicked, dialog, [printer, confirm] {
    if (printer) printer->sendCommand(protocol::makeDeviceMessage({.shutdown = k5::Keepalive()}));
    closeOwningDialog(confirm, QDialog::Accepted);
  });
  // The focus opens on the safe answer; shutting down takes a move to its button.
  for (QPushButton* b : {cancel, confirm}) b->setAutoDefault(false);
  // With auto-default off on both buttons, moving the focus does not shift the default, so Enter
  // stays with cancel.
  cancel->setDefault(true);
  openDialogFrom(this, dialog, navigator_);
}

}  // namespace kv
