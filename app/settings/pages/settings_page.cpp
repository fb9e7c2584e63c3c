/*
 * Builds the settings screen from a menu and the page of the selected entry, and swaps both when
 * the selection, the offline mode or the firmware gate changes. A press on a menu entry goes
 * through select(), which waits for the editor's discard answer before it stores the new entry and
 * rebuilds menu and content. The menu's buttons live in the side panel or in the drawer, depending
 * on narrow_, and rebuildMenu() moves them by making new ones. The save button and the drawer lie
 * outside the layouts, so placeFloating() has to run after a resize or a rebuild. The shownGate_
 * and shownOffline_ fields record what is on screen, so that a change signal rebuilds when one of
 * them differs.
 */
#include "settings/pages/settings_page.h"

#include "controls/widgets/firmware_requirement_notice.h"
#include "foundation/app_settings.h"
#include "foundation/bidi_text.h"
#include "foundation/route_stack.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "settings/pages/advanced_settings.h"
#include "settings/pages/app_settings_page.h"
#include "settings/editor/printer_settings_editor.h"
#include "settings/pages/printer_settings_routes.h"
#include "settings/pages/settings_app_bar.h"
#include "settings/pages/settings_frame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int kEntryHeight = 52;
constexpr int kEntryIcon = 24;
constexpr int kSaveSize = 56;
constexpr int kSaveMargin = 16;

// The routes of the menu's printer pages, by entry.
QString entryRoute(int entry) {
  // The app settings and the advanced entry have no route here and get an empty string;
  // rebuildContent() and buildEntryPage() handle those two before they ask for a route.
  switch (entry) {
    case SettingsPage::wifi:
      return QStringLiteral("/wifi");
    case SettingsPage::calibration:
      return QStringLiteral("/calibration");
    case SettingsPage::inkTemperature:
      return QStringLiteral("/ink_temperature");
    case SettingsPage::speeds:
      return QStringLiteral("/speed");
    case SettingsPage::distanceControlMode:
      return QStringLiteral("/distance_control_mode");
    default:
      return {};
  }
}

}  // namespace

// ---- SettingsMenuEntry --------------------------------------------------------------------------

SettingsMenuEntry::SettingsMenuEntry(bool selected, const QString& title, const QIcon& icon, QWidget* parent)
    : QAbstractButton(parent), selected_(selected) {
  setText(title);
  setIcon(icon);
  setIconSize(QSize(kEntryIcon, kEntryIcon));
  setToolTip(title);
  setAccessibleName(title);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setProperty(kSelectedEntryProperty, selected);
}

QSize SettingsMenuEntry::sizeHint() const {
  // Margin, icon, gap, text and margin in a row, the same numbers paintEvent() uses: a title 100
  // wide gives 16 + 24 + 12 + 100 + 16 = 168. Change them in both places.
  return {16 + kEntryIcon + 12 + fontMetrics().horizontalAdvance(text()) + 16, kEntryHeight};
}

void SettingsMenuEntry::paintEvent(QPaintEvent*) {
  const ColorScheme& colors = AppTheme::current().colors();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The ring goes around the pill with a gap of the surface between: on the pill's edge it
  // merged with the selected fill.
  const QRectF ringBox = QRectF(rect()).adjusted(3, 2, -3, -2);
  // At a height of 52 the ring's box is 48 high and the pill 42, with a corner radius of 21. The
  // ring's pen is 2 wide and reaches 1 inwards, which leaves a gap of 2.
  const QRectF pill = ringBox.adjusted(3, 3, -3, -3);
  QPainterPath path;
  path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  const SelectionColors selection = selectionColors(colors);
  if (selected_) {
    painter.fillPath(path, selection.fill);
  } else if (underMouse() || isDown()) {
    QColor hover = colors.onSurface;
    hover.setAlphaF(isDown() ? 0.12 : 0.08);
    painter.fillPath(path, hover);
  }
  if (hasFocus()) {
    // The ring the theme draws on the surface: the lime accent does not read on white.
    painter.setPen(QPen(focusRingColor(colors), 2));
    painter.drawRoundedRect(ringBox, ringBox.height() / 2, ringBox.height() / 2);
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QColor textColor = selected_ ? selection.onFill : colors.onSurfaceVariant;
  QRect iconRect(0, (height() - kEntryIcon) / 2, kEntryIcon, kEntryIcon);
  // The icon changes sides by hand in a right-to-left layout: in an entry 254 wide it starts at
  // 254 - 16 - 24 = 214 instead of 16.
  iconRect.moveLeft(rtl ? width() - 16 - kEntryIcon : 16);
  if (selected_ && !icon().isNull()) {
    // The icons are drawn in the surface's text colour: on the fill they take the text's.
    QPixmap tinted = icon().pixmap(iconRect.size(), devicePixelRatioF());
    QPainter tint(&tinted);
    // SourceIn keeps the icon's transparency and replaces its colour. The tint painter has to end
    // before the pixmap is drawn below.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(tinted.rect(), textColor);
    tint.end();
    painter.drawPixmap(iconRect, tinted);
  } else {
    icon().paint(&painter, iconRect);
  }
  QRect textRect = rect().adjusted(16 + kEntryIcon + 12, 0, -16, 0);
  if (rtl) textRect = rect().adjusted(16, 0, -(16 + kEntryIcon + 12), 0);
  QFont f = font();
  f.setBold(selected_);
  painter.setFont(f);
  painter.setPen(textColor);
  // Measured with the font that is drawn, since the bold title of the selected entry is wider than
  // the regular one.
  const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, textRect.width());
  // AlignAbsolute stops Qt from mirroring the alignment itself; the side is already chosen from
  // rtl and would otherwise be swapped twice.
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   bidi::paintedText(shown, layoutDirection()));
}

