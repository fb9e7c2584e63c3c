#include "shell/startup.h"

#include "controls/kit_printer_views.h"
#include "foundation/app_exit.h"
#include "foundation/bidi_text.h"
#include "foundation/crash_handlers.h"
#include "foundation/file_dialog_folder.h"
#include "foundation/licenses.h"
#include "foundation/log.h"
#include "foundation/log_store.h"
#include "foundation/navigator.h"
#include "foundation/platform/platform.h"
#include "foundation/service_locator.h"
#include "foundation/route_table.h"
#include "foundation/theme.h"
#include "foundation/version.h"
#include "foundation/widgets/document_dialog.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/message_bar.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/app_localizations_scope.h"
#include "l10n/locale_choice.h"
#include "l10n/toolkit_translations.h"
#include "prepare/bridge/native.h"
#include "prepare/prepare_install.h"
#include "printer/printer_install.h"
#include "printer/printer_model.h"
#include "printing/printing_install.h"
#include "settings/about/documents.h"
#include "settings/owner/owner_icon_service.h"
#include "settings/settings_install.h"
#include "settings/about/terms_agreement_dialog.h"
#include "shell/printer_model_choice.h"
#include "shell/printer_reactions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace kv {

namespace {

constexpr int kUnreadablePreferencesMessageMs = 12000;
constexpr int kUnreadablePreferencesDelayMs = 60;
constexpr int kFirstStartDialogDelayMs = 60;

QLayout* ensureLayout(QWidget* view) {
  QLayout* layout = view->layout();
  if (layout == nullptr) {
    layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  return layout;
}

QWidget* buildEmptyRootPage(QWidget* view, RootNavigator& navigator, const RouteTable&) {
  auto* root = new QWidget(view);
  root->setObjectName(QStringLiteral("rootPage"));
  ensureLayout(view)->addWidget(root);
  navigator.setContext(root);
  return root;
}

// The error as selectable plain text, wrapped to the window's width, breaking a long path
// anywhere; as tall as the text needs, scrolling only beyond the window.
class StartupErrorText : public QTextEdit {
 public:
  StartupErrorText(const QString& text, QWidget* parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("startupError"));
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursorWidth(0);  // read only: no caret
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // kit-exempt: the selectable error text stands on the page without a box of its own
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    document()->setDefaultTextOption(option);
    setPlainText(text);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setTextWidth(std::max(1, width - 2 * frameWidth()));
    return static_cast<int>(std::ceil(copy->size().height())) + 2 * frameWidth();
  }
  QSize sizeHint() const override {
    const int width = std::max(QTextEdit::sizeHint().width(), 200);
    return {width, heightForWidth(width)};
  }
};

}  // namespace

void bindFirstStartDialogs(SettingsEnvironment& environment, RootNavigator& navigator,
                           const FirstStartDialogs& dialogs) {
  // Each step waits its turn: the terms, scheduled first, go before the changelog.
  environment.scheduleTerms = nullptr;
  if (dialogs.showTerms) {
    environment.scheduleTerms = [&navigator, show = dialogs.showTerms](AppSettings& settings) {
      navigator.openInTurn([self = QPointer<AppSettings>(&settings),
                            show](QWidget* context) -> QDialog* { return self ? show(*self, context) : nullptr; },
                           kFirstStartDialogDelayMs);
    };
  }
  // Showing the changelog marks it shown.
  environment.scheduleChangelog = nullptr;
  if (dialogs.showChangelog) {
    environment.scheduleChangelog = [&navigator, show = dialogs.showChangelog](AppSettings& settings) {
      navigator.openInTurn(
          [self = QPointer<AppSettings>(&settings), show](QWidget* context) -> QDialog* {
            if (!self) return nullptr;
            QDialog* dialog = show(*self, context);
            self->markChangelogShown();
            return dialog;
          },
          kFirstStartDialogDelayMs);
    };
  }
}

