// The printer's Wi-Fi page: the channel table, the access point's drop-downs and the network list
// with its dialogs.
#include "settings/settings_fixture.h"
#include "foundation/widgets/dialog_style.h"

#include "settings/pages/page_driving.h"
#include "settings/wifi/wifi_pages.h"

#include "support/printer_test_support.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace kv::test {
namespace {

// The table parser reports what it skips through the logger it is handed; LogCapture picks those
// lines up so that tests can count them.
const Logger kLog(QStringLiteral("test"));

// The three countries cover the cases of the page: "00" is the fallback code, DE has channels in
// both bands with 40 as its first 5 GHz one, and XX has none above 11.
WifiChannelTable testTable() {
  return WifiChannelTable::parse(R"({"00": [1, 6, 11], "DE": [1, 6, 11, 13, 40, 44], "XX": [1, 6, 11]})", kLog);
}

k5::globals::WiFiNetwork network(const char* ssid, const char* passphrase) {
  k5::globals::WiFiNetwork n;
  n.set_ssid(ssid);
  n.set_passphrase(passphrase);
  return n;
}

// Country and channel are set in every result, even when they are unknown values. A printer
// without any settings is therefore represented by a default Settings, not by this function.
k5::settings::Settings wifiSettings(const char* country, qint64 channel,
                                    std::vector<k5::globals::WiFiNetwork> networks = {}) {
  k5::settings::Settings s;
  s.set_wificountrycode(country);
  s.set_wifichannel(static_cast<quint32>(channel));
  for (auto& n : networks) *s.add_wifinetworks() = n;
  return s;
}

// Puts each network into one string, ssid/passphrase, so one comparison covers order, names and
// passphrases. A network without a passphrase ends in the slash, as in "shop/".
QStringList ssidsOf(const std::vector<k5::globals::WiFiNetwork>& list) {
  QStringList out;
  for (const auto& n : list) out << QString::fromStdString(n.ssid() + "/" + n.passphrase());
  return out;
}

// The texts as the user sees them, in menu order.
QStringList entriesOf(DropdownField* field) {
  QStringList out;
  for (const DropdownEntry& e : field->entries()) out << e.display;
  return out;
}

struct WifiWorld : SettingsWorld {
  WifiNetworksPage* makePage(const k5::settings::Settings& s, WifiChannelTable table = testTable()) {
    // The settings are reported before the page is built, so it opens with them and needs no later
    // notification to fill its fields.
    printer.reportSettings(s);
    page = new WifiNetworksPage(std::move(table), stores(), &host);
    page->resize(700, 700);
    page->show();
    return page;
  }
  // Looks the row up afresh at every call, because the page replaces its rows when the list or the
  // connection changes. The index must be below the current number of rows.
  QWidget* row(int i) const { return page->networkRows().at(i); }
  // The assertion leaves this helper but not the calling test, which is why callers check
  // afterwards that the dialog they expect is there.
  void clickRowButton(int i, const char* name) {
    auto* button = row(i)->findChild<QToolButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  WifiNetworkDialog* networkDialog() const {
    // The cast passes null through, so null means that no network dialog is open.
    return qobject_cast<WifiNetworkDialog*>(dialog(QStringLiteral("wifiNetworkDialog")));
  }
  static void retype(QLineEdit* field, const QString& text) {
    // Backspace removes the selected text by itself, so retyping with an empty text really empties
    // the field; keyClicks would send no key at all in that case.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  WifiNetworksPage* page = nullptr;
};

TEST(WifiChannelTable, KeepsTheFileOrderAndSkipsWhatIsNotAChannel) {
  LogCapture log;
  // A channel has to be a whole number in range: 6.5, "7", -1 and 300 are skipped with one line
  // each, leaving 3 and 11. BB has no list and is dropped with one line, whereas the empty list of
  // MM is valid and keeps the country.
  const WifiChannelTable table = WifiChannelTable::parse(
      R"({"ZZ": [1, 2], "00": [6], "AA": [3, 6.5, "7", -1, 300, 11], "BB": "none", "MM": []})", kLog);
  QStringList codes;
  for (const auto& c : table.countries()) codes << c.code;
  // The codes come back in file order; sorted, "00" would be first.
  EXPECT_EQ(codes, (QStringList{"ZZ", "00", "AA", "MM"}));
  EXPECT_EQ(*table.channels("AA"), (std::vector<qint64>{3, 11}));
  EXPECT_EQ(log.count("Wi-Fi channel table: skipped a channel of AA"), 4);
  EXPECT_EQ(log.count("Wi-Fi channel table: country BB"), 1);

  // Empty input, a top level that is no object, a cut-off object and plain text all give an empty
  // table and a single line, not an exception.
  for (const char* bad : {"", "[1, 2]", "{\"00\": [6]", "not json"}) {
    LogCapture badLog;
    EXPECT_TRUE(WifiChannelTable::parse(bad, kLog).countries().empty()) << bad;
    EXPECT_EQ(badLog.count("Wi-Fi channel table unreadable"), 1) << bad;
  }
}

// The order is the file's also for keys with escapes or JSON's punctuation in them, and for a
// repeated key, which keeps its first place and takes its last list.
TEST(WifiChannelTable, EveryKeyKeepsItsPlaceInTheFile) {
  const WifiChannelTable table = WifiChannelTable::parse(
      R"({"Z\u0041": [1], "Q,}\"]": [2], "DE": [1], "00": {"XX": [6]}, "MM": [[3], 4], "DE": [11]})", kLog);
  QStringList codes;
  for (const auto& c : table.countries()) codes << c.code;
  EXPECT_EQ(codes, (QStringList{"ZA", "Q,}\"]", "DE", "MM"}));
  EXPECT_EQ(*table.channels("DE"), (std::vector<qint64>{11}));
  EXPECT_EQ(*table.channels("MM"), (std::vector<qint64>{4}));
}

TEST(WifiChannelTable, TheShippedTableOffersSixForTheFallbackCode) {
  QFile file(QString::fromLatin1(kWifiChannelAsset));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  LogCapture log;
  const WifiChannelTable table = WifiChannelTable::parse(file.readAll(), kLog);
  // Asserted, not just expected, because the channel list of "00" is dereferenced below.
  ASSERT_TRUE(table.contains("00"));
  EXPECT_EQ(table.countries().front().code, "00");
  const auto* channels = table.channels("00");
  EXPECT_NE(std::find(channels->begin(), channels->end(), 6), channels->end());
  // An empty log means that the parser skipped nothing in the shipped file.
  EXPECT_TRUE(log.records.empty());
}

TEST(WifiNetworksPage, ChannelElevenShowsTheTwoGigahertzChannelsOfTheCountry) {
  WifiWorld world;
  world.makePage(wifiSettings("DE", 11));
  EXPECT_EQ(world.page->bandMenu()->comboBox()->currentText(), "2.4");
  EXPECT_TRUE(world.page->bandMenu()->isEnabled());
  // The channel decides the band when the page opens: 11 gives 2.4, so 40 and 44 of DE's list are
  // left out of the menu.
  EXPECT_EQ(entriesOf(world.page->channelMenu()), (QStringList{"1", "6", "11", "13"}));
  EXPECT_EQ(world.page->channelMenu()->comboBox()->currentText(), "11");
  EXPECT_EQ(world.page->countryMenu()->comboBox()->currentText(), "DE");
  EXPECT_EQ(entriesOf(world.page->countryMenu()), (QStringList{"00", "DE", "XX"}));
  // Filling the fields from the printer's settings must not itself count as an edit.
  EXPECT_FALSE(world.editor.hasUnsavedChanges());
}

// The add button wears the buttons' face in both themes: its plus stands out of it by 3:1, as
// an icon must, in the dark theme too.
TEST(WifiNetworksPage, TheAddButtonsPlusStandsOutOfItsFaceInEitherTheme) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    // The theme is set before the world is built, so the page and its button are created with that
    // theme's colours.
    ScopedTheme theme(brightness);
    WifiWorld w;
    w.makePage(wifiSettings("DE", 6));
    auto* add = w.page->findChild<QPushButton*>(QStringLiteral("addNetworkButton"));
    ASSERT_NE(add, nullptr);
    const QImage face = add->grab().toImage();
    // Sampled close to the left edge at half height, inside the button's face and away from the
    // icon.
    const QColor faceColor = face.pixelColor(4, face.height() / 2);
    // The icon is drawn on its own, on a transparent ground, so its pixels can be told apart from
    // the face without searching the grabbed picture.
    const QImage plus = add->icon().pixmap(add->iconSize()).toImage();
    double strongest = 1;
    for (int y = 0; y < plus.height(); ++y) {
      for (int x = 0; x < plus.width(); ++x) {
        const QColor c = plus.pixelColor(x, y);
        // Pixels that are partly transparent, such as softened edges, would be compared in a
        // colour the user does not see. The search starts at 1, the lowest possible ratio, so an
        // empty icon fails.
        if (c.alpha() > 200) strongest = std::max(strongest, contrastRatio(c, faceColor));
      }
    }
    EXPECT_GE(strongest, 3.0) << faceColor.name().toStdString();
  }
}