// ---- SettingsPage -------------------------------------------------------------------------------

SettingsPage::SettingsPage(QWidget* parent) : SettingsPage(SettingsPageStores{}, parent) {}

SettingsPage::SettingsPage(const SettingsPageStores& stores, QWidget* parent) : QWidget(parent), stores_(stores) {
  setObjectName(QStringLiteral("settingsPage"));
  // The stores are resolved before anything is built: the pointers are used without null checks
  // from here on, and the pages made later receive them too.
  stores_.printer = &storeOrLocated(stores.printer);
  stores_.settings = &storeOrLocated(stores.settings);
  stores_.editor = &storeOrLocated(stores.editor);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  appBar_ = new SettingsAppBar(false, stores_.printer, this);
  connect(appBar_, &SettingsAppBar::backRequested, this, &SettingsPage::goBack);
  connect(appBar_, &SettingsAppBar::drawerRequested, this, &SettingsPage::openDrawer);
  layout->addWidget(appBar_);

  body_ = new QHBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(0);
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("settingsMenuPanel"));
  panel_->setFixedWidth(kMenuWidth);
  auto* panelLayout = new QVBoxLayout(panel_);
  panelLayout->setContentsMargins(8, 8, 8, 8);
  panelLayout->setSpacing(2);
  body_->addWidget(panel_);
  auto* divider = new QFrame(this);
  divider->setObjectName(QStringLiteral("settingsMenuDivider"));
  divider->setFixedWidth(1);
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, AppTheme::current().colors().outlineVariant);
  divider->setPalette(dividerPalette);
  divider_ = divider;
  body_->addWidget(divider_);
  contentHost_ = new QWidget(this);
  contentLayout_ = new QVBoxLayout(contentHost_);
  contentLayout_->setContentsMargins(0, 0, 0, 0);
  body_->addWidget(contentHost_, 1);
  layout->addLayout(body_, 1);

  // The drawer lies over the whole page; a press on the scrim around it closes it.
  scrim_ = new QWidget(this);
  // The scrim is a child of the page outside its layout, and the drawer is a child of the scrim.
  // Hiding the scrim therefore closes the drawer, and drawerOpen() needs to look at the scrim
  // alone.
  scrim_->setObjectName(QStringLiteral("settingsDrawerScrim"));
  setRole(scrim_, roles::scrim);
  scrim_->setAttribute(Qt::WA_StyledBackground);
  scrim_->installEventFilter(this);
  scrim_->hide();
  drawer_ = new QFrame(scrim_);
  drawer_->setObjectName(QStringLiteral("settingsDrawer"));
  setRole(drawer_, roles::drawer);
  drawer_->setAttribute(Qt::WA_StyledBackground);
  auto* drawerLayout = new QVBoxLayout(drawer_);
  drawerLayout->setContentsMargins(8, 16, 8, 8);
  drawerLayout->setSpacing(2);

  connect(stores_.printer, &PrinterModel::changed, this, [this] {
    // Other printer changes leave the content alone; rebuilding on them would throw away the page
    // the user is working in.
    if (gateOpen() != shownGate_) rebuildContent();
  });
  connect(stores_.settings, &AppSettings::changed, this, [this] {
    if (stores_.settings->offlineMode() == shownOffline_) return;
    // Offline the menu holds just the first entry, so the selection moves there before the menu
    // and the content are rebuilt from it. Coming back online keeps that selection.
    if (stores_.settings->offlineMode()) selected_ = appSettings;
    rebuildMenu();
    rebuildContent();
  });
  // This is the width before the page is laid out; resizeEvent() switches the layout if the final
  // width falls on the other side of 600. The menu is built by applyLayout().
  narrow_ = width() < kNarrowWidth;
  applyLayout();
  rebuildContent();
}

