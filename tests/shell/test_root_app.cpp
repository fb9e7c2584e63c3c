/*
 * Checks the root app's route stack, language, theme and step bar, and the route table and print
 * step state on their own. The fixture registers the stores in the global service locator, lets
 * the features add their pages to a route table, and builds the root app on a plain window. From
 * there a test changes the settings, pushes routes or sends input, and reads the result from the
 * pages. A settings change can replace the pages, so tests fetch the current page again afterwards
 * instead of keeping pointers to it. Page moves finish on the event loop, which is why step
 * changes are awaited.
 */
#include "foundation/app_settings.h"
#include "support/deadline.h"
#include "printing/app_state.h"
#include "foundation/log_store.h"
#include "foundation/navigator.h"
#include "foundation/install_context.h"
#include "foundation/route_table.h"
#include "printing/printing_install.h"
#include "printer/printer_install.h"
#include "support/recording_printer_model.h"
#include "settings/settings_install.h"
#include "shell/root_app.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/paged_view.h"
#include "l10n/app_localizations.h"
#include "printing/main_page.h"
#include "printing/home/print_step_bar.h"
#include "settings/updates/app_update_wrapper.h"
#include "settings/logs/log_page.h"
#include "settings/pages/settings_page.h"
#include "settings/owner/owner_icon.h"
#include "settings/tutorial/tutorial_view.h"

#include "support/fakes.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Setup makes just the preference store and an empty window; the app comes with build(), so a test
// can fill `prefs` first. The locator is shared by the whole process and is therefore reset at
// both ends.
class RootAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kv::serviceLocator().resetForTesting();
    prefs = std::make_shared<kv::test::FakePreferenceStore>();
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
  }
  void TearDown() override {
    // The window goes before the locator is reset, so the root app is taken down while the
    // settings it was built with are still registered.
    root = nullptr;
    window.reset();
    kv::serviceLocator().resetForTesting();
    // Palette, theme and layout direction belong to the application, not to the window. A test
    // that ended dark or in Hebrew would otherwise pass that on to the next one.
    kv::AppTheme::light().apply(qobject_cast<QApplication*>(QCoreApplication::instance()));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  }

  // Loads the settings with `platformLocale`, registers the stores and builds the root app.
  void build(const QString& platformLocale) {
    // This local hides the member of the same name, hence `this->settings` further down. The
    // settings are loaded before they are handed to the locator.
    auto settings = std::make_unique<AppSettings>();
    kv::SettingsEnvironment env;
    env.preferences = prefs;
    env.documentsDirectory = dir.path() + "/Documents/korVane";
    env.platformLocaleName = platformLocale;
    settings->loadSettings(env);
    // The three callbacks return an empty string or ignore their argument, so nothing the store
    // passes to them is kept.
    kv::serviceLocator().registerSingleton(
        std::make_unique<kv::LogStore>([] { return QString(); }, [](const QString&) {}, [](const QString&) {}));
    // The locator takes ownership; the member keeps a plain pointer to the registered object,
    // valid until the locator is reset.
    this->settings = &kv::serviceLocator().registerSingleton(std::move(settings));
    kv::serviceLocator().registerSingleton(std::make_unique<QNetworkAccessManager>());
    // The features register their pages as start-up has them do.
    kv::InstallContext context{kv::serviceLocator(), routes, navigator, nullptr, {}};
    kv::installSettings(context);
    kv::installPrinter(context, std::make_unique<kv::test::RecordingPrinterModel>());
    kv::installPrinting(context);
    kv::installSettingsIntoHome(context);
    // Must follow the install calls: the lookup throws for a type that is not registered, and
    // nothing in build() registers AppState directly.
    state = &kv::serviceLocator().get<AppState>();
    root = new kv::RootApp(window.get(), navigator, *this->settings, routes);
    // Focus and visibility checks need a shown window; inside a hidden one no child counts as
    // visible.
    window->show();
  }

  // The route page's chain: update wrapper, tutorial view, root page, and the page itself.
  static QWidget* innerPage(QWidget* routePage) {
    // Peels off one layer at a time and returns null at the first layer of another type. A test
    // that finds its page here has thereby checked the whole chain of wrappers as well.
    auto* wrapper = qobject_cast<kv::AppUpdateWrapper*>(routePage);
    if (!wrapper) return nullptr;
    auto* tutorial = qobject_cast<kv::TutorialView*>(wrapper->page());
    if (!tutorial) return nullptr;
    auto* page = qobject_cast<kv::RootPage*>(tutorial->page());
    if (!page) return nullptr;
    // The null name matches a child of any name, and the direct-children option keeps the search
    // from descending into the page, so the result is the root page's own first child widget.
    return page->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  }

  QTemporaryDir dir;
  // Shared with the settings environment, so values a test puts here before build() are there when
  // the settings load.
  std::shared_ptr<kv::test::FakePreferenceStore> prefs;
  kv::RootNavigator navigator;
  kv::RouteTable routes;
  std::unique_ptr<QWidget> window;
  // `settings` and `state` are borrowed from the locator and stay null until build() has run.
  AppSettings* settings = nullptr;
  AppState* state = nullptr;
  // Not freed through this pointer: the root app goes with the window. A test that deletes it
  // early clears the pointer too.
  kv::RootApp* root = nullptr;
};