TEST(WifiNetworksPage, BandFiveTakesTheFirstChannelAboveThirtyFive) {
  struct Case {
    const char* country;
    qint64 pending;
  };
  // DE lists 40 and 44, so 40 is taken. XX has no channel above 35, so the fixed value 36 is used
  // although its list does not contain it.
  for (const Case& c : {Case{"DE", 40}, Case{"XX", 36}}) {
    SCOPED_TRACE(c.country);
    WifiWorld world;
    world.makePage(wifiSettings(c.country, 11));
    pickEntry(world.page->bandMenu(), "5");
    EXPECT_EQ(world.editor.wifiChannel(), c.pending);
    // Changing the band makes the channel pending and leaves the country alone.
    EXPECT_FALSE(world.editor.wifiCountryCode().has_value());
    EXPECT_TRUE(world.page->fiveGhz());
    EXPECT_EQ(world.page->editedChannel(), c.pending);
  }
  // And back: 2.4 from a 5 GHz channel is 6.
  WifiWorld world;
  // Channel 44 opens the page in the 5 GHz band, with just 40 and 44 on offer. Going back does not
  // take the first 2.4 GHz channel of the list, which would be 1, but 6.
  world.makePage(wifiSettings("DE", 44));
  EXPECT_EQ(world.page->bandMenu()->comboBox()->currentText(), "5");
  EXPECT_EQ(entriesOf(world.page->channelMenu()), (QStringList{"40", "44"}));
  pickEntry(world.page->bandMenu(), "2.4");
  EXPECT_EQ(world.editor.wifiChannel(), 6);
  pickEntry(world.page->channelMenu(), "13");
  EXPECT_EQ(world.editor.wifiChannel(), 13);
}