std::vector<SettingsPage::MenuItem> SettingsPage::menuItems() const {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  // Indexed by the Entry values, so the order of the enum is the order of the menu. The loop fills
  // wifi to distanceControlMode, which must stay contiguous between appSettings and advanced.
  std::vector<MenuItem> items(entryCount);
  items[appSettings] = {l10n.settings_app_title(), l10n.settings_app_info(), printerSettingsGlyphIcon(glyph::settings)};
  for (int entry = wifi; entry < advanced; ++entry) {
    const QString route = entryRoute(entry);
    items[entry] = {printerSettingsRouteTitle(route, this), printerSettingsRouteDescription(route, this),
                    printerSettingsRouteIcon(route)};
  }
  items[advanced] = {l10n.settings_advanced_title(), l10n.settings_advanced_info(),
                     printerSettingsGlyphIcon(glyph::settingsApplications)};
  return items;
}

bool SettingsPage::gateOpen() const {
  return stores_.printer->isFirmwareAtLeast(QString::fromLatin1(kRequiredFirmware));
}

bool SettingsPage::drawerOpen() const { return scrim_->isVisible(); }

// Does nothing in the wide layout, where the drawer has no entries. The geometry is set before
// showing, and the focus goes to the selected entry, clamped to the last one: with one entry, a
// selection of 4 would give index 0.
void SettingsPage::openDrawer() {
  if (!narrow_) return;
  scrim_->setGeometry(rect());
  placeFloating();
  scrim_->show();
  scrim_->raise();
  if (!entries_.empty()) entries_[static_cast<size_t>(std::min<int>(selected_, int(entries_.size()) - 1))]->setFocus();
}

void SettingsPage::rebuildMenu() {
  // A rebuild can start from the click of one of these buttons, so they are deleted later, once
  // their signal has returned.
  for (SettingsMenuEntry* entry : entries_) entry->deleteLater();
  entries_.clear();
  QWidget* holder = narrow_ ? drawer_ : panel_;
  auto* layout = static_cast<QVBoxLayout*>(holder->layout());
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  // Recorded for the settings handler, which compares it with the current mode.
  shownOffline_ = stores_.settings->offlineMode();
  const std::vector<MenuItem> items = menuItems();
  const int count = shownOffline_ ? 1 : entryCount;  // offline: the app settings only
  for (int i = 0; i < count; ++i) {
    // The highlight is fixed when the button is made, which is why a new selection needs a new
    // menu.
    auto* button = new SettingsMenuEntry(i == selected_, items[size_t(i)].title, items[size_t(i)].icon, holder);
    button->setObjectName(QStringLiteral("settingsMenuEntry%1").arg(i));
    connect(button, &QAbstractButton::clicked, this, [this, i] { select(i); });
    layout->addWidget(button);
    button->show();  // the layout would only show it from the event loop
    entries_.push_back(button);
  }
  layout->addStretch(1);
  for (size_t i = 1; i < entries_.size(); ++i) setTabOrder(entries_[i - 1], entries_[i]);
}

// Switches the entry after the editor has agreed. Pressing the selected entry just closes the
// drawer, without a question and without rebuilding its page.
void SettingsPage::select(int entry) {
  // One question at a time: presses while the discard dialog is open are ignored.
  if (asking_ || stores_.editor->discardDialog() != nullptr) return;
  if (entry == selected_) {
    if (narrow_) scrim_->hide();
    return;
  }
  asking_ = true;
  // The answer may come after the page is gone; the guarded pointer lets the callback stop then.
  QPointer<SettingsPage> self(this);
  stores_.editor->confirmDiscardChanges(this, [self, entry](bool mayLeave) {
    if (!self) return;
    // Cleared before the answer is looked at, so that a refusal leaves the menu usable.
    self->asking_ = false;
    if (!mayLeave) return;
    // Both rebuilds read selected_, so it is set first. The key counts accepted switches; a
    // rebuild for the gate or the offline mode keeps it.
    self->selected_ = entry;
    ++self->contentKey_;
    self->rebuildMenu();
    self->rebuildContent();
    if (self->narrow_) self->scrim_->hide();
  });
}