TEST(RouteTable, NamedRoutesAndTheFallback) {
  kv::RouteTable routes;
  routes.add("/settings", [](QWidget* parent) { return new QWidget(parent); });
  // A second page under the same name is refused with an exception instead of replacing the first.
  EXPECT_THROW(routes.add("/settings", [](QWidget* parent) { return new QWidget(parent); }), std::logic_error);
  QWidget parent;
  // Without a fallback an unknown route gives null, so the order matters: this check has to come
  // before setFallback().
  EXPECT_EQ(routes.build("/", &parent), nullptr);
  routes.setFallback([](QWidget* p) {
    auto* w = new QWidget(p);
    w->setObjectName("fallback");
    return w;
  });
  // Names are matched whole. "/settings" finds its own page, while "/settings/x" and the empty
  // name go to the fallback, as "/" does once there is one.
  const std::pair<const char*, bool> cases[] = {
      {"/settings", false}, {"/", true}, {"/print", true}, {"", true}, {"/settings/x", true},
  };
  for (const auto& [route, fallback] : cases) {
    // The built pages are children of `parent`, which lives on the stack and frees them at the end
    // of the test.
    QWidget* page = routes.build(route, &parent);
    ASSERT_NE(page, nullptr) << route;
    EXPECT_EQ(page->objectName() == "fallback", fallback) << route;
  }
}

TEST(SupportedLanguages, EnglishFirstKeyLocaleLast) {
  const auto& languages = kv::supportedLanguages();
  ASSERT_EQ(languages.size(), 15u);
  EXPECT_EQ(languages.front().first, "en");
  EXPECT_EQ(languages.front().second, "English");
  // The last entry is the language whose texts are the message keys themselves: under "gsw" the
  // delete text reads "general_delete".
  EXPECT_EQ(languages.back().first, "gsw");
  EXPECT_EQ(languages.back().second, "Translation Helper");
}

TEST_F(RootAppTest, EveryRouteIsWrappedAndPushedRoutesPopBack) {
  build("en_US");
  EXPECT_EQ(navigator.context(), root);
  EXPECT_EQ(root->currentRouteName(), "/");
  EXPECT_NE(qobject_cast<kv::MainPage*>(innerPage(root->currentPage())), nullptr);
  root->pushNamed("/logs");
  EXPECT_NE(qobject_cast<kv::LogPage*>(innerPage(root->currentPage())), nullptr);
  root->pushNamed("/settings");
  EXPECT_NE(qobject_cast<kv::SettingsPage*>(innerPage(root->currentPage())), nullptr);
  // An unknown name gets the main page through the fallback but stays on the stack under the name
  // it was pushed with, as the list below shows.
  root->pushNamed("/anything");
  EXPECT_NE(qobject_cast<kv::MainPage*>(innerPage(root->currentPage())), nullptr);
  EXPECT_EQ(root->routeNames(), (QStringList{"/", "/logs", "/settings", "/anything"}));
  // Three pushes allow three pops. The fourth is refused because the first route always stays, so
  // the app is never left without a page.
  EXPECT_TRUE(root->pop());
  EXPECT_TRUE(root->pop());
  EXPECT_TRUE(root->pop());
  EXPECT_FALSE(root->pop());
  EXPECT_EQ(root->currentRouteName(), "/");
}

