// Service mode: the daily code, the check of an entry, the list of coming codes and the flushes.
#include "settings/settings_fixture.h"
#include "foundation/widgets/dialog_style.h"

#include "settings/servix/servix_mode.h"

#include "support/printer_test_support.h"

#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace kv::test {
namespace {

// Made up for the tests; the expected codes below were computed outside the code with sha256sum.
const QString kSecret = QStringLiteral("Abc123Def456G");

// The hour defaults to noon, so tests that do not care about the time stay clear of midnight,
// where the code changes.
QDateTime localTime(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

// Adds a clock that the tests can move and a choice of secret to the settings fixture. The page
// only ever reads the time through this clock, which is what lets fixed codes be written into the
// tests.
struct ServixWorld : SettingsWorld {
  ServixWorld() { clock = localTime(2026, 3, 14); }
  // Passing std::nullopt stands for an installation without a secret. The pointers are borrowed
  // from the fixture, so the world has to outlive the stores and the page made from them.
  ServixModeStores services(std::optional<QString> secret = kSecret) {
    ServixModeStores s;
    s.settings = loaded.settings.get();
    s.printer = &printer;
    s.navigator = &navigator;
    // The secret is captured by value because the function is called long after this argument is
    // gone.
    s.secret = [secret] { return secret; };
    // Captures the world and not the time, so moving the clock reaches a page that already exists.
    s.now = [this] { return clock; };
    return s;
  }
  // A second call makes a further page under the same host and points page at it; the helpers then
  // work on the newer one.
  ServixModePage* makePage(std::optional<QString> secret = kSecret) {
    page = new ServixModePage(services(secret), &host);
    page->resize(600, 600);
    page->show();
    return page;
  }
  // Clears the field first, so entries do not add up, then types key by key as a user would. An
  // empty text becomes a check of an empty field.
  void enter(const QString& text) {
    page->codeField()->clear();
    QTest::keyClicks(page->codeField(), text);
    QTest::mouseClick(page->checkButton(), Qt::LeftButton);
  }
  // True only if no flush button is hidden, so it would also be true with no buttons at all; the
  // flush test checks their number separately. isVisibleTo looks at the state within the page,
  // whether or not the window is on screen.
  bool flushesShown() const {
    for (QPushButton* b : page->flushButtons()) {
      if (!b->isVisibleTo(page)) return false;
    }
    return true;
  }
  // Rejects what is open, as a user would by closing it, then runs the pending deletions so that a
  // later search by name does not meet an old dialog.
  void closeDialogs() {
    for (QDialog* d : host.findChildren<QDialog*>()) {
      if (d->isVisible()) d->reject();
    }
    flushDeletes();
  }
  QDateTime clock;
  ServixModePage* page = nullptr;
};

// Short numbers are padded with zeros in front, 7 to "0007"; longer ones keep their first four
// digits, 54321 to "5432". 65535 is the largest value the type holds.
TEST(ServixCode, NumbersBecomeFourDigits) {
  const std::vector<std::pair<quint16, const char*>> cases = {
      {0, "0000"}, {7, "0007"}, {123, "0123"}, {999, "0999"}, {1000, "1000"}, {54321, "5432"}, {65535, "6553"}};
  for (const auto& [number, code] : cases) EXPECT_EQ(servixCodeFromNumber(number), code) << number;
}

// The expected codes are literals, so a change in how date and secret are combined shows up here
// even if the code stays consistent with itself.
TEST(ServixCode, DailyCodesMatchDigestsComputedOutside) {
  struct Case {
    QDate date;
    const char* code;
  };
  const std::vector<Case> cases = {
      {QDate(2026, 1, 5), "7844"},                                  // one-digit month and day
      {QDate(2026, 12, 14), "2245"},                                // two-digit month and day
      {QDate(2025, 3, 7), "5009"},   {QDate(2026, 10, 3), "3462"},  // two-digit month, one-digit day
      {QDate(2026, 3, 14), "1878"},  {QDate(2026, 3, 15), "5545"}, {QDate(2026, 3, 16), "6102"},
  };
  for (const Case& c : cases) EXPECT_EQ(dailyServixCode(kSecret, c.date), c.code) << c.date.toString().toStdString();
}

TEST(ServixCode, OnlyThirteenLettersAndDigitsCountAsASecret) {
  EXPECT_EQ(validServiceSecret(kSecret), kSecret);
  // The first three have the wrong length. The last three have thirteen characters and can only
  // fail on one of them: a space, a hyphen, and a letter outside ASCII.
  for (const QString& bad :
       {QString(), QStringLiteral("Abc123Def456"), QStringLiteral("Abc123Def456GH"), QStringLiteral("Abc123Def456 "),
        QStringLiteral("Abc123Def45-G"), QStringLiteral("Abc123Def456\u00e4")}) {
    EXPECT_FALSE(validServiceSecret(bad).has_value()) << bad.toStdString();
  }
}

TEST(ServixCode, TheListStepsCalendarDaysAcrossDaylightSavingChanges) {
  // Thirty days from either start cross a clock change in zones that make it in late March and
  // late October. Stepping by 24 hours instead of by calendar day could repeat or skip a date
  // there.
  for (const QDate today : {QDate(2026, 3, 20), QDate(2026, 10, 20)}) {
    const auto list = servixCodeList(kSecret, today);
    ASSERT_EQ(list.size(), 30u);
    for (int i = 0; i < 30; ++i) {
      // The list begins tomorrow: index 0 is one day ahead and index 29 thirty days ahead; today
      // is not in it.
      const QDate expected = today.addDays(i + 1);
      EXPECT_EQ(list[i].date, expected.toString("yyyy-MM-dd"));
      EXPECT_EQ(list[i].code, dailyServixCode(kSecret, expected));
    }
  }
  // The loop compares the list with the function it is built on. This line ties its first entry to
  // a code computed outside.
  EXPECT_EQ(servixCodeList(kSecret, QDate(2026, 3, 13)).front().code, "1878");
}

TEST(ServixModePage, TodaysCodeSwitchesOnForTheSessionOnly) {
  ServixWorld world;
  world.makePage();
  EXPECT_EQ(world.page->statusLabel()->text(), "Service mode deactivated");
  EXPECT_FALSE(world.flushesShown());
  world.enter("1878");
  EXPECT_TRUE(world.settings().servixMode());
  EXPECT_EQ(world.page->statusLabel()->text(), "Service mode activated");
  EXPECT_TRUE(world.flushesShown());
  EXPECT_EQ(world.dialog("servixCodeList"), nullptr);
  // A daily code leaves no trace in the preferences, which is why the mode is gone in the next
  // session.
  EXPECT_FALSE(world.loaded.prefs->values.contains("servixMode"));
  // After a restart it is off.
  LoadedSettings restarted(world.loaded.prefs->values);
  // New settings loaded from the same stored values play the part of a restart.
  EXPECT_FALSE(restarted.settings->servixMode());
}

TEST(ServixModePage, NearMissesAreRefusedAndSwitchOff) {
  struct Case {
    const char* name;
    QString entry;
  };
  // Each entry is one step away from a valid one. The entries with a space show that the text is
  // compared as typed, without trimming.
  const std::vector<Case> cases = {
      {"trailing space", "1878 "},
      {"another year's code", "5009"},
      {"yesterday's code", dailyServixCode(kSecret, QDate(2026, 3, 13))},
      {"tomorrow's code", "5545"},
      {"empty", ""},
      {"secret with a space", kSecret + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServixWorld world;
    // Starts with the mode on, so that a refusal has something to switch off.
    world.settings().setServixMode(true);
    world.makePage();
    ASSERT_TRUE(world.flushesShown());
    world.enter(c.entry);
    EXPECT_FALSE(world.settings().servixMode());
    // The refusal is stored as an explicit false and not just dropped for the session, so the mode
    // that was stored as on does not come back after a restart.
    EXPECT_EQ(world.loaded.prefs->values.value("servixMode"), QVariant(false));
    EXPECT_FALSE(world.flushesShown());
    QDialog* refused = world.dialog("servixCodeRefusedDialog");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->findChild<QLabel*>("dialogTitle")->text(), "Incorrect PIN");
    QTest::mouseClick(refused->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    EXPECT_EQ(world.dialog("servixCodeRefusedDialog"), nullptr);
  }
}

TEST(ServixModePage, TheCodeChangesAtLocalMidnight) {
  ServixWorld world;
  world.makePage();
  world.clock = localTime(2026, 3, 14, 23, 59, 59);
  // One second before midnight the day's code still counts.
  world.enter("1878");
  EXPECT_TRUE(world.settings().servixMode());
  world.clock = localTime(2026, 3, 15, 0, 0, 0);
  // The same code on the same page a second later is yesterday's. Refusing it also switches off
  // the mode it had switched on.
  world.enter("1878");
  EXPECT_FALSE(world.settings().servixMode());
  // The refusal's dialog is closed before the next entry is tried.
  world.closeDialogs();
  world.enter("5545");
  EXPECT_TRUE(world.settings().servixMode());
}

TEST(ServixModePage, TheSecretListsThirtyDaysStaysOnAfterARestartAndCopies) {
  ServixWorld world;
  // Starts before the page is made, so its construction is covered by the log check at the end as
  // well.
  LogCapture log;
  world.makePage();
  world.enter(kSecret);
  EXPECT_TRUE(world.settings().servixMode());
  // Entering the secret itself stores the mode, unlike entering a daily code.
  EXPECT_EQ(world.loaded.prefs->values.value("servixMode"), QVariant(true));
  // The field is emptied, so the secret does not stay readable behind the list.
  EXPECT_TRUE(world.page->codeField()->text().isEmpty());
  auto* list = qobject_cast<ServixCodeList*>(world.dialog("servixCodeList"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->windowTitle(), "Servix Mode Permanently Enabled");
  ASSERT_EQ(list->table()->rowCount(), 30);
  EXPECT_EQ(list->table()->item(0, 0)->text(), "2026-03-15");
  EXPECT_EQ(list->table()->item(0, 1)->text(), "5545");
  EXPECT_EQ(list->table()->item(1, 1)->text(), "6102");
  // Row 29 is the thirtieth day after the clock's, as row 0 is the first.
  EXPECT_EQ(list->table()->item(29, 0)->text(), "2026-04-13");

  // The clipboard is shared by the whole application, so text left from another test could pass
  // for a copy.
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(list->copyButton(), Qt::LeftButton);
  const QString copied = QGuiApplication::clipboard()->text();
  const QStringList lines = copied.split('\n');
  // Thirty lines have 29 breaks between them; one more at the end would split into a thirty-first,
  // empty line.
  ASSERT_EQ(lines.size(), 30);
  EXPECT_EQ(lines.front(), "2026-03-15: 5545");
  EXPECT_FALSE(copied.endsWith('\n'));
  EXPECT_EQ(world.messageBarText(), "Copied to clipboard");
  // Copying closes the list too, so there is no second step for the user.
  EXPECT_EQ(world.dialog("servixCodeList"), nullptr);

  LoadedSettings restarted(world.loaded.prefs->values);
  EXPECT_TRUE(restarted.settings->servixMode());
  // Neither the secret nor any entry reaches the log.
  for (const QString& line : log.lines()) {
    // The list's first code stands for the codes on show, and the secret is what was typed;
    // neither may appear in any captured line.
    EXPECT_FALSE(line.contains(kSecret)) << line.toStdString();
    EXPECT_FALSE(line.contains("5545")) << line.toStdString();
  }
}

// Copying is what the list is for: the one lime button, before a grey Close, in the kit's row and
// the dialogs' padding.
TEST(ServixModePage, TheListTakesTheKitsRowWithOneLimeAction) {
  ScopedTheme themed;
  ServixWorld world;
  world.makePage();
  world.enter(kSecret);
  auto* list = qobject_cast<ServixCodeList*>(world.dialog("servixCodeList"));
  ASSERT_NE(list, nullptr);
  // The button's face is read from its drawn pixels, so the list has to be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
  // The names are given in the order of the row, copy before close.
  EXPECT_TRUE(hasKitFrame(list, {"copyButton", "closeButton"}));
  EXPECT_TRUE(closeColours(buttonFace(list->copyButton()), QColor::fromRgba(kButtonColor)));
  EXPECT_EQ(buttonRole(list->closeButton()), ButtonRole::secondary);
  QTest::mouseClick(list->closeButton(), Qt::LeftButton);
}

TEST(ServixModePage, TheListClosesWithoutCopying) {
  ServixWorld world;
  world.makePage();
  // A known text in the clipboard shows that closing leaves it alone.
  QGuiApplication::clipboard()->setText("before");
  world.enter(kSecret);
  auto* list = qobject_cast<ServixCodeList*>(world.dialog("servixCodeList"));
  ASSERT_NE(list, nullptr);
  QTest::mouseClick(list->closeButton(), Qt::LeftButton);
  EXPECT_EQ(world.dialog("servixCodeList"), nullptr);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST(ServixModePage, WithoutAValidSecretNothingIsAccepted) {
  // No secret, an empty one and one of the wrong length are to behave alike.
  for (const std::optional<QString>& secret :
       {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("short")}) {
    ServixWorld world;
    LogCapture log;
    world.makePage(secret);
    EXPECT_EQ(world.page->statusLabel()->text(), "Service mode is not available in this installation");
    EXPECT_FALSE(world.page->checkButton()->isEnabled());
    EXPECT_FALSE(world.page->codeField()->isEnabled());
    // Not even an empty entry, nor Enter in the field.
    QTest::keyClick(world.page->codeField(), Qt::Key_Return);
    // Calls the check directly, past the disabled field and button, so the refusal does not depend
    // on those two.
    EXPECT_EQ(checkServixCode(QString(), world.services(secret), world.page), ServixCheck::unavailable);
    // A code can be computed from an empty secret as well. It is not accepted, because a missing
    // secret ends the check before any comparison.
    EXPECT_EQ(checkServixCode(dailyServixCode(QString(), QDate(2026, 3, 14)), world.services(secret), world.page),
              ServixCheck::unavailable);
    EXPECT_FALSE(world.settings().servixMode());
    // Unavailable is an outcome of its own: it neither shows the dialog for a wrong code nor
    // writes the setting.
    EXPECT_EQ(world.dialog("servixCodeRefusedDialog"), nullptr);
    EXPECT_FALSE(world.loaded.prefs->values.contains("servixMode"));
  }
}

// Service mode stored as on from an installation that had a secret: without one, no flushes.
TEST(ServixModePage, WithoutASecretAStoredServiceModeShowsNoFlushes) {
  ServixWorld world;
  world.settings().setServixMode(true);
  world.makePage(std::nullopt);
  EXPECT_EQ(world.page->statusLabel()->text(), "Service mode is not available in this installation");
  for (QPushButton* b : world.page->flushButtons()) EXPECT_FALSE(b->isVisibleTo(world.page));
  world.closeDialogs();
  // The first page hid the buttons without clearing the stored mode, so a page with a secret shows
  // them again.
  world.makePage(kSecret);
  EXPECT_TRUE(world.flushesShown());
}

// Contents and permissions are varied one at a time. A single line break at the end is dropped
// before the length counts, and any read right beyond the owner's refuses the file even when its
// contents are valid.
TEST(ServiceSecretFile, OnlyTheInstallationsOwnFileCounts) {
  QTemporaryDir dir;
  constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  struct Case {
    const char* name;
    QByteArray contents;
    QFileDevice::Permissions permissions;
    bool accepted;
  } cases[] = {
      {"plain", "Abc123Def456G", ownerOnly, true},
      {"with a line break", "Abc123Def456G\n", QFileDevice::ReadOwner, true},
      {"readable by the group", "Abc123Def456G", ownerOnly | QFileDevice::ReadGroup, false},
      {"readable by everyone", "Abc123Def456G", ownerOnly | QFileDevice::ReadOther, false},
      {"too short", "Abc123", ownerOnly, false},
      {"too long", "Abc123Def456GH", ownerOnly, false},
      {"not letters and digits", "Abc123Def456-", ownerOnly, false},
      {"empty", "", ownerOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // The case's name is the file's name too; the link further down relies on the file of the
    // first case.
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    writeFile(path, c.contents);
    // Set after writing, since one case leaves the owner with read access only.
    QFile::setPermissions(path, c.permissions);
    const auto secret = installationServiceSecret(path);
    EXPECT_EQ(secret.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(*secret, "Abc123Def456G");
    }
    // Reasons only, never the contents.
    for (const auto& record : log.records)
      EXPECT_FALSE(record.message.contains("Abc123")) << record.message.toStdString();
  }
  EXPECT_EQ(installationServiceSecret(dir.filePath("missing")), std::nullopt);
  const QString link = dir.filePath("link");
  // The link points to a file that was accepted above, so being a link is the only reason left to
  // refuse it.
  ASSERT_TRUE(QFile::link(dir.filePath("plain"), link));
  EXPECT_EQ(installationServiceSecret(link), std::nullopt);
  EXPECT_TRUE(installationServiceSecretPath().endsWith("/service-secret"));
}

TEST(ServixModePage, EachFlushIsConfirmedAndSendsCleanHeads) {
  ServixWorld world;
  world.makePage();
  world.enter("1878");
  // Checked before the loop, which indexes the buttons up to 4.
  ASSERT_EQ(world.page->flushButtons().size(), 5u);
  const QStringList titles = {"Flush CYAN", "Flush MAGENTA", "Flush YELLOW", "Flush KEY", "Flush FIFTH"};
  for (int i = 0; i < 5; ++i) {
    QPushButton* entry = world.page->flushButtons()[static_cast<size_t>(i)];
    EXPECT_EQ(entry->text(), titles[i]);
    QTest::mouseClick(entry, Qt::LeftButton);
    QDialog* confirm = world.dialog("flushDialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->windowTitle(), titles[i]);
    // Cancel sends nothing.
    QTest::mouseClick(confirm->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    EXPECT_TRUE(world.printer.commands.empty());
    // The second round looks for a dialog of the same name, so the cancelled one has to be gone
    // first.
    world.closeDialogs();
    QTest::mouseClick(entry, Qt::LeftButton);
    confirm = world.dialog("flushDialog");
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    ASSERT_EQ(world.printer.commands.size(), 1u);
    ASSERT_TRUE(world.printer.commands[0].has_cleanheads());
    // The button's position is also the value of the ink channel, so the order of the buttons must
    // follow the enum.
    EXPECT_EQ(world.printer.commands[0].cleanheads().channel(), static_cast<k5::globals::InkChannel>(i));
    // Emptied after each button, so that a size of one and index 0 hold in every round.
    world.printer.commands.clear();
    world.closeDialogs();
  }
}

TEST(ServixModePage, AFlushWithoutALinkSaysSo) {
  ServixWorld world;
  world.makePage();
  world.enter("1878");
  // The link drops only after the mode is on. The dialog still opens; the missing connection is
  // reported once the flush is confirmed, and no command is recorded.
  world.printer.set(false, std::nullopt);
  QTest::mouseClick(world.page->flushButtons()[0], Qt::LeftButton);
  QDialog* confirm = world.dialog("flushDialog");
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  EXPECT_TRUE(world.printer.commands.empty());
  EXPECT_EQ(world.messageBarText(), "Printer not connected - Connect the korVane and try again");
}

}  // namespace
}  // namespace kv::test