TEST(WifiNetworksPage, TheFallbackCodeForcesTwoGigahertzAndChannelSix) {
  WifiWorld world;
  world.makePage(wifiSettings("DE", 44));
  // Picking "00" changes two values at once: the country as chosen, and the channel from 44 to 6,
  // since the band is locked to 2.4. Both become pending.
  pickEntry(world.page->countryMenu(), "00");
  EXPECT_EQ(world.page->bandMenu()->comboBox()->currentText(), "2.4");
  EXPECT_FALSE(world.page->bandMenu()->isEnabled());
  EXPECT_EQ(world.editor.wifiChannel(), 6);
  EXPECT_EQ(world.editor.wifiCountryCode(), QString("00"));
  EXPECT_EQ(world.page->channelMenu()->comboBox()->currentText(), "6");
}

TEST(WifiNetworksPage, UnknownPrinterValuesAreShownNormalisedWithoutBecomingPending) {
  WifiWorld world;
  // ZZ is not in the table, so the page shows "00", and with it channel 40 becomes 6. This is
  // display alone: the editor must stay without changes, or opening the page would alter the
  // printer's settings at the next save.
  world.makePage(wifiSettings("ZZ", 40));
  EXPECT_EQ(world.page->countryMenu()->comboBox()->currentText(), "00");
  EXPECT_FALSE(world.page->bandMenu()->isEnabled());
  EXPECT_EQ(world.page->editedChannel(), 6);
  EXPECT_FALSE(world.editor.hasUnsavedChanges());
  // Another country does not move the channel by itself.
  WifiWorld second;
  // XX has no channel 13, so the page shows 6. The country is pending because the user picked it;
  // the channel is not, because the user did not touch it.
  second.makePage(wifiSettings("DE", 13));
  pickEntry(second.page->countryMenu(), "XX");
  EXPECT_EQ(second.editor.wifiCountryCode(), QString("XX"));
  EXPECT_FALSE(second.editor.wifiChannel().has_value());
  EXPECT_EQ(second.page->editedChannel(), 6);
  // Without any settings: empty list, "00", 6.
  WifiWorld none;
  none.makePage(k5::settings::Settings());
  EXPECT_TRUE(none.page->networkRows().isEmpty());
  EXPECT_EQ(none.page->countryMenu()->comboBox()->currentText(), "00");
  EXPECT_EQ(none.page->channelMenu()->comboBox()->currentText(), "6");
}

