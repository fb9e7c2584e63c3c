// The about dialog, the documents it opens and the terms agreement, driven by clicks and keys.
#include "settings/settings_fixture.h"

#include "foundation/licenses.h"
#include "foundation/widgets/document_dialog.h"
#include "foundation/widgets/focus_ring.h"
#include "printer/simulation/printer_mock.h"
#include "foundation/widgets/markdown_view.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/app_localizations_scope.h"
#include "l10n/locale_choice.h"
#include "settings/about/about_dialog.h"
#include "settings/about/documents.h"
#include "settings/about/terms_agreement_dialog.h"
#include "support/printer_test_support.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>

namespace kv::test {
namespace {

// Drives the about dialog, its documents and the terms agreement through real clicks and keys, and
// compares the text they show with the assets. Most tests build a DocumentWorld, which fills a
// temporary folder through this function, and hand its stores to the function that opens a dialog.
// The dialog is then found again by its object name, and log records show whether the English text
// stood in for a missing translation. Parent folders are created first, because opening a file for
// writing does not create them. Tests that leave the asset root unset read the documents built
// into the application instead.
void writeAsset(const QString& root, const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(root + "/" + path).path());
  QFile file(root + "/" + path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// A window that speaks `language`, a temporary asset folder, and documents opened over both.
struct DocumentWorld : SettingsWorld {
  // The base class and the member dir are constructed before this body runs, so host and the
  // folder can be used here. Only English versions of the policy and the terms are written; a test
  // in another language gets the fallback unless it adds its own file.
  explicit DocumentWorld(const QString& language = QStringLiteral("en")) {
    new AppLocalizationsScope(language, &host);
    writeAsset(dir.path(), "known-limitations.md", "# Limits\n\n- one\n");
    writeAsset(dir.path(), "changelog.md", "# Changes\n");
    writeAsset(dir.path(), "privacy-policies/app_en.md", "# Policy\n");
    writeAsset(dir.path(), "license-agreements/en.md", "# Terms\n");
  }
  DocumentStores documents() { return {&navigator, dir.path()}; }
  // The printerChangelog callback captures this, so the world must outlive every dialog that was
  // given these stores.
  AboutStores about() {
    AboutStores s;
    s.settings = loaded.settings.get();
    s.printer = &printer;
    s.navigator = &navigator;
    s.documents = documents();
    s.printerChangelog = [this] { ++printerChangelogs; };
    return s;
  }
  // Gives null when no such dialog is open, which the tests use to check that one has closed or
  // never opened.
  DocumentDialog* documentDialog() const { return qobject_cast<DocumentDialog*>(dialog("documentDialog")); }

  QTemporaryDir dir;
  int printerChangelogs = 0;
};

TEST(Documents, EachOpensItsAssetUnderItsTitleSelectableAndPadded) {
  DocumentWorld world;
  struct Case {
    const char* title;
    std::function<DocumentDialog*()> open;
    const char* text;
  };
  // Each entry holds a function and not a dialog, so a document opens only in its own turn of the
  // loop, after the one before it was closed.
  const std::vector<Case> cases = {
      {"Known Limitations", [&] { return openKnownLimitations(world.documents()); }, "# Limits\n\n- one\n"},
      {"App Changelog", [&] { return openAppChangelog(world.documents()); }, "# Changes\n"},
      {"Privacy Policy", [&] { return openPrivacyPolicy(&world.host, world.documents()); }, "# Policy\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DocumentDialog* dialog = c.open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->titleLabel()->text(), c.title);
    // This compares the Markdown source handed to the view; the heading level below checks that it
    // was also rendered.
    EXPECT_EQ(dialog->view()->markdownText(), c.text);
    EXPECT_TRUE(dialog->view()->isSelectable());
    EXPECT_EQ(dialog->view()->document()->documentMargin(), 16);
    // A short document too shows in the whole box of 500 x 500, with its heading.
    EXPECT_EQ(dialog->view()->size(), QSize(500, 500));
    EXPECT_EQ(dialog->view()->document()->firstBlock().blockFormat().headingLevel(), 1);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // A dialog that is deleted through the event loop can still be found right after the click, so
    // pending deletions run before the lookup.
    flushDeletes();
    EXPECT_EQ(world.documentDialog(), nullptr);
  }
}

TEST(Documents, GermanWithoutItsPolicyShowsTheEnglishOneAndWarnsNamingDe) {
  DocumentWorld world(QStringLiteral("de"));
  LogCapture logs;
  DocumentDialog* dialog = openPrivacyPolicy(&world.host, world.documents());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->view()->markdownText(), "# Policy\n");
  // Stops the test here if nothing was logged, since the next lines index the first record.
  ASSERT_EQ(logs.records.size(), 1u);
  EXPECT_EQ(logs.records[0].loggerName, "privacyPolicyBuilder");
  EXPECT_EQ(QString::fromLatin1(logs.records[0].level.name), "WARNING");
  EXPECT_EQ(logs.records[0].message, "No privacy policy found for locale de, using english instead.");

  // The file appears only after the first opening. The second opening must find it, so neither the
  // missing file nor the English text may be remembered.
  writeAsset(world.dir.path(), "privacy-policies/app_de.md", "# Datenschutz\n");
  QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
  dialog = openPrivacyPolicy(&world.host, world.documents());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->view()->markdownText(), "# Datenschutz\n");
  // The capture still holds the earlier warning, so a count of 1 means that the second opening
  // added none.
  EXPECT_EQ(logs.records.size(), 1u);
}

TEST(Documents, AMissingEnglishAssetFailsTheOperation) {
  DocumentWorld world;
  // The world's constructor wrote both files, so they are removed again. With the English text
  // gone there is nothing left to fall back to, and the French terms fail as well because no fr.md
  // exists.
  QFile::remove(world.dir.path() + "/privacy-policies/app_en.md");
  QFile::remove(world.dir.path() + "/license-agreements/en.md");
  EXPECT_THROW(openPrivacyPolicy(&world.host, world.documents()), std::runtime_error);
  EXPECT_THROW(termsAgreementText(QStringLiteral("fr"), world.dir.path()), std::runtime_error);
  // The exception must not leave a half-built dialog behind.
  EXPECT_EQ(world.documentDialog(), nullptr);
}

// The rendered document's blocks in order: "h1", "h2", ... for headings, "li" for list items and
// "p" for other paragraphs.
QStringList outline(const QTextDocument* document) {
  QStringList blocks;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    // Blank blocks are left out, so the outline compares structure and not spacing.
    if (block.text().trimmed().isEmpty()) continue;
    const int level = block.blockFormat().headingLevel();
    // The heading level is 0 for a block that is no heading. It is tested before the list, so a
    // heading inside a list counts as a heading: "# Terms" gives "h1" and "- one" gives "li".
    blocks << (level > 0 ? QStringLiteral("h%1").arg(level) : block.textList() != nullptr ? "li" : "p");
  }
  return blocks;
}

QString builtInAsset(const QString& path) {
  QFile file(QStringLiteral(":/assets/") + path);
  // A path that is not built in gives a null string and no failure here. The English texts are
  // therefore asserted to be non-empty before anything is compared with them.
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The privacy policy and the terms as the about dialog and the first start open them, from the
// documents built into the application, in a window that speaks `language`.
struct OpenedDocuments {
  QString policy;
  QStringList policyOutline;
  QString terms;
  QStringList termsOutline;
  // Counts the fallbacks to English over both documents, so one opening of the policy and the
  // terms gives 0 to 2.
  int warnings = 0;
};
// Text and outlines are copied into the result because the world, with its window, is gone when
// the function returns.
OpenedDocuments openBuiltInDocuments(const QString& language) {
  DocumentWorld world(language);
  LogCapture logs;
  OpenedDocuments opened;
  // No asset root is given, so the built-in documents open and not the short ones the world wrote
  // to its folder.
  DocumentDialog* policy = openPrivacyPolicy(&world.host, DocumentStores{&world.navigator});
  if (policy != nullptr) {
    opened.policy = policy->view()->markdownText();
    opened.policyOutline = outline(policy->view()->document());
    // The policy is closed before the terms open, so the two dialogs never stand on top of each
    // other.
    QTest::mouseClick(policy->closeButton(), Qt::LeftButton);
  }
  TermsStores services;
  services.settings = world.loaded.settings.get();
  services.navigator = &world.navigator;
  // Replaces the real exit, so nothing done to the dialog can end the test process.
  services.exit = [](int) {};
  if (TermsAgreementDialog* terms = showTermsAgreement(services)) {
    opened.terms = terms->view()->markdownText();
    opened.termsOutline = outline(terms->view()->document());
  }
  // The policy's and the terms' warnings differ at the start but share this ending, so one test
  // counts both.
  for (const auto& record : logs.records) opened.warnings += record.message.endsWith("using english instead.") ? 1 : 0;
  return opened;
}

TEST(Documents, EveryLanguageOpensItsOwnPolicyAndTermsLaidOutAsTheEnglishOnes) {
  const OpenedDocuments english = openBuiltInDocuments(QStringLiteral("en"));
  // Without these two checks, a build that lacks the documents would compare empty text with empty
  // text and pass.
  ASSERT_FALSE(english.policy.isEmpty());
  ASSERT_FALSE(english.terms.isEmpty());
  EXPECT_EQ(english.policy, builtInAsset("privacy-policies/app_en.md"));
  EXPECT_EQ(english.terms, builtInAsset("license-agreements/en.md"));
  EXPECT_EQ(english.warnings, 0);
  // Headings, list items and paragraphs each stay a block of their own; the English policy's
  // heading says the dialog's title again and stays, as every language's does.
  EXPECT_EQ(english.policyOutline, QStringList({"h1", "p", "h2", "li", "li", "li", "h2", "li", "li", "li", "h2", "li",
                                                "li", "h2", "li", "li"}));
  EXPECT_EQ(english.termsOutline, QStringList({"h1", "p", "li", "li", "li", "li", "p"}));

  for (const QString& language : l10n::supportedLanguageCodes()) {
    // English is the reference for the others and was checked above.
    if (language == u"en") continue;
    SCOPED_TRACE(language.toStdString());
    const OpenedDocuments opened = openBuiltInDocuments(language);
    if (language == u"gsw") {  // the key locale shows keys, and the English documents
      EXPECT_EQ(opened.policy, english.policy);
      EXPECT_EQ(opened.terms, english.terms);
      // One warning comes from the policy and one from the terms.
      EXPECT_EQ(opened.warnings, 2);
      continue;
    }
    EXPECT_EQ(opened.warnings, 0);
    EXPECT_EQ(opened.policy, builtInAsset("privacy-policies/app_" + language + ".md"));
    EXPECT_EQ(opened.terms, builtInAsset("license-agreements/" + language + ".md"));
    // Its own text from the first heading on, in the English document's shape.
    EXPECT_NE(opened.policy.section(u'\n', 0, 0), english.policy.section(u'\n', 0, 0));
    // section(u'\n', 0, 0) is the first line, the heading. A translation file that merely repeats
    // the English text would pass the outline check but fails here.
    EXPECT_NE(opened.terms.section(u'\n', 0, 0), english.terms.section(u'\n', 0, 0));
    // Its heading names it in its own language, under the dialog's fixed title.
    EXPECT_EQ(opened.policyOutline, english.policyOutline);
    EXPECT_EQ(opened.termsOutline, english.termsOutline);
  }
}

TEST(Documents, TheSimulatedPrintersChangelogIsItsTextWithoutARequest) {
  DocumentWorld world;
  ASSERT_TRUE(world.settings().usePrinterMock());
  // Counts every request asked of it.
  class CountingNetwork : public QNetworkAccessManager {
   public:
    int requests = 0;

   protected:
    // QNetworkAccessManager sends get, post and its other request calls through this virtual
    // function, so counting here catches each of them. The request is still forwarded, so a caller
    // would get a normal reply.
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
      ++requests;
      return QNetworkAccessManager::createRequest(op, request, data);
    }
  } network;
  PrinterMock::Options options;
  // The simulated printer gets no support directory and a console that drops its output.
  options.applicationSupportDirectory = [] { return QString(); };
  options.console = [](const QString&) {};
  PrinterMock simulated(std::move(options));
  PrinterChangelog::Services services;
  services.printer = &simulated;
  services.navigator = &world.navigator;
  services.network = &network;
  PrinterChangelog changelog(services);
  EXPECT_TRUE(changelog.open());
  // The text must come from the simulation itself, so the network manager it was given stays
  // unused.
  EXPECT_EQ(network.requests, 0);
  ASSERT_NE(world.documentDialog(), nullptr);
  EXPECT_EQ(world.documentDialog()->titleLabel()->text(), "Printer Changelog");
  EXPECT_EQ(world.documentDialog()->view()->markdownText(), "- Here would be the changelog for the connected printer.");
}

TEST(AboutAppDialog, ConnectedShowsTheSixPrinterLinesAndTheDocumentButtons) {
  DocumentWorld world;
  k5::DeviceInformation info;
  // The angle brackets would be taken for markup in a rich text label. The exact text and the
  // PlainText format checked below make sure that the ID shows as reported.
  info.set_printerid("K5-<0042>");
  info.set_firmwareversion("2.1.21");
  info.set_hardwareversion("B");
  // System and waveform are left unset, which is why those two lines read "unknown" below.
  world.printer.setDeviceInformation(info);
  AboutAppDialog* about = showAboutAppDialog(&world.host, true, world.about());
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->nameLabel()->text(), "korVane Navigator");
  EXPECT_EQ(about->versionLabel()->text(), world.settings().appVersion());
  EXPECT_EQ(about->printerText()->textFormat(), Qt::PlainText);
  EXPECT_EQ(about->printerText()->text(), "korVane IP: " + world.settings().printerUrl() +
                                              "\nID: K5-<0042>\nFirmware: 2.1.21\nHardware: B\nSystem: unknown\n"
                                              "Waveform: unknown");
  EXPECT_TRUE(about->printerText()->textInteractionFlags() & Qt::TextSelectableByMouse);
  // The four buttons in their order.
  const QList<QPushButton*> order = {about->privacyButton(), about->printerChangelogButton(),
                                     about->appChangelogButton(), about->limitationsButton()};
  for (int i = 1; i < order.size(); ++i) {
    // The buttons may wrap onto another row, depending on the width of their labels. Only
    // neighbours in the same row are compared, and there the next button must start at least 10
    // pixels after the end of the previous one: one at x = 20 that is 100 wide allows 130 or more.
    const bool sameRow = order[i]->y() == order[i - 1]->y();
    EXPECT_TRUE(!sameRow || order[i]->x() >= order[i - 1]->x() + order[i - 1]->width() + 10) << i;
  }
  EXPECT_TRUE(about->printerChangelogButton()->isEnabled());
  QTest::mouseClick(about->printerChangelogButton(), Qt::LeftButton);
  // The about dialog only calls the callback from AboutStores, which counts here and opens
  // nothing, so no document dialog is in the way of the next click.
  EXPECT_EQ(world.printerChangelogs, 1);
  QTest::mouseClick(about->limitationsButton(), Qt::LeftButton);
  ASSERT_NE(world.documentDialog(), nullptr);
  EXPECT_EQ(world.documentDialog()->titleLabel()->text(), "Known Limitations");
  QTest::mouseClick(world.documentDialog()->closeButton(), Qt::LeftButton);

