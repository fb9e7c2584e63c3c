/*
 * Maps route strings to settings pages through one static table, which also supplies each page's
 * id, title, description and icon. The public functions look a route up with find() and then use
 * the entry's member pointers or its build function, so a new page needs just one new row to
 * appear in the route list, the builders and the icon lookup. An unknown route gives a null
 * widget, an empty text or an empty icon rather than an error. The table and the route list are
 * built on first use and kept for the life of the program.
 */
#include "settings/pages/printer_settings_routes.h"

#include "foundation/theme.h"
#include "foundation/widgets/glyph_icon.h"
#include "l10n/app_localizations.h"
#include "settings/calibration/calibration_pages.h"
#include "settings/pages/head_pages.h"
#include "settings/pages/motion_pages.h"
#include "settings/pages/problem_solving_page.h"
#include "settings/servix/servix_mode.h"
#include "settings/pages/settings_frame.h"
#include "settings/wifi/wifi_pages.h"

#include <QPainter>
#include <QPixmap>
#include <QScrollArea>

#include <functional>

namespace kv {

namespace {

// Title and description are pointers to AppLocalizations methods, not finished texts. The table is
// built once, so stored strings would stay in the language of that moment; the pointers are called
// on the current localization at each lookup.
struct RouteEntry {
  const char* route;
  const char* pageId;
  QString (AppLocalizations::*title)() const;
  QString (AppLocalizations::*description)() const;  // null: none
  char16_t glyph;                                    // of the shipped icon font; 0: an image
  std::function<QWidget*(const SettingsPageStores&, QWidget*)> build;
};

// Fits page classes whose constructor takes the stores and a parent, in that order. Pages with
// other arguments have their own lambda in the table.
template <typename Page>
std::function<QWidget*(const SettingsPageStores&, QWidget*)> builder() {
  return [](const SettingsPageStores& stores, QWidget* parent) { return new Page(stores, parent); };
}

const std::vector<RouteEntry>& entries() {
  // Never changed after it is built, which lets find() hand out pointers to its elements that stay
  // valid.
  static const std::vector<RouteEntry> table = {
      {"/wifi", "wifi", &AppLocalizations::settings_wifi_title, &AppLocalizations::settings_wifi_info_markdown,
       glyph::wifi,
       [](const SettingsPageStores& stores, QWidget* parent) {
         return new WifiChannelTableLoader(stores, QString::fromLatin1(kWifiChannelAsset), parent);
       }},
      {"/speed", "speed", &AppLocalizations::settings_advanced_ySpeed_title,
       &AppLocalizations::settings_advanced_ySpeed_info, glyph::avTimer, builder<SpeedPage>()},
      {"/distance_control_mode", "distance_control_mode", &AppLocalizations::settings_advanced_zAxis_title,
       &AppLocalizations::settings_advanced_zAxis_info, glyph::straighten, builder<DistanceControlModePage>()},
      {"/calibration", "calibration", &AppLocalizations::settings_calibration_title,
       &AppLocalizations::settings_calibration_info, glyph::tune,
       [](const SettingsPageStores& stores, QWidget* parent) { return new CalibrationPage(stores, {}, parent); }},
      {"/ink_temperature", "ink_temperature", &AppLocalizations::settings_advanced_inkTemp_title,
       &AppLocalizations::settings_advanced_inkTemp_info, glyph::whatshot, builder<InkTemperaturePage>()},
      {"/dwell_time", "dwell_time", &AppLocalizations::settings_dwell_title, &AppLocalizations::settings_dwell_info,
       glyph::timer, builder<DwellTimePage>()},
      {"/uv_intensity", "uv_intensity", &AppLocalizations::settings_advanced_uvIntensity_title,
       &AppLocalizations::settings_advanced_uvIntensity_info, glyph::wbSunny, builder<UvIntensityPage>()},
      {"/beeper_len", "beeper_len", &AppLocalizations::settings_beeper_length_title,
       &AppLocalizations::settings_beeper_length_info, glyph::volumeUp, builder<BeeperLengthPage>()},
      {"/laser_offset", "laser_offset", &AppLocalizations::settings_advanced_laserOffset_title,
       &AppLocalizations::settings_advanced_laserOffset_info, glyph::myLocation, builder<LaserOffsetPage>()},
      {"/disconnect_behaviour", "disconnect_behaviour", &AppLocalizations::settings_advanced_disconnectBehaviour_title,
       &AppLocalizations::settings_advanced_disconnectBehaviour_info, glyph::wifiOff,
       builder<DisconnectBehaviourPage>()},
      {"/ink_shot_count", "ink_shot_count", &AppLocalizations::settings_advanced_inkShotCount_title,
       &AppLocalizations::settings_advanced_inkShotCount_info, glyph::opacity, builder<InkShotCountPage>()},
      {"/wheel_diameter", "wheel_diameter", &AppLocalizations::settings_advanced_wheelDiameter_title,
       &AppLocalizations::settings_advanced_wheelDiameter_info, 0, builder<WheelDiameterPage>()},
      {"/problemsolving", "problemsolving", &AppLocalizations::settings_advanced_problemsolving_title, nullptr,
       glyph::help, [](const SettingsPageStores&, QWidget* parent) { return new ProblemSolvingPage(parent); }},
      {"/servix_mode", "servix_mode", &AppLocalizations::settings_advanced_servixMode_title,
       &AppLocalizations::settings_advanced_servixMode_info, glyph::build,
       [](const SettingsPageStores& stores, QWidget* parent) {
         // The initializer is positional and puts the settings before the printer, the reverse of
         // their order in SettingsPageStores.
         return new ServixModePage(ServixModeStores{stores.settings, stores.printer}, parent);
       }},
  };
  return table;
}

// Compares the whole route, leading slash included and case-sensitive: "/wifi" is found, "wifi" is
// not. The first match wins, so a duplicate route further down would never be reached.
const RouteEntry* find(const QString& route) {
  for (const RouteEntry& entry : entries()) {
    if (route == QLatin1String(entry.route)) return &entry;
  }
  return nullptr;
}

// Draws the glyph into a pixmap with the text colour of the theme at the time of the call. The
// colour is fixed in the image, so an icon has to be requested again after a theme change.
QIcon glyphIcon(char16_t glyph) {
  constexpr int kSize = 48;
  QPixmap pixmap(kSize, kSize);
  // A new QPixmap has undefined content; without the fill, stray pixels could show around the
  // glyph.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setFont(glyphFont(kIconsFontFamily, kSize));
  painter.setPen(AppTheme::current().colors().onSurface);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, glyphText(glyph));
  // Ends painting before the pixmap is copied into the icon, as a pixmap should not be copied
  // while a painter is active on it.
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

const std::vector<PrinterSettingsRoute>& printerSettingsRoutes() {
  // The list is derived from the table, in the same order, so the two can't drift apart.
  static const std::vector<PrinterSettingsRoute> routes = [] {
    std::vector<PrinterSettingsRoute> out;
    for (const RouteEntry& entry : entries()) {
      out.push_back({QString::fromLatin1(entry.route), QString::fromLatin1(entry.pageId)});
    }
    return out;
  }();
  return routes;
}

// Wraps the page in a scroll area and that in a SettingsSubPage, which adds the header and, where
// it is guarded, the save button. A null editor in the stores is passed on as it is, and the
// sub-page looks it up when it needs one.
QWidget* buildPrinterSettingsSubPage(const QString& route, QWidget* parent, const SettingsPageStores& stores) {
  const RouteEntry* entry = find(route);
  if (entry == nullptr) return nullptr;
  const AppLocalizations& l10n = AppLocalizations::of(parent);
  // The page scrolls under its header; the header and the save button stay.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("settingsSubPageScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // An empty description makes the header leave out its info button, as for "/problemsolving".
  const QString description = entry->description != nullptr ? (l10n.*entry->description)() : QString();
  auto* subPage = new SettingsSubPage(QString::fromLatin1(entry->pageId), (l10n.*entry->title)(), description, scroll,
                                      stores.editor, parent);
  // The scroll area was created without a parent, but the sub-page has adopted it by now, so the
  // page is built inside a complete widget chain. setWidget() then takes ownership of the page.
  scroll->setWidget(entry->build(stores, scroll));
  return subPage;
}

QWidget* buildPrinterSettingsPage(const QString& route, const SettingsPageStores& stores, QWidget* parent) {
  const RouteEntry* entry = find(route);
  return entry != nullptr ? entry->build(stores, parent) : nullptr;
}

QString printerSettingsRouteDescription(const QString& route, const QObject* context) {
  const RouteEntry* entry = find(route);
  return entry != nullptr && entry->description != nullptr ? (AppLocalizations::of(context).*entry->description)()
                                                           : QString();
}

QIcon printerSettingsGlyphIcon(char16_t glyph) { return glyphIcon(glyph); }

QString printerSettingsRouteTitle(const QString& route, const QObject* context) {
  const RouteEntry* entry = find(route);
  return entry != nullptr ? (AppLocalizations::of(context).*entry->title)() : QString();
}

// Glyph 0 marks an entry that uses an image instead of the icon font. The unknown route is handled
// first, since the entry is read after that.
QIcon printerSettingsRouteIcon(const QString& route) {
  const RouteEntry* entry = find(route);
  if (entry == nullptr) return {};
  if (entry->glyph == 0) return themedImageIcon(QStringLiteral(":/assets/images/icons/overlapping.png"));
  return glyphIcon(entry->glyph);
}

}  // namespace kv