// The network dialog builds its buttons in the kit's row, grey Cancel before OK, in the dialogs'
// padding on every side.
TEST(WifiNetworksPage, TheNetworkDialogTakesTheKitsRowAndPadding) {
  WifiWorld world;
  world.makePage(wifiSettings("DE", 6, {network("home", "homepass1")}));
  world.clickRowButton(0, "editNetworkButton");
  WifiNetworkDialog* dialog = world.networkDialog();
  ASSERT_NE(dialog, nullptr);
  // The frame check measures positions, which are settled once the window has been exposed and
  // laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_TRUE(hasKitFrame(dialog, {"cancelButton", "okButton"}));
  EXPECT_EQ(buttonRole(dialog->findChild<QPushButton*>("cancelButton")), ButtonRole::secondary);
  EXPECT_EQ(buttonRole(dialog->findChild<QPushButton*>("okButton")), ButtonRole::primary);
  dialog->reject();
}

TEST(WifiNetworksPage, EnterAfterEditingTheSecondNetworkMakesTheWholeListPending) {
  WifiWorld world;
  world.makePage(wifiSettings("DE", 6, {network("home", "homepass1"), network("cafe", "cafepass1")}));
  ASSERT_EQ(world.page->networkRows().size(), 2);
  world.clickRowButton(1, "editNetworkButton");
  WifiNetworkDialog* dialog = world.networkDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Edit WiFi network");
  EXPECT_EQ(dialog->ssidField()->text(), "cafe");
  EXPECT_EQ(dialog->passphraseField()->echoMode(), QLineEdit::Password);
  WifiWorld::retype(dialog->passphraseField(), "newpass99");
  // Return in the passphrase field accepts the dialog just as OK does.
  QTest::keyClick(dialog->passphraseField(), Qt::Key_Return);
  EXPECT_EQ(world.networkDialog(), nullptr);
  ASSERT_TRUE(world.editor.wifiNetworks().has_value());
  // The pending value is the complete list and not the changed entry alone, so the untouched first
  // network has to be in it too.
  EXPECT_EQ(ssidsOf(*world.editor.wifiNetworks()), (QStringList{"home/homepass1", "cafe/newpass99"}));
  // The printer's reported settings still hold the old passphrase; the edit lives in the editor.
  EXPECT_EQ(world.printer.settings().wifinetworks(1).passphrase(), "cafepass1");
}