  QTest::mouseClick(about->licensesButton(), Qt::LeftButton);
  ASSERT_NE(world.dialog("licensesDialog"), nullptr);
  // The licences page is closed first, so that the about dialog is on top again for its own close
  // button.
  world.dialog("licensesDialog")->reject();

  QTest::mouseClick(about->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(about->isVisible());
}

TEST(AboutAppDialog, WithoutDeviceInformationEveryValueIsUnknown) {
  DocumentWorld world;
  world.printer.setDeviceInformation(std::nullopt);
  AboutAppDialog* about = showAboutAppDialog(&world.host, true, world.about());
  ASSERT_NE(about, nullptr);
  // Six lines are shown, but the first is the printer's address from the settings, which is known
  // without device information. The other five have no value.
  EXPECT_EQ(about->printerText()->text().count(": unknown"), 5);
}

// The word for a value the printer has not reported is the same in every language.
TEST(AboutAppDialog, AValueWithoutDeviceInformationReadsUnknownInEveryLanguage) {
  for (const QString& language : {QStringLiteral("de"), QStringLiteral("ar"), QStringLiteral("ja")}) {
    SCOPED_TRACE(language.toStdString());
    DocumentWorld world(language);
    k5::DeviceInformation info;
    info.set_printerid("K5-7");
    world.printer.setDeviceInformation(info);
    AboutAppDialog* about = showAboutAppDialog(&world.host, true, world.about());
    ASSERT_NE(about, nullptr);
    const QStringList lines = about->printerText()->text().split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[1].endsWith(": K5-7"));
    for (int i = 2; i < 6; ++i) EXPECT_TRUE(lines[i].endsWith(": unknown")) << lines[i].toStdString();
  }
}

