#pragma once
// The root of the screen tree: themes, texts and the route stack. Every route's page is the
// self-update wrapper around the tutorial view around the page of the route's name.
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

#include "foundation/route_stack.h"
#include "foundation/theme_mode.h"
#include "l10n/app_localizations_scope.h"
#include "l10n/locale_choice.h"

class QStackedLayout;

namespace kv {

class AppLocalizationsScope;
namespace l10n {
class ToolkitTranslations;
}
class AppSettings;
class RootNavigator;
class RouteTable;

// The page of a route name, as the features registered it in the route table.
class RootPage : public QWidget {
  Q_OBJECT
 public:
  RootPage(const QString& routeName, const RouteTable& routes, QWidget* parent = nullptr);
  const QString& routeName() const { return routeName_; }

 private:
  QString routeName_;
};

// Builds the whole page of a route: update wrapper, tutorial view, root page.
QWidget* buildRoutePage(const QString& routeName, const RouteTable& routes, QWidget* parent);

class RootApp : public QWidget, public RouteStack {
  Q_OBJECT
 public:
  // Builds itself inside `view` and becomes the root navigator's context.
  RootApp(QWidget* view, RootNavigator& navigator, AppSettings& settings, const RouteTable& routes);
  ~RootApp() override;

  void pushNamed(const QString& routeName) override;
  // Pops the top route; the first route stays.
  bool pop() override;
  std::optional<QString> topRouteName() const override {
    return routes_.isEmpty() ? std::nullopt : std::optional<QString>(routes_.last());
  }
  QString currentRouteName() const { return routes_.isEmpty() ? QString() : routes_.last(); }
  QStringList routeNames() const { return routes_; }
  QWidget* currentPage() const;

  // The language in effect: the stored code, else the platform's language, resolved to a
  // supported one (English for any other).
  QString language() const;
  ThemeMode themeMode() const { return themeMode_; }

  // The root app found above `widget` (or the one of the process).
  static RootApp* of(const QWidget* widget);

 signals:
  void routesChanged();
  // Emitted after the theme or the language changed and the pages were built anew.
  void rebuilt();

 private:
  void applySettings(bool force);
  void rebuildPages();

  RootNavigator& navigator_;
  AppSettings& settings_;
  const RouteTable& routeTable_;
  QPointer<AppLocalizationsScope> scope_;
  l10n::ToolkitTranslations* toolkitTexts_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QStringList routes_;
  ThemeMode themeMode_ = ThemeMode::system;
  std::optional<QString> locale_;
  bool applied_ = false;
  QIcon windowIcon_;
};

}  // namespace kv