TEST(WifiNetworksPage, AddingAppendsAndCancelChangesNothing) {
  WifiWorld world;
  world.makePage(wifiSettings("DE", 6, {network("home", "homepass1")}));
  QTest::mouseClick(world.page->addButton(), Qt::LeftButton);
  WifiNetworkDialog* dialog = world.networkDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Add WiFi network");
  QTest::keyClicks(dialog->ssidField(), "shop");
  // Cancelled with text already typed, so the check shows that the typed name is thrown away.
  QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
  EXPECT_FALSE(world.editor.wifiNetworks().has_value());
  // Lets the cancelled dialog be deleted before a new one is opened, so the lookup by name finds
  // the new one.
  flushDeletes();
  QTest::mouseClick(world.page->addButton(), Qt::LeftButton);
  dialog = world.networkDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->ssidField()->text().isEmpty());
  QTest::keyClicks(dialog->ssidField(), "shop");
  QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  // The new network goes to the end. It has no passphrase and is accepted all the same.
  EXPECT_EQ(ssidsOf(*world.editor.wifiNetworks()), (QStringList{"home/homepass1", "shop/"}));
  EXPECT_EQ(world.page->networkRows().size(), 2);
}

TEST(WifiNetworksPage, DeletingTheOnlyNetworkLeavesAnEmptyPendingList) {
  WifiWorld world;
  world.makePage(wifiSettings("DE", 6, {network("home", "homepass1")}));
  world.clickRowButton(0, "deleteNetworkButton");
  QDialog* confirm = world.dialog("deleteNetworkDialog");
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  // A pending empty list is different from no pending list: the first means that all networks are
  // to be removed, the second that nothing was edited.
  ASSERT_TRUE(world.editor.wifiNetworks().has_value());
  EXPECT_TRUE(world.editor.wifiNetworks()->empty());
  // The page's old rows are deleted later, so they have to be flushed before the rows are counted.
  flushDeletes();
  EXPECT_TRUE(world.page->networkRows().isEmpty());
  EXPECT_EQ(world.printer.settings().wifinetworks_size(), 1);
}

TEST(WifiNetworksPage, TheConnectedNetworkShowsThePrintersAddress) {
  WifiWorld world;
  world.makePage(wifiSettings("DE", 6, {network("home", "homepass1"), network("cafe", "cafepass1")}));
  k5::DeviceState state;
  state.set_connectedwifissid("cafe");
  state.set_connectedwifiip("192.168.7.20");
  // The address is matched to a row by network name. The report makes the page rebuild its rows,
  // so the old ones are flushed and the row is looked up again.
  world.printer.reportDeviceState(state);
  flushDeletes();
  EXPECT_EQ(world.row(0)->findChild<QLabel*>("wifiNetworkConnected"), nullptr);
  auto* connected = world.row(1)->findChild<QLabel*>("wifiNetworkConnected");
  ASSERT_NE(connected, nullptr);
  EXPECT_EQ(connected->text(), "Connected as 192.168.7.20");
  // Network name and address are shown as plain text, so markup in a network's name is not
  // interpreted.
  EXPECT_EQ(connected->textFormat(), Qt::PlainText);
  EXPECT_EQ(world.row(1)->findChild<QLabel*>("wifiNetworkSsid")->textFormat(), Qt::PlainText);

  // An empty name means not connected, and the label has to disappear from every row.
  state.set_connectedwifissid("");
  world.printer.reportDeviceState(state);
  flushDeletes();
  for (QWidget* row : world.page->networkRows()) EXPECT_EQ(row->findChild<QLabel*>("wifiNetworkConnected"), nullptr);
}