// Each printer line is the label, ": " and the value, alike in every language ("ID: " also in
// French, where the text's language is the formatting language too).
TEST(AboutAppDialog, EachLineIsTheLabelAColonABlankAndTheValueInEveryLanguage) {
  for (const QString& language :
       {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("ar"), QStringLiteral("ja")}) {
    SCOPED_TRACE(language.toStdString());
    DocumentWorld world(language);
    // DocumentWorld sets only the language of the window's texts. The locale in the settings is
    // set as well, so that both agree, as they do for a user who picks a language.
    world.settings().setLocale(language);
    k5::DeviceInformation info;
    info.set_printerid("K5-7");
    world.printer.setDeviceInformation(info);
    AboutAppDialog* about = showAboutAppDialog(&world.host, true, world.about());
    ASSERT_NE(about, nullptr);
    const auto texts = lookupAppLocalizations(language);
    // The labels come from the same translations as the dialog's, so the test pins the order, the
    // separator and the values but not the wording.
    const QStringList expected = {
        texts->settings_app_printer_ip_label() + QStringLiteral(": ") + world.settings().printerUrl(),
        texts->main_appBar_about_id() + QStringLiteral(": K5-7"),
        texts->main_appBar_about_firmware() + QStringLiteral(": unknown"),
        texts->main_appBar_about_hardware() + QStringLiteral(": unknown"),
        texts->main_appBar_about_system() + QStringLiteral(": unknown"),
        texts->main_appBar_about_waveform() + QStringLiteral(": unknown"),
    };
    EXPECT_EQ(about->printerText()->text().split('\n'), expected);
  }
}

