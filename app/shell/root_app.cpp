/*
 * Builds the root widget inside the window's view and keeps two stacks in step: the route names
 * and the page widgets, where the page at an index belongs to the name at the same index and the
 * last one is shown. Pushing and popping change both. A settings change ends in applySettings,
 * which sets texts, layout direction and theme first and then has rebuildPages replace the pages
 * from the stored names. The constructor keeps a similar order: localization scope, settings,
 * first page, and only then the navigator's context and the settings connection.
 */
#include "shell/root_app.h"

#include "foundation/app_settings.h"
#include "foundation/navigator.h"
#include "foundation/theme.h"
#include "foundation/widgets/app_icon.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_scope.h"
#include "l10n/locale_choice.h"
#include "l10n/toolkit_translations.h"
#include "foundation/route_table.h"
#include "settings/updates/app_update_wrapper.h"
#include "settings/tutorial/tutorial_view.h"

#include <QApplication>
#include <QIcon>
#include <QLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <stdexcept>

namespace kv {
namespace {

// Follows the last root app constructed and turns null by itself when that one is destroyed.
QPointer<RootApp> g_rootApp;

QLayout* ensureLayout(QWidget* widget) {
  if (widget->layout() == nullptr) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  return widget->layout();
}

}  // namespace

RootPage::RootPage(const QString& routeName, const RouteTable& routes, QWidget* parent)
    : QWidget(parent), routeName_(routeName) {
  setObjectName(QStringLiteral("rootPage"));
  auto* layout = ensureLayout(this);
  QWidget* page = routes.build(routeName, this);
  // A null page becomes an exception; for the first route, built during start-up, it ends on the
  // start-up failure page.
  if (page == nullptr) throw std::logic_error("No page for the route " + routeName.toStdString());
  layout->addWidget(page);
}

QWidget* buildRoutePage(const QString& routeName, const RouteTable& routes, QWidget* parent) {
  auto* wrapper = new AppUpdateWrapper(parent);
  auto* tutorial = new TutorialView(wrapper);
  tutorial->setPage(new RootPage(routeName, routes, tutorial));
  wrapper->setPage(tutorial);
  wrapper->setProperty("routeName", routeName);
  return wrapper;
}

RootApp::RootApp(QWidget* view, RootNavigator& navigator, AppSettings& settings, const RouteTable& routes)
    : QWidget(view), navigator_(navigator), settings_(settings), routeTable_(routes) {
  setObjectName(QStringLiteral("rootApp"));
  // The window's size is the user's: long texts of a new language never widen it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  g_rootApp = this;
  setRootRouteStack(this);
  ensureLayout(view)->addWidget(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedLayout;
  outer->addLayout(stack_);
  // Parentless dialogs find the texts on the application object too.
  // The window icon is the icon file itself, its own dark tile, whatever the theme.
  const QImage icon = renderAppIcon(QSize(256, 256), 1.0, QColor(Qt::white));
  if (!icon.isNull()) windowIcon_ = QIcon(QPixmap::fromImage(icon));
  // The pointer is guarded because the application object, as parent, may delete the scope before
  // this widget goes; the destructor then deletes null, which does nothing.
  scope_ = new AppLocalizationsScope(language(), qApp ? static_cast<QObject*>(qApp) : static_cast<QObject*>(this));
  applySettings(true);
  routes_ << QStringLiteral("/");
  stack_->addWidget(buildRoutePage(routes_.last(), routeTable_, this));
  navigator_.setContext(this);
  connect(&settings_, &AppSettings::changed, this, [this] { applySettings(false); });
}

RootApp::~RootApp() {
  // The scope sits on the application object for parentless dialogs; it goes with the root.
  delete scope_.data();
  // Cleared only while it still points here, so a root app registered later keeps its place.
  if (rootRouteStack() == this) setRootRouteStack(nullptr);
  if (navigator_.context() == this) navigator_.setContext(nullptr);
}

RootApp* RootApp::of(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* app = qobject_cast<RootApp*>(const_cast<QWidget*>(w))) return app;
  }
  return g_rootApp.data();
}