FirstStartDialogs Startup::realFirstStartDialogs() const {
  FirstStartDialogs dialogs;
  dialogs.showTerms = [assetRoot = options_.assetRoot, navigator = navigator_](AppSettings& settings,
                                                                               QWidget*) -> QDialog* {
    TermsStores services;
    services.settings = &settings;
    services.navigator = navigator;
    services.assetRoot = assetRoot;
    QDialog* dialog = nullptr;
    runGuarded([&] { dialog = showTermsAgreement(services); });
    return dialog;
  };
  dialogs.showChangelog = [assetRoot = options_.assetRoot, navigator = navigator_](AppSettings&, QWidget*) -> QDialog* {
    QDialog* dialog = nullptr;
    runGuarded([&] { dialog = openAppChangelog(DocumentStores{navigator, assetRoot}); });
    return dialog;
  };
  return dialogs;
}

QWidget* makeStartupFailurePage(QWidget* parent, const QString& error, const QString& languageCode) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("startupFailure"));
  // Without a root app the page carries its own texts, and the toolkit's (the text's menu).
  if (!languageCode.isEmpty() || AppLocalizationsScope::find(parent) == nullptr) {
    const QString code = languageCode.isEmpty() ? QStringLiteral("en") : languageCode;
    new AppLocalizationsScope(code, page);
    new l10n::ToolkitTranslations(code, page);
    page->setLayoutDirection(l10n::layoutDirectionFor(code));
  }
  auto* layout = new QVBoxLayout(page);
  // kit-exempt: a page that fills the window, no dialog
  layout->setContentsMargins(24, 24, 24, 24);
  QLabel* title = makeTextLabel(TextRole::headlineSmall, AppLocalizations::of(page).error_startup_title(), page);
  auto* text = new StartupErrorText(error, page);
  setTextRole(text, TextRole::bodyLarge);
  layout->addStretch();
  layout->addWidget(title, 0, Qt::AlignHCenter);
  layout->addWidget(text);
  layout->addStretch();
  return page;
}