TEST(AboutAppDialog, DisconnectedHasNoPrinterChangelogAndSaysSoAndAPressOutsideClosesIt) {
  DocumentWorld world;
  AboutAppDialog* about = showAboutAppDialog(&world.host, false, world.about());
  ASSERT_NE(about, nullptr);
  EXPECT_FALSE(about->printerChangelogButton()->isEnabled());
  EXPECT_EQ(about->printerText()->text(), "korVane not connected");
  // Qt does not deliver a click to a disabled button, so the callback must not run.
  QTest::mouseClick(about->printerChangelogButton(), Qt::LeftButton);
  EXPECT_EQ(world.printerChangelogs, 0);
  // The point (5, 5) lies near the window's corner, outside the dialog, which counts as a press on
  // the window behind it.
  QTest::mouseClick(&world.host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  flushDeletes();
  EXPECT_EQ(world.dialog("aboutAppDialog"), nullptr);
}

TEST(LicensesDialog, EachNoticeParagraphAndLicenceStaysApart) {
  DocumentWorld world;
  LicenseRegistry registry;
  // Entries are shown in the order they are added, so the font licence comes first and the one
  // with two packages follows its rule.
  registry.addLicense([] { return registerFontLicense(); });  // the built-in font licence
  registry.addLicense([] {
    // A single line break and a blank line are both in the text, to show that lines and paragraphs
    // are each kept.
    return std::vector<LicenseEntry>{{{"Second", "Tool"}, "Line one\nline two.\n\nLast paragraph.\n"}};
  });
  AboutStores services = world.about();
  services.licenses = &registry;
  AboutAppDialog* about = showAboutAppDialog(&world.host, false, services);
  ASSERT_NE(about, nullptr);
  QTest::mouseClick(about->licensesButton(), Qt::LeftButton);
  QDialog* page = world.dialog("licensesDialog");
  ASSERT_NE(page, nullptr);
  auto* view = page->findChild<QPlainTextEdit*>("licenseText");
  ASSERT_NE(view, nullptr);
  QStringList lines;
  // In a plain text document each line of the text is one block, so lines can be compared by
  // index, blank ones included.
  for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) lines << block.text();

  // The font licence: one copyright notice a line, then its paragraphs, each after a blank line.
  EXPECT_EQ(lines.first(), "Barlow");
  // The filter counts lines and not notices, so two notices joined on one line would lower it. The
  // loop below names the line where that happened.
  EXPECT_EQ(lines.filter("Copyright 2017").size(), 18);
  for (const QString& line : lines) EXPECT_LE(line.count("Copyright 2017"), 1) << line.toStdString();
  for (const char* heading : {"PREAMBLE", "DEFINITIONS", "PERMISSION & CONDITIONS", "TERMINATION", "DISCLAIMER"}) {
    const qsizetype at = lines.indexOf(QString::fromLatin1(heading));
    // indexOf gives -1 for a missing heading. Asking for more than 0 also makes sure that there is
    // a line before it to look at.
    ASSERT_GT(at, 0) << heading;
    EXPECT_EQ(lines[at - 1], "") << heading;
  }
  // The next licence after a rule, under its packages, its two paragraphs apart.
  const qsizetype second = lines.indexOf("Second, Tool");
  // The rule and a blank line stand before the package names, so the name must be at index 2 or
  // later for mid to start at the rule.
  ASSERT_GE(second, 2);
  EXPECT_EQ(lines.mid(second - 2, 8),
            QStringList({"――――――――", "", "Second, Tool", "", "Line one", "line two.", "", "Last paragraph."}));

  // No line of the laid-out text starts inside an address.
  ASSERT_TRUE(waitForLayouts(page));
  // An address ends at a blank or a round bracket, so the brackets around an address in a notice
  // are not part of it.
  static const QRegularExpression address(QStringLiteral("https?://[^\\s()]+"));
  int addresses = 0;
  for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
    // The text as read, and where each of its characters stands in the block.
    QString plain;
    std::vector<int> at;
    const QString text = block.text();
    for (int i = 0; i < text.size(); ++i) {
      // U+2060 is the word joiner, an invisible character that forbids a line break. It is dropped
      // so that the pattern sees the plain address, while at keeps the real positions: "a",
      // joiner, "b" gives plain "ab" and at = {0, 2}.
      if (text[i] == QChar(0x2060)) continue;
      plain += text[i];
      at.push_back(i);
    }
    if (!plain.contains(QLatin1String("https://"))) continue;
    QTextLayout* layout = block.layout();
    ASSERT_NE(layout, nullptr);
    for (auto it = address.globalMatch(plain); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      ++addresses;
      // The match is in plain, but line starts count in the block, so both ends are mapped back
      // through at. capturedEnd is one past the match, hence the - 1.
      const int first = at[m.capturedStart()], last = at[m.capturedEnd() - 1];
      for (int i = 1; i < layout->lineCount(); ++i) {
        const int start = layout->lineAt(i).textStart();
        // A line may start exactly at first, because the whole address then moved to the next
        // line. With an address from 10 to 40, a line start at 10 or 41 is fine and one from 11 to
        // 40 splits it.
        EXPECT_FALSE(start > first && start <= last) << plain.toStdString();
      }
    }
  }
  // Without a minimum the check would also pass if no address had been found at all.
  EXPECT_GE(addresses, 18);
}

