#pragma once
// The application's start-up: creates the stores and services in their fixed order, registers
// them, initialises the engine and then builds the root app. It never blocks: the engine's
// initialisation completes on a later turn of the event loop. A failing step ends start-up
// there, is logged as an "asyncCrash" record and shows its error in the window.
#include "foundation/app_settings.h"
#include "foundation/console.h"
#include "prepare/bridge/native.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QDialog;

namespace kv {

namespace platform {
class DirectoryLocator;
class PluginRegistry;
class PreferenceStore;
}  // namespace platform
class CrashHandlers;
class LicenseRegistry;
class LogStore;
class PrinterModel;
class RootLogger;
class RootNavigator;
class RouteTable;
class ServiceLocator;

// The dialogs of a first start. Each runs once the navigator has a context and returns the
// dialog it opened, or null; an empty one is skipped.
struct FirstStartDialogs {
  std::function<QDialog*(AppSettings& settings, QWidget* context)> showTerms;
  std::function<QDialog*(AppSettings& settings, QWidget* context)> showChangelog;
};

// Hands the settings load the steps that schedule the terms and the changelog (the load runs
// each only when due; the changelog's step then marks it shown). Both wait 60 ms and take turns
// with the other first-start dialogs (RootNavigator::openInTurn).
void bindFirstStartDialogs(SettingsEnvironment& environment, RootNavigator& navigator,
                           const FirstStartDialogs& dialogs);

struct StartupOptions {
  platform::PluginRegistry* plugins = nullptr;
  QWidget* view = nullptr;
  // Null: the process's own.
  ServiceLocator* locator = nullptr;
  RootNavigator* navigator = nullptr;
  LicenseRegistry* licenses = nullptr;
  QString assetRoot = QStringLiteral(":/assets");
  QString appVersion;  // empty: the build's version
  ConsoleSink console = standardConsole();
  ConsoleSink errorConsole = standardErrorConsole();
  // None: the real terms agreement and app changelog.
  std::optional<FirstStartDialogs> firstStartDialogs;
  // Empty: the owner-icon service's request (AppSettings::fetchOwnerIcon runs it).
  std::function<void(AppSettings& settings)> fetchOwnerIcon;
  // Empty: createPrinterModel.
  std::function<std::unique_ptr<PrinterModel>(bool usePrinterMock)> createPrinterModel;
  // Empty: Native::init.
  std::function<void(QObject* context, Native::InitDone done)> initEngine;
  // Builds the root app inside the view; empty: an empty root page.
  std::function<QWidget*(QWidget* view, RootNavigator& navigator, const RouteTable& routes)> buildRootApp;
};

class Startup : public QObject {
  Q_OBJECT
 public:
  explicit Startup(StartupOptions options, QObject* parent = nullptr);
  ~Startup() override;

  // Runs the synchronous steps and starts the engine's initialisation.
  void run();

  // Names of the steps done so far, in order.
  const QStringList& steps() const { return steps_; }
  bool finished() const { return finished_; }
  bool failed() const { return failed_; }
  const QString& failure() const { return failure_; }
  QWidget* rootWidget() const { return root_.data(); }
  // The pages the features registered; lives as long as the start-up object.
  const RouteTable& routes() const { return *routes_; }

 signals:
  // Emitted once: after the root app was built, or after a step failed.
  void done(bool ok);

 private:
  void runSteps();
  LogStore& startLogging(const std::shared_ptr<platform::DirectoryLocator>& directories);
  AppSettings& loadSettings(const platform::DirectoryLocator& directories);
  void installFeatures(AppSettings& settings, LogStore& log);
  void initialiseEngine();
  FirstStartDialogs realFirstStartDialogs() const;
  void finish();
  void fail(const std::exception_ptr& error);
  // The language of the failure page: the stored choice, else the platform's.
  QString failureLanguage() const;
  void showFailure(const QString& text, const QString& languageCode);
  void tellOfUnreadablePreferences(const platform::PreferenceStore& preferences);

  StartupOptions options_;
  ServiceLocator* locator_;
  RootNavigator* navigator_;
  RootLogger* rootLogger_;
  LicenseRegistry* licenses_;
  std::unique_ptr<RouteTable> routes_;
  std::unique_ptr<CrashHandlers> crashHandlers_;
  int logListener_ = 0;
  QStringList steps_;
  bool finished_ = false;
  bool failed_ = false;
  QString failure_;
  QPointer<QWidget> root_;
};

// The window's content while start-up failed: a title and the error as plain text, in
// `languageCode` (empty: the texts in effect above `parent`, English where there are none).
QWidget* makeStartupFailurePage(QWidget* parent, const QString& error, const QString& languageCode = {});

}  // namespace kv