Startup::Startup(StartupOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      locator_(options_.locator ? options_.locator : &serviceLocator()),
      navigator_(options_.navigator ? options_.navigator : &navigatorKey()),
      rootLogger_(&RootLogger::instance()),
      licenses_(options_.licenses ? options_.licenses : &licenseRegistry()),
      routes_(std::make_unique<RouteTable>()) {}

Startup::~Startup() {
  if (logListener_ != 0) rootLogger_->removeListener(logListener_);
  if (crashHandlers_ && installedCrashHandlers() == crashHandlers_.get()) installCrashHandlers(nullptr);
}

void Startup::run() {
  try {
    runSteps();
  } catch (...) {
    fail(std::current_exception());
  }
}

void Startup::runSteps() {
  // The toolkit is bound to the platform: nothing below may touch assets, preferences or
  // platform services before.
  if (QCoreApplication::instance() == nullptr) throw StartupError("No application object");
  if (options_.plugins == nullptr || options_.view == nullptr) throw StartupError("No platform plug-ins or view");
  steps_ << QStringLiteral("toolkit");
  const auto directories = options_.plugins->get<platform::DirectoryLocator>();

  LogStore& log = startLogging(directories);
  if (!directories) {
    throw StartupError("The directory locator is not available",
                       [](const AppLocalizations& texts) { return texts.error_startup_noDirectories(); });
  }
  AppSettings& settings = loadSettings(*directories);
  installFeatures(settings, log);

  // The licence text is read only when the licence page asks.
  licenses_->addLicense([assetRoot = options_.assetRoot] { return registerFontLicense(assetRoot); });
  steps_ << QStringLiteral("registerFontLicense");

  initialiseEngine();
}

LogStore& Startup::startLogging(const std::shared_ptr<platform::DirectoryLocator>& directories) {
  auto logStore = std::make_unique<LogStore>(
      [directories]() { return directories ? directories->documentsDirectory() : QString(); }, options_.console,
      options_.errorConsole);
  LogStore& log = locator_->registerSingleton<LogStore>(std::move(logStore));
  steps_ << QStringLiteral("LogStore");

  // Named loggers do not filter: every record reaches the root logger, the log store and the
  // console.
  rootLogger_->setLevel(LogLevel::ALL);
  steps_ << QStringLiteral("rootLevel");
  logListener_ = rootLogger_->addListener([&log, console = options_.console](const LogRecord& record) {
    log.add(record);
    if (console) console(formatLogLine(record));
  });
  steps_ << QStringLiteral("onLogRecord");

  // From here on every failure is logged.
  crashHandlers_ = std::make_unique<CrashHandlers>(&log, navigator_, options_.console);
  installCrashHandlers(crashHandlers_.get());
  steps_ << QStringLiteral("onCrash") << QStringLiteral("onAsyncCrash");
  // Exiting must not lose the last setter's write or the last log lines.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [] { flushBeforeExit(); });
  return log;
}

AppSettings& Startup::loadSettings(const platform::DirectoryLocator& directories) {
  SettingsEnvironment environment;
  environment.preferences = options_.plugins->get<platform::PreferenceStore>();
  environment.documentsDirectory = directories.documentsDirectory();
  // The application's folder lies in the user's Documents, where file dialogs open.
  setDocumentsFolder(QFileInfo(environment.documentsDirectory).absolutePath());
  if (const auto device = options_.plugins->get<platform::DeviceInfo>()) {
    environment.platformLocaleName = device->localeName();
  }
  environment.appVersion = options_.appVersion;

  environment.assetRoot = options_.assetRoot;
  // The load schedules the first-start dialogs, which wait for the root app.
  bindFirstStartDialogs(environment, *navigator_, options_.firstStartDialogs.value_or(realFirstStartDialogs()));
  // The application's one network access, used on the thread that runs start-up; registered
  // after the settings, whose load already starts the owner icon's request through it.
  auto network = std::make_unique<QNetworkAccessManager>();
  environment.fetchOwnerIcon = options_.fetchOwnerIcon;
  if (!environment.fetchOwnerIcon) {
    const QPointer<OwnerIconService> ownerIcons = new OwnerIconService(*network, network.get());
    environment.fetchOwnerIcon = [ownerIcons](AppSettings& s) {
      if (ownerIcons) ownerIcons->request(s);
    };
  }
  auto loaded = std::make_unique<AppSettings>();
  loaded->loadSettings(environment);
  AppSettings& settings = locator_->registerSingleton<AppSettings>(std::move(loaded));
  steps_ << QStringLiteral("AppSettings");
  locator_->registerSingleton<QNetworkAccessManager>(std::move(network));
  if (environment.preferences) tellOfUnreadablePreferences(*environment.preferences);
  return settings;
}

void Startup::installFeatures(AppSettings& settings, LogStore& log) {
  // Each feature registers its stores, pages and step bodies, in this order.
  InstallContext context{*locator_, *routes_, *navigator_, options_.plugins, {}};
  installSettings(context);
  steps_ << QStringLiteral("PrinterSettingsEditor");

  // The models build their preview views from the kit.
  installKitPrinterViews();
  // The choice holds for the whole run.
  const bool useMock = settings.usePrinterMock();
  auto printer = options_.createPrinterModel ? options_.createPrinterModel(useMock) : createPrinterModel(useMock);
  if (!printer) {
    throw StartupError("No printer model",
                       [](const AppLocalizations& texts) { return texts.error_startup_noPrinterModel(); });
  }
  installPrinter(context, std::move(printer));
  steps_ << QStringLiteral("PrinterModel");

  installPrinting(context);
  installSettingsIntoHome(context);
  steps_ << QStringLiteral("PrintOptionsModel") << QStringLiteral("AppState");
  installPrepare(context);
  steps_ << QStringLiteral("PrepareState");
  reactToPrinter(locator_->get<PrinterModel>(), *navigator_, log, settings);
}

void Startup::initialiseEngine() {
  // The root app is built once the engine reports ready, on a later turn of the event loop.
  auto onEngineReady = [this](const std::optional<QString>& error) {
    if (finished_) return;
    if (error) {
      fail(std::make_exception_ptr(StartupError(
          "Engine initialisation failed: " + error->toStdString(),
          [reason = *error](const AppLocalizations& texts) { return texts.error_startup_engine(reason); })));
      return;
    }
    steps_ << QStringLiteral("Native.init");
    try {
      finish();
    } catch (...) {
      fail(std::current_exception());
    }
  };
  if (options_.initEngine) {
    options_.initEngine(this, onEngineReady);
  } else {
    Native::init(this, onEngineReady);
  }
}

void Startup::tellOfUnreadablePreferences(const platform::PreferenceStore& preferences) {
  const auto unreadable = preferences.unreadable();
  if (!unreadable) return;
  Logger(QStringLiteral("loadSettings"))
      .warning(QStringLiteral("Unreadable preferences ") + unreadable->path + QStringLiteral(" (") +
               unreadable->reason + QStringLiteral(") kept as ") + unreadable->keptPath +
               QStringLiteral("; starting with defaults"));
  // Once, after the first-start dialogs, long enough to read the path.
  navigator_->openInTurn(
      [kept = unreadable->keptPath](QWidget* context) -> QDialog* {
        // The path reads left to right also inside a right-to-left text.
        const QString path = bidi::leftToRight(kept);
        showMessageBar(context, AppLocalizations::of(context).settings_app_preferences_unreadable(path),
                       kUnreadablePreferencesMessageMs);
        return nullptr;
      },
      kUnreadablePreferencesDelayMs);
}

void Startup::finish() {
  // The root app, the one root of the window's view.
  QWidget* view = options_.view;
  root_ = options_.buildRootApp ? options_.buildRootApp(view, *navigator_, *routes_)
                                : buildEmptyRootPage(view, *navigator_, *routes_);
  steps_ << QStringLiteral("RootApp");
  finished_ = true;
  emit done(true);
}

void Startup::fail(const std::exception_ptr& error) {
  failed_ = true;
  finished_ = true;
  failure_ = describeException(error);
  if (installedCrashHandlers() == crashHandlers_.get() && crashHandlers_) {
    onAsyncCrash(error);
  } else if (options_.errorConsole) {
    options_.errorConsole(QStringLiteral("[startup] ") + failure_);
  }
  // The log keeps the English message; the window speaks the user's language.
  const QString language = failureLanguage();
  QString shown = failure_;
  try {
    std::rethrow_exception(error);
  } catch (const StartupError& startupError) {
    const std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(language);
    shown = startupError.localizedMessage(*texts);
  } catch (...) {
  }
  showFailure(shown, language);
  emit done(false);
}

QString Startup::failureLanguage() const {
  // The stored choice as far as start-up read it, else as the store holds it.
  if (locator_->isRegistered<AppSettings>()) {
    const AppSettings& settings = locator_->get<AppSettings>();
    return l10n::chooseLanguage(settings.locale().value_or(QString()), settings.platformLocaleName());
  }
  QString stored;
  QString platformLocale;
  if (options_.plugins != nullptr) {
    if (const auto preferences = options_.plugins->get<platform::PreferenceStore>()) {
      stored = AppSettings::storedLocale(*preferences).value_or(QString());
    }
    if (const auto device = options_.plugins->get<platform::DeviceInfo>()) platformLocale = device->localeName();
  }
  return l10n::chooseLanguage(stored, platformLocale);
}

void Startup::showFailure(const QString& text, const QString& languageCode) {
  QWidget* view = options_.view;
  if (view == nullptr) return;
  if (root_) root_->hide();
  root_ = makeStartupFailurePage(view, text, languageCode);
  ensureLayout(view)->addWidget(root_);
}

}  // namespace kv