TEST(TermsAgreement, CannotBeDismissedDeclineExitsWithZeroAndAcceptStoresOne) {
  DocumentWorld world;
  // A French text is there too, so showing the English one proves that the window's language
  // decides and not which files exist.
  writeAsset(world.dir.path(), "license-agreements/fr.md", "# Conditions\n");
  std::vector<int> exits;
  TermsStores services;
  services.settings = world.loaded.settings.get();
  services.navigator = &world.navigator;
  services.assetRoot = world.dir.path();
  // Records the code instead of leaving the program.
  services.exit = [&](int code) { exits.push_back(code); };
  world.settings().setAgreedToTermsVersion(0);  // as a stored 0 would leave it
  LogCapture logs;
  TermsAgreementDialog* terms = showTermsAgreement(services);
  ASSERT_NE(terms, nullptr);
  EXPECT_EQ(terms->view()->markdownText(), "# Terms\n");  // English: the window speaks en
  EXPECT_TRUE(terms->view()->isSelectable());
  EXPECT_EQ(terms->view()->document()->documentMargin(), 16);
  EXPECT_GE(terms->view()->width(), 200);
  EXPECT_LE(terms->view()->width(), 1000);
  // Escape closes an ordinary QDialog, and a press outside closes the about dialog, but this one
  // must stay open after both.
  QTest::keyClick(terms, Qt::Key_Escape);
  QTest::mouseClick(&world.host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(terms->isVisible());

  QTest::mouseClick(terms->findChild<QPushButton*>("declineButton"), Qt::LeftButton);
  // The recorded exit does not end the process, so the same dialog is still there for the accept
  // button below.
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(world.settings().agreedToTermsVersion(), 0);  // declining stores nothing

  QTest::mouseClick(terms->findChild<QPushButton*>("acceptButton"), Qt::LeftButton);
  EXPECT_EQ(world.settings().agreedToTermsVersion(), 1);
  EXPECT_FALSE(terms->isVisible());
  // The accepted version must also reach the preference store; otherwise the next start would ask
  // again.
  EXPECT_EQ(world.loaded.prefs->values["agreedToTermsVersion"], QVariant(1));
  EXPECT_EQ(logs.count("No license agreement"), 0);
}

// The first start: nothing was clicked yet, and the focus shows where it lands at once, not only
// after a Tab.
TEST(TermsAgreement, ItsFocusShowsFromTheStart) {
  DocumentWorld world;
  TermsStores services;
  services.settings = world.loaded.settings.get();
  services.navigator = &world.navigator;
  services.assetRoot = world.dir.path();
  services.exit = [](int) {};
  world.settings().setAgreedToTermsVersion(0);
  TermsAgreementDialog* terms = showTermsAgreement(services);
  ASSERT_NE(terms, nullptr);
  QWidget* focus = nullptr;
  // The focus may arrive only after the window system's events, so the test polls up to the
  // deadline. The lambda leaves the widget it found in focus for the checks below.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        focus = QApplication::focusWidget();
        return focus != nullptr && terms->isAncestorOf(focus);
      },
      kConditionDeadlineMs));
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(showsKeyboardFocus(focus)) << focus->objectName().toStdString() << " "
                                         << focus->metaObject()->className();
}