TEST(WifiNetworksPage, AListReplacedWhileTheDialogIsOpenIsNotChangedByIt) {
  WifiWorld world;
  world.makePage(wifiSettings("DE", 6, {network("home", "homepass1"), network("cafe", "cafepass1")}));
  world.clickRowButton(0, "editNetworkButton");
  WifiNetworkDialog* dialog = world.networkDialog();
  ASSERT_NE(dialog, nullptr);
  // Nothing is pending yet, so the page follows the new report and its list shrinks from two rows
  // to one while the dialog still holds the old first entry. Saving by index would overwrite
  // "office" here.
  world.printer.reportSettings(wifiSettings("DE", 6, {network("office", "officepass")}));
  flushDeletes();
  ASSERT_EQ(world.page->networkRows().size(), 1);
  WifiWorld::retype(dialog->passphraseField(), "changed99");
  QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  // The edited entry is gone: it is appended, the printer's entry stays as it was.
  EXPECT_EQ(ssidsOf(*world.editor.wifiNetworks()), (QStringList{"office/officepass", "home/changed99"}));

  // A delete confirmation of a vanished entry removes nothing.
  world.clickRowButton(0, "deleteNetworkButton");
  // The dialog was opened for the first row; the printer's report below arrives before the user
  // confirms.
  QDialog* confirm = world.dialog("deleteNetworkDialog");
  ASSERT_NE(confirm, nullptr);
  world.printer.reportSettings(wifiSettings("DE", 6, {network("a", "aaaaaaaa"), network("b", "bbbbbbbb")}));
  QTest::mouseClick(confirm->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  EXPECT_EQ(world.page->networks().size(), 2u);
}

TEST(WifiNetworksPage, DiscardedEditsShowThePrintersValuesAgain) {
  WifiWorld world;
  world.makePage(wifiSettings("DE", 11, {network("home", "homepass1")}));
  world.clickRowButton(0, "deleteNetworkButton");
  QTest::mouseClick(world.dialog("deleteNetworkDialog")->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  // Two different kinds of edit are pending now, the emptied list and the country, and the single
  // reset below has to undo both.
  pickEntry(world.page->countryMenu(), "00");
  flushDeletes();
  ASSERT_TRUE(world.page->networkRows().isEmpty());
  ASSERT_EQ(world.page->editedCountry(), "00");
  // Clearing the editor has to reach the open page, which then falls back to the printer's values:
  // one network, DE and 11.
  world.editor.reset();
  flushDeletes();
  EXPECT_EQ(world.page->networkRows().size(), 1);
  EXPECT_EQ(world.page->countryMenu()->comboBox()->currentText(), "DE");
  EXPECT_EQ(world.page->channelMenu()->comboBox()->currentText(), "11");
  EXPECT_FALSE(world.editor.hasUnsavedChanges());
}

// Whatever is typed is stored as typed: no length or content is refused.
TEST(WifiNetworkDialog, TakesTheTextsAsTheyAre) {
  struct Case {
    QString ssid;
    QString passphrase;
  };
  // The lengths lie on both sides of what Wi-Fi allows: names of 33 and 40 characters exceed its
  // 32 bytes, "short" is below the 8 characters of a passphrase, and 70 is too long. The 64 x are
  // no hexadecimal key. The last case has spaces that must not be trimmed.
  const std::vector<Case> cases = {
      {"", ""},
      {"home", "short"},
      {QString(40, 'a'), QString(70, 'x')},
      {QString(33, 'b'), QString(64, 'x')},
      {" a b ", "pass phrase "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssid.toStdString() + " / " + c.passphrase.toStdString());
    // A new world for each case, so the pending list holds the one network typed here.
    WifiWorld world;
    world.makePage(wifiSettings("DE", 6));
    QTest::mouseClick(world.page->addButton(), Qt::LeftButton);
    WifiNetworkDialog* dialog = world.networkDialog();
    ASSERT_NE(dialog, nullptr);
    WifiWorld::retype(dialog->ssidField(), c.ssid);
    WifiWorld::retype(dialog->passphraseField(), c.passphrase);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(world.networkDialog(), nullptr);
    ASSERT_TRUE(world.editor.wifiNetworks().has_value());
    EXPECT_EQ(ssidsOf(*world.editor.wifiNetworks()), (QStringList{c.ssid + "/" + c.passphrase}));
  }
}

TEST(WifiNetworksPage, LabelsStandAboveTheirDropDownsWhenNarrow) {
  WifiWorld world;
  world.makePage(wifiSettings("DE", 6));
  world.page->resize(700, 700);
  // A resize takes effect on the children when the layout's events run, so geometry is read after
  // processing them.
  QApplication::processEvents();
  EXPECT_EQ(world.page->countryMenu()->size(), QSize(200, 48));
  QLabel* label = nullptr;
  for (QLabel* l : world.page->findChildren<QLabel*>()) {
    // The label is found by its English text, so this depends on the language the world sets up.
    if (l->text() == "WiFi country code") label = l;
  }
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->width(), 200);
  // At 700 pixels the label stands to the left of its menu; at 380 it has to end above the menu's
  // top edge.
  EXPECT_LT(label->geometry().right(), world.page->countryMenu()->geometry().left());
  world.page->resize(380, 900);
  QApplication::processEvents();
  EXPECT_LT(label->geometry().bottom(), world.page->countryMenu()->geometry().top());
}

// In a scroll area as narrow as a 640 px window leaves the settings pages, the page lays out once
// and fits: it used to switch its rows on every resize, and the scroll area resized it again.
TEST(WifiNetworksPage, FitsANarrowScrollAreaWithoutALayoutLoop) {
  WifiWorld world;
  world.printer.reportSettings(wifiSettings("DE", 6));
  QScrollArea scroll;
  scroll.setWidgetResizable(true);
  // Built without makePage because the page needs no host here: setWidget hands it to the scroll
  // area, which deletes it.
  auto* page = new WifiNetworksPage(testTable(), world.stores());
  scroll.setWidget(page);
  int resizes = 0;
  // Counts the page's resize events and returns false, so the page still handles them as usual.
  struct Counter : QObject {
    int* count;
    explicit Counter(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize) ++*count;
      return false;
    }
  } counter(&resizes);
  page->installEventFilter(&counter);
  // The widths go up step by step and then drop back to the first, so the page has to fit after
  // being widened and narrowed as well.
  for (const int width : {369, 380, 430, 460, 369}) {
    SCOPED_TRACE(width);
    scroll.resize(width, 500);
    scroll.show();
    // Several rounds, because a layout that answers each resize with another one would keep
    // producing events here.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_LE(page->width(), scroll.viewport()->width());
    EXPECT_FALSE(scroll.horizontalScrollBar()->isVisible());
    const QRect menu = page->countryMenu()->geometry();
    EXPECT_LE(menu.right(), page->countryMenu()->parentWidget()->width());
  }
  // The bound covers all five widths together. It leaves room for ordinary relayouts but not for
  // rows that keep switching.
  EXPECT_LT(resizes, 40);
}