TEST_F(RootAppTest, LanguageFollowsThePlatformAndTheStoredChoiceWithoutRestart) {
  // The region is dropped: "fr_FR" selects "fr".
  build("fr_FR");
  EXPECT_EQ(root->language(), "fr");
  EXPECT_EQ(kv::AppLocalizations::of(root).general_delete(), "Supprimer");
  QSignalSpy rebuilt(root, &kv::RootApp::rebuilt);
  // One change of language must give exactly one rebuild. The page is then fetched again through
  // currentPage(), as the earlier one has been replaced.
  settings->setLocale(QStringLiteral("gsw"));
  EXPECT_EQ(rebuilt.count(), 1);
  EXPECT_EQ(kv::AppLocalizations::of(root->currentPage()).general_delete(), "general_delete");
  EXPECT_EQ(window->windowTitle(), "main_appTitle");
  settings->setLocale(QStringLiteral("he"));
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
  // Clearing the stored choice returns to the platform's language, not to English: back to "fr",
  // and with it from Hebrew's right-to-left to left-to-right.
  settings->setLocale(std::nullopt);
  EXPECT_EQ(root->language(), "fr");
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(window->windowTitle(), "korVane Navigator");
}

// The toolkit's own buttons and dialogs speak the language in effect, and follow its change.
TEST_F(RootAppTest, TheToolkitsTextsFollowTheLanguage) {
  // Makes a new button box on each call, so the text is looked up in the language of that moment.
  // The ampersand marking the keyboard shortcut is removed, as its place differs between languages
  // and styles.
  const auto cancel = [] {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text().remove(u'&');
  };
  build("de_AT");
  EXPECT_EQ(cancel(), "Abbrechen");
  settings->setLocale(QStringLiteral("fr"));
  EXPECT_EQ(cancel(), "Annuler");
  settings->setLocale(QStringLiteral("en"));
  EXPECT_EQ(cancel(), "Cancel");
  // The toolkit has no texts for this language, so its buttons turn to English, while the
  // application's own texts show their keys. Coming from English, the next switch to "de" shows
  // that translations can be loaded again.
  settings->setLocale(QStringLiteral("gsw"));
  EXPECT_EQ(cancel(), "Cancel");
  settings->setLocale(QStringLiteral("de"));
  EXPECT_EQ(cancel(), "Abbrechen");
  // Deleting a child removes it from its parent, so the window does not delete it a second time in
  // TearDown.
  delete root;
  root = nullptr;
  EXPECT_EQ(cancel(), "Cancel") << "the root app takes its translations with it";
}

TEST_F(RootAppTest, AnUnsupportedPlatformLanguageShowsEnglish) {
  // Swedish is not among the supported languages, so the choice falls to "en".
  build("sv_SE");
  EXPECT_EQ(root->language(), "en");
  EXPECT_EQ(kv::AppLocalizations::of(root).general_delete(), "Delete");
}

TEST_F(RootAppTest, ThemeModeRestylesAtOnce) {
  build("en_US");
  // The palette is read straight after the setter, with no event processing between, so the new
  // style has to be in place when setThemeMode() returns. rgba() carries alpha in the top byte:
  // the leading FF means opaque.
  settings->setThemeMode(kv::ThemeMode::dark);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF2F3234u);
  EXPECT_EQ(kv::AppTheme::current().colors().brightness, kv::Brightness::dark);
  settings->setThemeMode(kv::ThemeMode::light);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(kv::AppTheme::current().fontFamily(), "Barlow");
}