TEST(TermsAgreement, ALanguageWithoutItsTextShowsTheEnglishOneAndWarns) {
  DocumentWorld french(QStringLiteral("fr"));
  writeAsset(french.dir.path(), "license-agreements/fr.md", "# Conditions\n");
  TermsStores services;
  services.settings = french.loaded.settings.get();
  services.navigator = &french.navigator;
  services.assetRoot = french.dir.path();
  services.exit = [](int) {};
  TermsAgreementDialog* terms = showTermsAgreement(services);
  ASSERT_NE(terms, nullptr);
  EXPECT_EQ(terms->view()->markdownText(), "# Conditions\n");
  // The button's label follows the window's language just as the text does.
  EXPECT_EQ(terms->findChild<QPushButton*>("acceptButton")->text(), "Accepter");

  DocumentWorld japanese(QStringLiteral("ja"));
  services.settings = japanese.loaded.settings.get();
  services.navigator = &japanese.navigator;
  services.assetRoot = japanese.dir.path();
  // The capture starts after the French dialog was opened, so the single record belongs to the
  // Japanese one.
  LogCapture logs;
  terms = showTermsAgreement(services);
  ASSERT_NE(terms, nullptr);
  EXPECT_EQ(terms->view()->markdownText(), "# Terms\n");
  ASSERT_EQ(logs.records.size(), 1u);
  EXPECT_EQ(logs.records[0].loggerName, "licenseBuilder");
  EXPECT_EQ(logs.records[0].message, "No license agreement found for locale ja, using english instead.");
}

}  // namespace
}  // namespace kv::test