QString RootApp::language() const {
  return l10n::chooseLanguage(settings_.locale().value_or(QString()), settings_.platformLocaleName());
}

QWidget* RootApp::currentPage() const { return stack_->currentWidget(); }

void RootApp::pushNamed(const QString& routeName) {
  routes_ << routeName;
  QWidget* page = buildRoutePage(routeName, routeTable_, this);
  // Adding to a stacked layout that already has a page doesn't switch to the new one, so it is
  // made current explicitly.
  stack_->addWidget(page);
  stack_->setCurrentWidget(page);
  emit routesChanged();
}

bool RootApp::pop() {
  if (routes_.size() <= 1) return false;
  routes_.removeLast();
  QWidget* top = stack_->widget(stack_->count() - 1);
  stack_->removeWidget(top);
  // Deferred, since the call may come from a control inside this very page, whose handler must
  // still return into a living object.
  top->deleteLater();
  stack_->setCurrentIndex(stack_->count() - 1);
  emit routesChanged();
  return true;
}

void RootApp::applySettings(bool force) {
  const ThemeMode mode = settings_.effectiveThemeMode();
  const std::optional<QString> locale = settings_.locale();
  // A signal that leaves the theme mode and locale as they were stops here; otherwise it would
  // rebuild the pages for nothing.
  if (!force && applied_ && mode == themeMode_ && locale == locale_) return;
  // Read before applied_ is set: false on the constructor's call, when the stack is still empty.
  const bool hadPages = applied_;
  themeMode_ = mode;
  locale_ = locale;
  applied_ = true;

  const QString code = language();
  scope_->setLanguage(code);
  // The toolkit's dialogs, buttons and menus speak the same language.
  if (!toolkitTexts_) {
    toolkitTexts_ = new l10n::ToolkitTranslations(code, this);
  } else {
    toolkitTexts_->setLanguage(code);
  }
  l10n::applyLayoutDirection(code);
  const Brightness brightness = brightnessFor(mode, platformPrefersDark());
  AppTheme::forBrightness(brightness).apply(qobject_cast<QApplication*>(QCoreApplication::instance()));
  if (QWidget* top = window()) {
    top->setWindowTitle(AppLocalizations::of(this).main_appTitle());
    if (!windowIcon_.isNull()) top->setWindowIcon(windowIcon_);
  }
  if (hadPages && !force) {
    rebuildPages();
    emit rebuilt();
  }
}

void RootApp::rebuildPages() {
  // Screens read their texts and colours when they are built: build every route's page anew.
  // The control that had the focus (a theme card chosen by keyboard) takes it again in the new
  // page, found by its name.
  QString focusedName;
  QWidget* focused = QApplication::focusWidget();
  if (QWidget* shown = stack_->currentWidget(); focused != nullptr && shown != nullptr && shown->isAncestorOf(focused))
    focusedName = focused->objectName();
  while (stack_->count() > 0) {
    QWidget* page = stack_->widget(0);
    stack_->removeWidget(page);
    page->deleteLater();
  }
  for (const QString& route : routes_) stack_->addWidget(buildRoutePage(route, routeTable_, this));
  // The layout made the first page added current, so with three routes index 2 is selected to show
  // the top one again.
  stack_->setCurrentIndex(stack_->count() - 1);
  if (focusedName.isEmpty()) return;
  // The search starts in the new page, because the old ones still exist until their deferred
  // deletion. A name found twice can't tell which control is meant, so the focus is then not set.
  const QList<QWidget*> again = stack_->currentWidget()->findChildren<QWidget*>(focusedName);
  if (again.size() == 1 && again.first()->focusPolicy() != Qt::NoFocus) again.first()->setFocus(Qt::TabFocusReason);
}

}  // namespace kv