// Space or Enter on a theme card rebuilds every page: the focus stands on the chosen card again.
TEST_F(RootAppTest, ChoosingAThemeCardByKeyboardKeepsTheFocusOnIt) {
  build("en_US");
  root->pushNamed("/settings");
  // The second round starts from the dark theme the first one left, so Return makes a real change
  // too and rebuilds the page again.
  for (const auto& [key, mode] :
       {std::pair{Qt::Key_Space, kv::ThemeMode::dark}, std::pair{Qt::Key_Return, kv::ThemeMode::light}}) {
    // The card's object name ends in the number of its theme mode; the same name finds its
    // successor on the rebuilt page.
    const QString name = QStringLiteral("themeCard%1").arg(static_cast<int>(mode));
    QWidget* before = root->currentPage();
    auto* card = before->findChild<QWidget*>(name);
    ASSERT_NE(card, nullptr);
    card->setFocus(Qt::TabFocusReason);
    // Focus arrives once the window is active, which may take some turns of the event loop. A key
    // sent earlier would test nothing about focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->hasFocus(); }, kConditionDeadlineMs));
    QTest::keyClick(card, key);
    EXPECT_EQ(settings->themeMode(), mode);
    QWidget* after = root->currentPage();
    EXPECT_NE(after, before);
    // `card` belonged to the old page and is not touched any more. The name shows that the right
    // card has the focus, and the ancestor check that it is the new page's card.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          QWidget* focused = QApplication::focusWidget();
          return focused != nullptr && focused->objectName() == name && after->isAncestorOf(focused);
        },
        kConditionDeadlineMs));
  }
}

TEST(AppStateFlow, GoToPageWithoutAViewCompletesAtOnce) {
  AppState state;
  bool done = false;
  // With no view to move, the callback runs before goToPage() returns. The index stays at -1:
  // asking for step 2 does not make it current, only a view that arrives there does.
  state.goToPage(2, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(state.currentIndex(), -1);
  ASSERT_EQ(state.steps().size(), 4u);
  const char32_t icons[] = {0xEFB2, 0xE89F, 0xE429, 0xE8AD};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(state.steps()[i].index, i);
    EXPECT_EQ(state.steps()[i].icon, icons[i]);
  }
}

TEST(AppStateFlow, FlagsNotifyOnlyOnChange) {
  AppState state;
  QSignalSpy changed(&state, &AppState::changed);
  // The flags start out false, so these three calls change nothing and must stay silent. The three
  // that follow give one signal each, and repeating a true value adds none: the count stays at 3.
  state.setCheckDialogOpen(false);
  state.setPrintStartOpen(false);
  state.setPrintProgressShown(false);
  EXPECT_EQ(changed.count(), 0);
  state.setCheckDialogOpen(true);
  state.setPrintStartOpen(true);
  state.setPrintProgressShown(true);
  EXPECT_EQ(changed.count(), 3);
  state.setPrintProgressShown(true);
  EXPECT_EQ(changed.count(), 3);
  EXPECT_TRUE(state.checkDialogOpen() && state.printStartOpen() && state.printProgressShown());
}

TEST_F(RootAppTest, FirstShowingMarksStepZeroAndARebuildKeepsTheCurrentStep) {
  build("en_US");
  // The spy can be attached after build() because step 0 is marked later, from the event loop.
  // Exactly one signal shows that the first showing does not pass through other steps.
  QSignalSpy changed(state, &AppState::changed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentIndex() == 0; }, 30000));
  EXPECT_EQ(changed.count(), 1);

  bool arrived = false;
  // Step 1: the print step has no page until a file can be printed.
  state->goToPage(1, [&] { arrived = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return arrived; }, 30000));
  // The step becomes current once the page has rested there a moment.
  EXPECT_TRUE(QTest::qWaitFor([&] { return state->currentIndex() == 1; }, 30000));

  // Leaving for the settings and switching the language rebuilds the main page.
  root->pushNamed("/settings");
  // The main page lies under the settings page while the language changes, so it is rebuilt out of
  // sight. It must come back at step 1 and not at the first step.
  settings->setLocale(QStringLiteral("de"));
  root->pop();
  auto* main = qobject_cast<kv::MainPage*>(innerPage(root->currentPage()));
  ASSERT_NE(main, nullptr);
  // Position 1.0 means the view stands exactly on step 1; a value such as 0.6 would be a page
  // still on its way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return main->pagedView()->position() == 1.0; }, 30000));
  EXPECT_FALSE(main->pagedView()->isAnimating());
  EXPECT_EQ(state->currentIndex(), 1);
}

