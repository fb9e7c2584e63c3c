/*
 * Lays out the settings page's top bar and turns its clicks into actions. Back and drawer clicks
 * are passed on as signals for the owner to handle, while refresh and logs act directly on the
 * printer model and the root route stack.
 */
#include "settings/pages/settings_app_bar.h"

#include "foundation/route_stack.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/icon_button.h"
#include "foundation/widgets/label.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kv {

namespace {

QToolButton* barButton(QWidget* parent, const char* name, char32_t glyph, const QString& tip, bool mirrored = false) {
  return new IconButton(glyph, QString::fromLatin1(name), tip, parent, {.mirrored = mirrored});
}

}  // namespace

SettingsAppBar::SettingsAppBar(bool narrow, PrinterModel* printer, QWidget* parent)
    : QWidget(parent), narrow_(narrow), printer_(&storeOrLocated(printer)) {
  setObjectName(QStringLiteral("settingsAppBar"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  // The back arrow is mirrored in right-to-left layouts so that it points towards the previous
  // page.
  back_ = barButton(this, "backButton", glyph::arrowBack, l10n.general_back(), kv::isRightToLeft(parent));
  drawer_ = barButton(this, "drawerButton", glyph::menu, l10n.settings_title());
  row->addWidget(back_);
  row->addWidget(drawer_);
  title_ = makePageTitle(l10n.settings_title(), TextRole::headlineSmall, this, QStringLiteral("pageTitle"));
  // The title takes the spare width, which pushes refresh and logs to the far end.
  row->addWidget(title_, 1);
  refresh_ = barButton(this, "refreshButton", glyph::refresh, l10n.main_appBar_refresh());
  logs_ = barButton(this, "logsButton", glyph::description, l10n.logs_title());
  row->addWidget(refresh_);
  row->addWidget(logs_);
  connect(back_, &QToolButton::clicked, this, &SettingsAppBar::backRequested);
  connect(drawer_, &QToolButton::clicked, this, &SettingsAppBar::drawerRequested);
  // This is PrinterModel's own connect(), not Qt's signal connection.
  connect(refresh_, &QToolButton::clicked, this, [this] { printer_->connect(); });
  connect(logs_, &QToolButton::clicked, this, [] {
    // Looked up at click time; without a root stack the click does nothing.
    if (RouteStack* stack = rootRouteStack()) stack->pushNamed(QStringLiteral("/logs"));
  });
  // Comes last because it sets the visibility of buttons that must exist by then.
  setNarrow(narrow);
}

void SettingsAppBar::setNarrow(bool narrow) {
  narrow_ = narrow;
  // The back button stays in the wide layout too: the page has no other way out.
  back_->setVisible(true);
  drawer_->setVisible(narrow);
}

}  // namespace kv