QWidget* SettingsPage::buildEntryPage(int entry, QWidget* parent) {
  if (entry == appSettings) {
    AppSettingsPageStores services;
    services.settings = stores_.settings;
    services.printer = stores_.printer;
    return new AppSettingsPage(services, parent);
  }
  // The result may be null, which the caller checks before it fills the scroll area.
  return buildPrinterSettingsPage(entryRoute(entry), stores_, parent);
}

void SettingsPage::rebuildContent() {
  if (content_) {
    // The old page is deleted later, so it is taken out of the layout and hidden now; otherwise it
    // would share the space with the new one until then.
    contentLayout_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  advanced_ = nullptr;
  save_ = nullptr;
  shownGate_ = gateOpen();
  QWidget* built = nullptr;
  // The gate is tested first and so covers the advanced entry as well. The app settings stay
  // reachable whatever firmware the printer has.
  if (!shownGate_ && selected_ != appSettings) {
    built = new FirmwareRequirementNotice(QString::fromLatin1(kRequiredFirmware), *stores_.printer, *stores_.settings,
                                          contentHost_);
  } else if (selected_ == advanced) {
    advanced_ = new AdvancedSettingsNavigator(stores_, contentHost_);
    built = advanced_;
  } else {
    const MenuItem item = menuItems()[size_t(selected_)];
    auto* frame = new QWidget(contentHost_);
    frame->setObjectName(QStringLiteral("settingsEntryFrame"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SettingsPageHeader(item.title, item.description, true, frame));
    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName(QStringLiteral("settingsEntryScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    if (QWidget* page = buildEntryPage(selected_, scroll)) scroll->setWidget(page);
    column->addWidget(scroll, 1);
    // The save button floats in the corner below the page, never over a field.
    column->addSpacing(kSaveSize + kSaveMargin);
    // The button belongs to the frame and is deleted with it, but has no place in its layout. The
    // event filter reports the frame's resizes, so that placeFloating() can keep it in the corner.
    save_ = makeFloatingSaveButton(*stores_.editor, frame);
    frame->installEventFilter(this);
    built = frame;
  }
  built->setProperty("contentKey", contentKey_);
  content_ = built;
  contentLayout_->addWidget(built);
  built->show();
  placeFloating();
}

// Only the menu is rebuilt when the width crosses the limit; the content stays, with whatever was
// entered in it.
void SettingsPage::applyLayout() {
  appBar_->setNarrow(narrow_);
  panel_->setVisible(!narrow_);
  divider_->setVisible(!narrow_);
  if (!narrow_) scrim_->hide();
  rebuildMenu();
}

void SettingsPage::placeFloating() {
  if (scrim_->isVisible() || narrow_) {
    scrim_->setGeometry(rect());
    // At least 56 of the scrim stays free to press: a page 300 wide gets a drawer of 244, and from
    // 326 on it has the full 270.
    const int w = std::min(kMenuWidth, std::max(0, width() - 56));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    drawer_->setGeometry(rtl ? width() - w : 0, 0, w, height());
  }
  if (save_ && content_) {
    // In a frame of 600 by 500 the button lands at 528, 428. The corner is the right one in both
    // layout directions.
    save_->move(content_->width() - kSaveSize - kSaveMargin, content_->height() - kSaveSize - kSaveMargin);
    save_->raise();
  }
}

void SettingsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool narrow = width() < kNarrowWidth;
  if (narrow != narrow_) {
    narrow_ = narrow;
    applyLayout();
  }
  placeFloating();
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrim_) {
    if (event->type() == QEvent::MouseButtonPress) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      // Presses the drawer does not handle rise to the scrim, hence the test. Both positions are
      // in the scrim's coordinates.
      if (!drawer_->geometry().contains(at)) scrim_->hide();  // a press outside the drawer
      return true;
    }
    // The focus is on a menu entry while the drawer is open; an Escape the entry ignores passes up
    // through the drawer to the scrim.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      scrim_->hide();
      return true;
    }
  } else if (watched == content_ && event->type() == QEvent::Resize) {
    placeFloating();
  }
  return QWidget::eventFilter(watched, event);
}

void SettingsPage::goBack() {
  // Shares asking_ with select(), so leaving and switching can't ask at the same time.
  if (asking_ || stores_.editor->discardDialog() != nullptr) return;
  asking_ = true;
  QPointer<SettingsPage> self(this);
  stores_.editor->confirmDiscardChanges(this, [self](bool mayLeave) {
    if (self) self->asking_ = false;
    if (!mayLeave) return;
    if (RouteStack* stack = rootRouteStack()) stack->pop();
  });
}

}  // namespace kv