TEST_F(RootAppTest, AClickOnTheCurrentStepKeepsItCurrent) {
  build("en_US");
  auto* main = qobject_cast<kv::MainPage*>(innerPage(root->currentPage()));
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentIndex() == 0; }, 30000));
  auto* bar = main->findChild<kv::PrintStepBar*>(QStringLiteral("printStepBar"));
  ASSERT_NE(bar, nullptr);
  const QColor primary = kv::AppTheme::current().colors().primary;
  // A step counts as current when the bar paints it in the theme's primary colour, so these checks
  // cover what the user sees as well as the index in the state.
  auto isCurrent = [&](int i) { return bar->look(i).colour == primary; };
  ASSERT_NE(bar->item(0), nullptr);
  ASSERT_TRUE(isCurrent(0));
  QTest::mouseClick(bar->item(0), Qt::LeftButton, {}, QPoint(10, 10));
  // Gives a move started by mistake the chance to show itself before the index is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(state->currentIndex(), 0);
  EXPECT_TRUE(isCurrent(0));
  bar->item(0)->setFocus();
  QTest::keyClick(bar->item(0), Qt::Key_Space);
  QCoreApplication::processEvents();
  EXPECT_EQ(state->currentIndex(), 0);
  EXPECT_TRUE(isCurrent(0));
  for (int i = 1; i < bar->itemCount(); ++i) EXPECT_FALSE(isCurrent(i)) << i;

  // Another step becomes current once the view arrives there, from the keyboard as from a click.
  bar->item(1)->setFocus();
  QTest::keyClick(bar->item(1), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentIndex() == 1; }, 30000));
  EXPECT_TRUE(isCurrent(1));
  EXPECT_FALSE(isCurrent(0));
  // Back from step 1 to step 0, so the click is also tested where it has to cause a move.
  QTest::mouseClick(bar->item(0), Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentIndex() == 0; }, 30000));
  EXPECT_TRUE(isCurrent(0));
}

TEST_F(RootAppTest, TheTopBarHoldsTheOwnerIconAndItsAppIconStartsTheTutorial) {
  // Has to stand before build(), which loads the preferences.
  prefs->values["usePrinterMock"] = false;  // the real printer: only the simulation-only answer
  build("en_US");
  auto* main = qobject_cast<kv::MainPage*>(innerPage(root->currentPage()));
  ASSERT_NE(main, nullptr);
  auto* owner = main->findChild<kv::OwnerIcon*>();
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->parentWidget()->objectName(), "ownerIconBox");
  QWidget* icon = main->findChild<QWidget*>("appIcon");
  ASSERT_NE(icon, nullptr);
  QTest::mouseDClick(icon, Qt::LeftButton);
  // Looks through all dialogs of that name under the window, since one that exists but is hidden
  // does not count as an answer.
  auto shown = [&] {
    for (auto* dialog : window->findChildren<QDialog*>("tutorialSimulationOnlyDialog")) {
      if (dialog->isVisible()) return true;
    }
    return false;
  };
  ASSERT_TRUE(QTest::qWaitFor(shown, 30000));
  // The dialog came up in place of the tutorial: no overlay is running.
  EXPECT_EQ(kv::TutorialViewState::runningOverlay(), nullptr);
}

TEST_F(RootAppTest, ALanguageSwitchNeverResizesTheWindowAndTheWindowHasTheAppIcon) {
  build("en_US");
  window->resize(1280, 800);
  QCoreApplication::processEvents();
  const QSize before = window->size();
  // The key texts of "gsw" are often longer than real words ("general_delete" against "Delete")
  // and could push the layout wider. The list begins and ends with it, so both directions of the
  // switch are covered.
  for (const char* code : {"gsw", "de", "ja", "ar", "gsw"}) {
    settings->setLocale(QString::fromLatin1(code));
    // processEvents() alone may leave deferred deletions waiting. Delivering them here removes the
    // old pages before the size is compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), before) << code;
  }
  // The same check with the settings page on top. The language is still "gsw" from the loop, so
  // "de" is a real change.
  root->pushNamed("/settings");
  settings->setLocale(QStringLiteral("de"));
  QCoreApplication::processEvents();
  EXPECT_EQ(window->size(), before);
  EXPECT_FALSE(window->windowIcon().isNull());
}

}  // namespace
}  // namespace kv::test