// In a narrow window the dialog stays inside it, and nothing in it is squeezed.
TEST(WifiNetworkDialog, ItStaysInsideANarrowWindowWithNothingSqueezed) {
  WifiWorld world;
  // The host is narrowed before the dialog opens, so the dialog has to choose its size for this
  // window from the start.
  world.host.resize(640, 900);
  world.makePage(wifiSettings("DE", 6));
  QTest::mouseClick(world.page->addButton(), Qt::LeftButton);
  WifiNetworkDialog* dialog = world.networkDialog();
  ASSERT_NE(dialog, nullptr);
  QApplication::processEvents();
  QTest::keyClicks(dialog->passphraseField(), "short");
  EXPECT_LE(dialog->width(), world.host.width());
  EXPECT_LE(dialog->height(), world.host.height());
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    // Below its minimum size hint a button would cut its caption.
    EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
  }
}

TEST(WifiChannelTableLoader, ShowsProgressUntilTheTableIsRead) {
  WifiWorld world;
  world.printer.reportSettings(wifiSettings("DE", 6));
  auto* loader = new WifiChannelTableLoader(world.stores(), QString::fromLatin1(kWifiChannelAsset), &world.host);
  loader->resize(600, 600);
  loader->show();
  // Reading the file finishes later, through the event loop: right after show() there is a
  // progress display and no page, and the two change places once the table is there.
  EXPECT_TRUE(loader->progress()->isVisible());
  EXPECT_EQ(loader->page(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return loader->page() != nullptr; }, 30000));
  EXPECT_TRUE(loader->page()->isVisible());
  EXPECT_FALSE(loader->progress()->isVisible());

  LogCapture log;
  auto* missing = new WifiChannelTableLoader(world.stores(), "/no/such/wifi-channels.json", &world.host);
  missing->show();
  // A failed load creates no page that could be waited for, so its log line serves as the signal
  // that the attempt is over. The progress display stays visible.
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("Wi-Fi channel table not readable") == 1; }, 30000));
  EXPECT_EQ(missing->page(), nullptr);
  EXPECT_TRUE(missing->progress()->isVisible());
}

}  // namespace
}  // namespace kv::test
