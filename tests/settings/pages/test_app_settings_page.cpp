/*
 * Works the widgets of the app settings page and checks what reaches the settings, the preference
 * store, the printer model and the exit callback. Most cases build a PageFixture, which loads
 * settings from a map of preferences and shows the page in a window of its own; small helpers
 * choose menu entries, send focus loss and find open dialogs. Some rules for menus and addresses
 * are checked without a page. One case runs the simulated printer on a clock moved by hand, and
 * another builds the whole settings page from the service locator, whose entries stay registered
 * for later cases.
 */
#include "support/machine_fixture.h"
#include "support/page_fixture.h"
#include "support/widget_test_support.h"

#include "printing/print_options_model.h"

#include "foundation/theme.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/widgets/toggle_switch.h"
#include "foundation/service_locator.h"
#include "settings/pages/app_settings_page.h"
#include "settings/editor/printer_settings_editor.h"
#include "settings/pages/settings_page.h"
#include "settings/pages/theme_mode_chooser.h"
#include "l10n/app_localizations.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/fields.h"
#include "printer/protocol/vertical_limits.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Collects the shown texts in menu order, so a comparison checks the order as well as the content.
QStringList displays(const DropdownField* menu) {
  QStringList out;
  for (const DropdownEntry& entry : menu->entries()) out << entry.display;
  return out;
}

// Chooses the entry with this value as a user would.
void choose(DropdownField* menu, const QVariant& value) {
  const auto& entries = menu->entries();
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    if (entries[static_cast<size_t>(i)].value == value) {
      menu->comboBox()->setCurrentIndex(i);
      // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the helper
      // emits it itself.
      emit menu->comboBox()->activated(i);
      // Stops at once because a choice can change the menu's own list: choosing Release outside
      // service mode drops Alpha.
      return;
    }
  }
  // Marks the test as failed but lets it run on, so later checks may fail as a consequence.
  ADD_FAILURE() << "no entry " << value.toString().toStdString();
}

// Sends the event straight to the widget, so no other widget has to take the focus. sendEvent
// returns after delivery, so the case can check the result on its next line. The reason counts: a
// popup or a window change is not treated as leaving the field.
void loseFocus(QWidget* field, Qt::FocusReason reason = Qt::TabFocusReason) {
  QFocusEvent out(QEvent::FocusOut, reason);
  QApplication::sendEvent(field, &out);
}

// Looks through the application's top-level widgets for a visible dialog with this object name and
// returns null if there is none. The visibility test skips a dialog that was closed but not yet
// deleted.
QDialog* openDialog(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    if (dialog != nullptr && dialog->isVisible() && dialog->objectName() == name) return dialog;
  }
  return nullptr;
}

// Holds everything the page works with and records what it does to them. A printer passed in is
// not owned and must outlive the fixture.
struct PageFixture {
  // `otherPrinter`: the printer model the page uses in place of the recording one.
  explicit PageFixture(const QMap<QString, QVariant>& values = {}, kv::PrinterModel* otherPrinter = nullptr)
      : loaded(values) {
    // A file is selected from the start, so that the connection switch has something to clear.
    printOptions.setSelectedFile(QStringLiteral("file-7"));
    host.resize(900, 900);
    // isVisible() is true for a child only while its window is shown, and many cases check just
    // that.
    host.show();
    navigator.setContext(&host);
    AppSettingsPageStores services;
    services.settings = &settings();
    services.printer = otherPrinter ? otherPrinter : &printer;
    services.printOptions = &printOptions;
    services.navigator = &navigator;
    // Records the exit code instead of ending the process, together with the number of pending
    // writes and the stored simulation choice at that moment.
    services.exit = [this](int code) {
      exitCodes.push_back(code);
      // What the store held at the moment the process would end.
      pendingAtExit = loaded.prefs->pending;
      mockAtExit = loaded.prefs->values.value("usePrinterMock");
    };
    // The host is the page's parent and deletes it, so the plain pointer needs no delete.
    page = new AppSettingsPage(services, &host);
    // A child added to a window already shown stays hidden until it is shown itself.
    page->show();
  }
  // Removes the dialogs still around, so that openDialog in a later case cannot find one left by
  // this case.
  ~PageFixture() {
    navigator.setContext(nullptr);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(w)) delete w;
    }
  }
  AppSettings& settings() { return *loaded.settings; }
  kv::test::FakePreferenceStore& prefs() { return *loaded.prefs; }

  // The host is declared after the settings, printer, print options and navigator, so it and its
  // page are destroyed while those still exist.
  LoadedSettings loaded;
  RecordingPrinterModel printer;
  PrintOptionsModel printOptions{std::make_shared<kv::test::FakePreferenceStore>()};
  RootNavigator navigator;
  QWidget host;
  AppSettingsPage* page = nullptr;
  std::vector<int> exitCodes;
  // Starts at -1 to tell "never asked to exit" from 0, "nothing pending at exit".
  int pendingAtExit = -1;
  QVariant mockAtExit;
};

}  // namespace

// An absent language and one the menu doesn't list, such as "sv", both give "none", so the menu
// has an entry to show.
TEST(AppSettingsRules, LanguageMenuValue) {
  EXPECT_EQ(languageMenuValue(std::nullopt), "none");
  EXPECT_EQ(languageMenuValue(QStringLiteral("gsw")), "gsw");
  EXPECT_EQ(languageMenuValue(QStringLiteral("de")), "de");
  EXPECT_EQ(languageMenuValue(QStringLiteral("sv")), "none");
  EXPECT_EQ(languageMenuValue(QStringLiteral("none")), "none");
}

// With service mode off and Beta chosen there are two entries. Either service mode or Alpha as the
// current channel adds the third.
TEST(AppSettingsRules, AlphaOnlyInServiceModeOrWhenAlreadyChosen) {
  EXPECT_EQ(releaseChannelEntries(false, "Beta"), QStringList({"Release", "Beta"}));
  EXPECT_EQ(releaseChannelEntries(true, "Beta"), QStringList({"Release", "Beta", "Alpha"}));
  EXPECT_EQ(releaseChannelEntries(false, "Alpha"), QStringList({"Release", "Beta", "Alpha"}));
}

TEST(AppSettingsPage, LanguageMenuShowsTheStoredLanguageAndWritesTheChoice) {
  PageFixture gsw({{"locale", QString("gsw")}});
  EXPECT_EQ(gsw.page->languageMenu()->comboBox()->currentText(), "Translation Helper");
  const QStringList names = displays(gsw.page->languageMenu());
  // Asserted, not just expected, because the lines below index into the list.
  ASSERT_EQ(names.size(), 16);
  EXPECT_EQ(names.front(), "System Default");
  EXPECT_EQ(names.at(1), "English");

  // A second fixture beside the first; each has its own settings and store, so they don't disturb
  // each other.
  PageFixture unknown({{"locale", QString("sv")}});
  EXPECT_EQ(unknown.page->languageMenu()->comboBox()->currentText(), "System Default");

  choose(unknown.page->languageMenu(), QString("de"));
  EXPECT_EQ(unknown.settings().locale(), QString("de"));
  EXPECT_EQ(unknown.prefs().values.value("locale"), QVariant(QString("de")));
  // "none" is a menu value only: choosing it removes the stored key and leaves the locale unset,
  // instead of storing the text.
  choose(unknown.page->languageMenu(), QString("none"));
  EXPECT_FALSE(unknown.settings().locale().has_value());
  EXPECT_TRUE(unknown.prefs().removals.contains("locale"));
  EXPECT_EQ(unknown.page->languageMenu()->comboBox()->currentText(), "System Default");
}

TEST(AppSettingsPage, ReleaseChannelMenuOffersAlphaOnlyInServiceMode) {
  PageFixture f({{"releaseChannel", QString("Beta")}});
  EXPECT_EQ(displays(f.page->releaseChannelMenu()), QStringList({"Release", "Beta"}));
  EXPECT_EQ(f.page->releaseChannelMenu()->comboBox()->currentText(), "Beta");
  // The page is already open, so this checks that the menu grows in place and keeps Beta selected.
  f.settings().setServixMode(true);
  EXPECT_EQ(displays(f.page->releaseChannelMenu()), QStringList({"Release", "Beta", "Alpha"}));
  EXPECT_EQ(f.page->releaseChannelMenu()->comboBox()->currentText(), "Beta");

  choose(f.page->releaseChannelMenu(), QString("Alpha"));
  EXPECT_EQ(f.settings().releaseChannel(), "Alpha");
  EXPECT_EQ(f.prefs().values.value("releaseChannel"), QVariant(QString("Alpha")));
  // Each choice of a channel asks for one firmware check: one after Alpha, two after Release.
  EXPECT_EQ(f.printer.firmwareChecks, 1);
  // Leaving service mode keeps the entry while it is the channel.
  f.settings().setServixMode(false);
  EXPECT_EQ(displays(f.page->releaseChannelMenu()), QStringList({"Release", "Beta", "Alpha"}));
  choose(f.page->releaseChannelMenu(), QString("Release"));
  // Service mode is off and Alpha is no longer the channel, so neither condition for the third
  // entry holds.
  EXPECT_EQ(displays(f.page->releaseChannelMenu()), QStringList({"Release", "Beta"}));
  EXPECT_EQ(f.printer.firmwareChecks, 2);
}

TEST(AppSettingsPage, ChannelButtonOffersADismissedUpdateAgain) {
  PageFixture f({{"ignorePrinterUpdateVersion", QString("2.1.20")}});
  // The reset overwrites the dismissed version with "0.0.0" instead of removing the key, and asks
  // for a firmware check at once.
  f.page->releaseChannelResetButton()->click();
  EXPECT_EQ(f.settings().ignoredPrinterUpdateVersion(), "0.0.0");
  EXPECT_EQ(f.prefs().values.value("ignorePrinterUpdateVersion"), QVariant(QString("0.0.0")));
  EXPECT_EQ(f.printer.firmwareChecks, 1);
}

TEST(AppSettingsPage, UnitMenuWritesTheUnit) {
  PageFixture f;
  EXPECT_EQ(f.page->unitMenu()->comboBox()->currentText(), "mm");
  EXPECT_EQ(displays(f.page->unitMenu()), QStringList({"mm", "cm", "Inches (fractional)", "Inches (decimal)"}));
  // The entries carry the enum's number, not the text: the last one is stored as 3.
  choose(f.page->unitMenu(), static_cast<int>(Unit::deimalInch));
  EXPECT_EQ(f.settings().unit(), Unit::deimalInch);
  EXPECT_EQ(f.prefs().values.value("unit"), QVariant(3));
  // The other direction: a unit set in the settings must show up in the open menu.
  f.settings().setUnit(Unit::cm);
  EXPECT_EQ(f.page->unitMenu()->comboBox()->currentText(), "cm");
}

TEST(AppSettingsPage, ThemeCardsAndRadiosSetTheThemeMode) {
  // The mode is stored as a number: 2 is dark here, and choosing light below stores 1.
  PageFixture f({{"theme", 2}});
  ThemeModeChooser* chooser = f.page->themeModeChooser();
  EXPECT_TRUE(chooser->radio(ThemeMode::dark)->isChecked());
  EXPECT_FALSE(chooser->radio(ThemeMode::system)->isChecked());

  // A click anywhere on a card has to act like its radio button, and must also clear the radio of
  // the earlier mode.
  QTest::mouseClick(chooser->card(ThemeMode::light), Qt::LeftButton);
  EXPECT_EQ(f.settings().themeMode(), ThemeMode::light);
  EXPECT_EQ(f.prefs().values.value("theme"), QVariant(1));
  EXPECT_TRUE(chooser->radio(ThemeMode::light)->isChecked());
  EXPECT_FALSE(chooser->radio(ThemeMode::dark)->isChecked());

  chooser->radio(ThemeMode::system)->click();
  EXPECT_EQ(f.settings().themeMode(), ThemeMode::system);
  EXPECT_TRUE(chooser->radio(ThemeMode::system)->isChecked());
  EXPECT_FALSE(chooser->radio(ThemeMode::light)->isChecked());
  EXPECT_FALSE(ThemeModeChooser::preview(ThemeMode::dark, QSize(40, 25)).isNull());
}

// The switch is the reverse of the setting: on means offlineMode is false. Going offline clears
// the selected file, and coming back online does not restore it.
TEST(AppSettingsPage, ConnectionSwitchHidesThePrinterControlsAndClearsTheSelectedFile) {
  PageFixture f;
  EXPECT_TRUE(f.page->connectionSwitch()->isChecked());
  EXPECT_TRUE(f.page->printerControls()->isVisible());

  f.page->connectionSwitch()->click();
  EXPECT_TRUE(f.settings().offlineMode());
  EXPECT_EQ(f.prefs().values.value("offlineMode"), QVariant(true));
  EXPECT_FALSE(f.printOptions.selectedFile().has_value());
  EXPECT_FALSE(f.page->printerControls()->isVisible());

  f.page->connectionSwitch()->click();
  EXPECT_FALSE(f.settings().offlineMode());
  EXPECT_TRUE(f.page->printerControls()->isVisible());
  EXPECT_FALSE(f.printOptions.selectedFile().has_value());
}

// Every completed edit with a valid address reconnects, but only a changed address is written. The
// count of connections follows the steps: 1 after the change, 2 after leaving it unchanged, still
// 2 after the two passing focus losses, then 3 and 4 over a working link.
TEST(AppSettingsPage, AddressFieldStoresTrimmedAndReconnectsEvenWhenLeftAsItWas) {
  PageFixture f;
  QLineEdit* field = f.page->printerAddressField();
  EXPECT_EQ(field->text(), "10.23.42.1");

  field->setText("  127.0.7.20 ");
  loseFocus(field);
  EXPECT_EQ(f.settings().printerUrl(), "127.0.7.20");
  EXPECT_EQ(f.prefs().values.value("printerUrl"), QVariant(QString("127.0.7.20")));
  EXPECT_EQ(field->text(), "127.0.7.20");
  EXPECT_EQ(f.printer.connects, 1);

  // Empties the record of writes, so that the next check sees only what the second focus loss
  // does.
  f.prefs().clearLog();
  loseFocus(field);  // unchanged: nothing written, still a new connection
  EXPECT_TRUE(f.prefs().writes.isEmpty());
  EXPECT_EQ(f.printer.connects, 2);

  // The field's context menu or another window does not take the focus away for good.
  field->setText("127.0.7.21");
  loseFocus(field, Qt::PopupFocusReason);
  loseFocus(field, Qt::ActiveWindowFocusReason);
  EXPECT_EQ(f.settings().printerUrl(), "127.0.7.20");
  EXPECT_EQ(f.printer.connects, 2);

  // Over a working link an unchanged address reconnects all the same, and so does a changed one.
  f.printer.set(true, QString("2.1.18"));
  // Trimmed, this equals the stored address, so nothing is written, yet the field must still lose
  // the leading space.
  field->setText(" 127.0.7.20");
  loseFocus(field);
  EXPECT_EQ(field->text(), "127.0.7.20");
  EXPECT_TRUE(f.prefs().writes.isEmpty());
  EXPECT_EQ(f.printer.connects, 3);
  field->setText("127.0.7.22");
  loseFocus(field);
  EXPECT_EQ(f.printer.connects, 4);
}

namespace {

// What the model holds at each notification.
struct Seen {
  k5::OperationState opState;
  bool onRails;
  bool longRear;
  bool inkAt48;  // on all five channels
  qint64 verticalPosition;
  std::optional<std::int64_t> upperLimit;
  bool automaticDistance;
  // Compares all fields, which lets the watcher below leave out notifications that changed none of
  // them.
  friend bool operator==(const Seen&, const Seen&) = default;
};

}  // namespace

// Focusing the address and leaving it as it was reconnects the simulated printer, which runs its
// connection anew, one step after the other: starting, idle on the rails, the lowest height, its
// own upper limit and automatic distance control on, over what the user had set.
TEST(AppSettingsPage, LeavingTheAddressUnchangedReconnectsTheSimulatedPrinterStepByStep) {
  using namespace std::chrono_literals;
  // Time moves only when the case calls advance, so the steps come in a fixed order and without
  // real waiting.
  auto scheduler = std::make_shared<kv::sim::ManualScheduler>();
  kv::test::RecordingPrinterMock mock(scheduler);
  scheduler->advance(kv::PrinterMock::kConnectDelay);
  ASSERT_TRUE(mock.connected());
  // Every value set here differs from what the connection sets up, such as ink at 30 instead of 48
  // and a height of 1500000 instead of 402000. Otherwise a step could pass unseen.
  kv::sim::PrinterState state = mock.simulation().state();
  state.opState = k5::IDLE;
  // The operation state is held in two places, and both are set so that they agree.
  state.deviceState.set_opstate(k5::IDLE);
  state.deviceState.set_onrails(false);
  state.deviceState.clear_printheadmount();
  *state.deviceState.mutable_inktemperature() = kv::protocol::makeChannelMap(30, 30, 30, 30, 30);
  state.verticalPosition = 1500000;
  *state.driveParams.mutable_verticalsoftupperlimit() = kv::protocol::makeNullableInt(2000000);
  state.driveParams.set_autodistctrlsetting(false);
  mock.setScenario(state);

  // The mock is declared before the fixture and so outlives the page that uses it.
  PageFixture f({}, &mock);
  QLineEdit* field = f.page->printerAddressField();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    std::vector<Seen> seen;
    // Takes a snapshot at each notification and keeps it only if it differs from the last one
    // kept. The list therefore holds the distinct states in order, however many notifications each
    // step sends.
    const auto watch = QObject::connect(&mock, &kv::PrinterModel::changed, [&] {
      const k5::DeviceState& device = mock.deviceState();
      const auto& ink = device.inktemperature();
      const bool inkAt48 =
          ink.cyan() == 48 && ink.magenta() == 48 && ink.yellow() == 48 && ink.key() == 48 && ink.fifth() == 48;
      const Seen now{mock.opState(),
                     device.onrails(),
                     device.printheadmount() == k5::LONG_REAR,
                     inkAt48,
                     mock.verticalPosition(),
                     kv::protocol::effectiveUpperVerticalLimit(mock.driveParams()),
                     mock.automaticDistanceControl()};
      if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
    });
    field->setFocus();
    loseFocus(field);
    ASSERT_FALSE(seen.empty());
    // Checked before the clock moves: the reconnection must begin within the focus loss itself,
    // not on a later tick.
    EXPECT_EQ(seen.front().opState, k5::INIT);  // at once
    // Two simulated seconds are enough for all the remaining steps to run.
    scheduler->advance(2s);
    // The watcher refers to this round's `seen`, so it must be disconnected before that list goes
    // out of scope.
    QObject::disconnect(watch);
    // Each row changes one group of values. INIT still shows what the user had set; then come IDLE
    // with rails, mount and ink, the height from 1500000 to 402000, the limit from 2000000 to
    // 3950000, and last the automatic distance.
    const std::vector<Seen> steps{
        {k5::INIT, false, false, false, 1500000, 2000000, false}, {k5::IDLE, true, true, true, 1500000, 2000000, false},
        {k5::IDLE, true, true, true, 402000, 2000000, false},     {k5::IDLE, true, true, true, 402000, 3950000, false},
        {k5::IDLE, true, true, true, 402000, 3950000, true},
    };
    if (i == 0) {
      EXPECT_TRUE(seen == steps);
    } else {
      // The second time the demo machine is already as the connection sets it up.
      EXPECT_EQ(seen.front().opState, k5::INIT);
      // Only the ends are compared, because steps that change nothing leave no entry of their own.
      EXPECT_TRUE(seen.back() == steps.back());
    }
  }
  EXPECT_TRUE(f.prefs().writes.isEmpty());
  // The machine was set up by the connection itself; the page sent no command for it.
  EXPECT_TRUE(mock.commands.empty());
}

TEST(AppSettingsPage, AnInvalidAddressIsRefusedWithAMessageAndTheOldOneKept) {
  PageFixture f({{"printerUrl", QString("printer.lan")}});
  QLineEdit* field = f.page->printerAddressField();
  // One example for each kind of refusal: a space, an empty text, a port, a scheme and a number
  // above 255.
  for (const char* bad : {"my printer", "", "10.23.42.1:80", "http://x", "300.1.1.1"}) {
    f.prefs().clearLog();
    field->setText(QString::fromLatin1(bad));
    loseFocus(field);
    EXPECT_EQ(f.settings().printerUrl(), "printer.lan") << bad;
    EXPECT_TRUE(f.prefs().writes.isEmpty()) << bad;
    // The field goes back to the stored address, so the refused text does not stay on show.
    EXPECT_EQ(field->text(), "printer.lan") << bad;
  }
  EXPECT_EQ(f.printer.connects, 0);
  MessageBar* bar = MessageBar::of(f.page);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isShowing());
  EXPECT_EQ(bar->message(), invalidPrinterAddressMessage(kv::AppLocalizations::of(f.page)));
}

// printerUrl() gives the stored text even when it is refused, while printerAddress() gives a value
// only for an accepted one. The load leaves a refused text alone; setPrinterUrl rejects one,
// returns false and keeps the earlier text.
TEST(AppSettingsPage, SettingsRefuseAnInvalidAddressAndLoadKeepsARefusedOneAsStored) {
  LoadedSettings loaded({{"printerUrl", QString("ws://evil:1/x")}});
  EXPECT_EQ(loaded.settings->printerUrl(), "ws://evil:1/x");
  EXPECT_EQ(loaded.settings->printerAddress(), std::nullopt);
  EXPECT_FALSE(loaded.prefs->writes.contains("printerUrl"));
  EXPECT_FALSE(loaded.settings->setPrinterUrl("a b"));
  EXPECT_EQ(loaded.settings->printerUrl(), "ws://evil:1/x");
  // Spaces around an address are no ground for refusal: they are trimmed, and the trimmed text is
  // what gets stored.
  EXPECT_TRUE(loaded.settings->setPrinterUrl(" k5.localhost "));
  EXPECT_EQ(loaded.settings->printerUrl(), "k5.localhost");
  EXPECT_EQ(loaded.settings->printerAddress(), QString("k5.localhost"));
  EXPECT_EQ(loaded.prefs->values.value("printerUrl"), QVariant(QString("k5.localhost")));
}

TEST(AppSettingsPage, OnlyAMissingAddressGivesTheDefault) {
  struct Case {
    const char* name;
    QVariant stored;  // invalid: no key
    QString shown;
    bool accepted;
  };
  const Case cases[] = {
      {"absent", QVariant(), QStringLiteral("10.23.42.1"), true},
      {"trailing dot on a number", QString("127.0.0.51."), QStringLiteral("127.0.0.51."), false},
      {"a space", QString("printer one"), QStringLiteral("printer one"), false},
      {"too long", QString(300, QLatin1Char('a')), QString(300, QLatin1Char('a')), false},
      {"empty", QString(""), QString(), false},
      {"not a text", QVariant(true), QStringLiteral("true"), false},
      {"accepted, spaces around", QString(" 127.0.0.52 "), QStringLiteral("127.0.0.52"), true},
  };
  for (const Case& c : cases) {
    QMap<QString, QVariant> values;
    // An invalid QVariant stands for no key at all. The last check holds for it too, since value()
    // returns an invalid QVariant for a missing key.
    if (c.stored.isValid()) values.insert("printerUrl", c.stored);
    LoadedSettings loaded(values);
    EXPECT_EQ(loaded.settings->printerUrl(), c.shown) << c.name;
    EXPECT_EQ(loaded.settings->printerAddress().has_value(), c.accepted) << c.name;
    // Kept byte for byte: the load never writes the address.
    EXPECT_FALSE(loaded.prefs->writes.contains("printerUrl")) << c.name;
    EXPECT_EQ(loaded.prefs->values.value("printerUrl"), c.stored) << c.name;
  }
}

TEST(AppSettingsPage, ARefusedStoredAddressIsShownWithTheRefusalUntilMended) {
  PageFixture f({{"printerUrl", QString("printer one")}});
  QLineEdit* field = f.page->printerAddressField();
  EXPECT_EQ(field->text(), "printer one");
  ASSERT_NE(f.page->printerAddressError(), nullptr);
  EXPECT_TRUE(f.page->printerAddressError()->isVisible());
  EXPECT_EQ(f.page->printerAddressError()->text(), invalidPrinterAddressMessage(kv::AppLocalizations::of(f.page)));
  // Leaving the field unchanged keeps it as it is: nothing written, still refused.
  field->setFocus();
  loseFocus(field);
  EXPECT_EQ(f.settings().printerUrl(), "printer one");
  EXPECT_TRUE(f.prefs().writes.isEmpty());
  EXPECT_TRUE(f.page->printerAddressError()->isVisible());

  field->selectAll();
  // The old text is selected, so the first key typed replaces it.
  QTest::keyClicks(field, "127.0.0.53");
  loseFocus(field);
  EXPECT_EQ(f.settings().printerUrl(), "127.0.0.53");
  EXPECT_EQ(f.prefs().values.value("printerUrl"), QVariant(QString("127.0.0.53")));
  EXPECT_FALSE(f.page->printerAddressError()->isVisible());
  // Just one: leaving the field with the refused address made no connection, only the corrected
  // one did.
  EXPECT_EQ(f.printer.connects, 1);
}

// Pressing the button reconnects each time, so it also serves to try the default address again;
// only the first press has something to write.
TEST(AppSettingsPage, ResetButtonSetsTheDefaultAndReconnectsEvenWhenAlreadySet) {
  PageFixture f({{"printerUrl", QString("127.0.7.20")}});
  f.page->resetAddressButton()->click();
  EXPECT_EQ(f.settings().printerUrl(), "10.23.42.1");
  EXPECT_EQ(f.page->printerAddressField()->text(), "10.23.42.1");
  EXPECT_EQ(f.printer.connects, 1);

  f.prefs().clearLog();
  f.page->resetAddressButton()->click();
  EXPECT_TRUE(f.prefs().writes.isEmpty());
  EXPECT_EQ(f.printer.connects, 2);
  EXPECT_EQ(f.page->resetAddressButton()->toolTip(), "Reset to default");
}

TEST(AppSettingsPage, WifiButtonOnlyWhileThePrinterReportsAnAddress) {
  PageFixture f;
  EXPECT_FALSE(f.page->copyWifiAddressButton()->isVisible());
  // The button follows the printer's report while the page is open: it appears with an address and
  // goes again when the report is withdrawn.
  f.printer.reportWifiIp(QStringLiteral("127.0.1.77"));
  ASSERT_TRUE(f.page->copyWifiAddressButton()->isVisible());
  EXPECT_EQ(f.page->copyWifiAddressButton()->toolTip(), "Copy from connected WiFi");
  f.page->copyWifiAddressButton()->click();
  EXPECT_EQ(f.settings().printerUrl(), "127.0.1.77");
  EXPECT_EQ(f.page->printerAddressField()->text(), "127.0.1.77");
  EXPECT_EQ(f.printer.connects, 1);
  f.printer.reportWifiIp(std::nullopt);
  EXPECT_FALSE(f.page->copyWifiAddressButton()->isVisible());
}

TEST(AppSettingsPage, RestartQuestionLaterKeepsRunning) {
  PageFixture f;
  EXPECT_TRUE(f.page->simulationSwitch()->isChecked());
  f.page->simulationSwitch()->click();
  // The choice is stored as soon as the switch is clicked, before the question is answered, so
  // "Later" only puts off the restart.
  EXPECT_FALSE(f.settings().usePrinterMock());
  EXPECT_EQ(f.prefs().values.value("usePrinterMock"), QVariant(false));
  QDialog* dialog = openDialog("restartQuestion");
  ASSERT_NE(dialog, nullptr);
  auto* later = dialog->findChild<QPushButton*>("restartLater");
  auto* now = dialog->findChild<QPushButton*>("restartNow");
  ASSERT_NE(later, nullptr);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(later->text(), "Later");
  EXPECT_EQ(now->text(), "Now");
  // Later comes first.
  const auto buttons = dialog->findChildren<QPushButton*>();
  // Compares the order of the dialog's child buttons, not their places on the screen.
  EXPECT_LT(buttons.indexOf(later), buttons.indexOf(now));
  later->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(f.exitCodes.empty());
}

// "Later" and "Now" were two lime buttons side by side: "Now" is the one action, "Later" the grey
// way out before it, in the dialogs' padding.
TEST(AppSettingsPage, RestartQuestionHasOneLimeActionAfterAGreyLater) {
  ScopedTheme themed;
  PageFixture f;
  f.page->simulationSwitch()->click();
  QDialog* dialog = openDialog("restartQuestion");
  ASSERT_NE(dialog, nullptr);
  // The checks below read colours from the buttons, so the window has to be on the screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_TRUE(hasKitFrame(dialog, {"restartLater", "restartNow"}));
  auto* later = dialog->findChild<QPushButton*>("restartLater");
  auto* now = dialog->findChild<QPushButton*>("restartNow");
  EXPECT_EQ(buttonRole(later), ButtonRole::secondary);
  EXPECT_TRUE(closeColours(buttonFace(now), QColor::fromRgba(kButtonColor)));
  EXPECT_FALSE(closeColours(buttonFace(later), buttonFace(now), 40));
  later->click();
  EXPECT_TRUE(f.exitCodes.empty());
}

TEST(AppSettingsPage, RestartQuestionNowPersistsTheChoiceAndEnds) {
  // Starts with the simulation off, the reverse of the cases above, so that the click turns it on
  // and the stored value must become true.
  PageFixture f({{"usePrinterMock", false}});
  EXPECT_FALSE(f.page->simulationSwitch()->isChecked());
  f.page->simulationSwitch()->click();
  QDialog* dialog = openDialog("restartQuestion");
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QPushButton*>("restartNow")->click();
  // The callback only records, so the case runs on and can check that it was called exactly once,
  // with code 0.
  ASSERT_EQ(f.exitCodes, std::vector<int>{0});
  EXPECT_EQ(f.pendingAtExit, 0);  // every write completed before the end
  EXPECT_EQ(f.mockAtExit, QVariant(true));
}

TEST(SettingsPageHost, TheSettingsPageCarriesTheAppSection) {
  // Registered once for this process; the other tests hand their collaborators in.
  if (!serviceLocator().isRegistered<AppSettings>()) {
    // This object ends with the block: the settings move into the locator, and the print options
    // keep a share of the same store.
    LoadedSettings loaded;
    serviceLocator().registerSingleton<PrintOptionsModel>(std::make_unique<PrintOptionsModel>(loaded.prefs));
    serviceLocator().registerSingleton<AppSettings>(std::move(loaded.settings));
    serviceLocator().registerSingleton<kv::PrinterModel>(std::make_unique<RecordingPrinterModel>());
  }
  // Checked on its own, because the editor may be missing even when the settings are already
  // registered.
  if (!serviceLocator().isRegistered<PrinterSettingsEditor>()) {
    serviceLocator().registerSingleton<PrinterSettingsEditor>(std::make_unique<PrinterSettingsEditor>());
  }
  // Takes no collaborators, so everything it looks up must be registered by now.
  SettingsPage settingsPage;
  auto* section = settingsPage.findChild<AppSettingsPage*>();
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->printerAddressField()->text(), serviceLocator().get<AppSettings>().printerUrl());
}

TEST(PrintOptionsSortOrder, TheSameOrderWritesNothingAndNotifiesNobody) {
  auto prefs = std::make_shared<kv::test::FakePreferenceStore>();
  PrintOptionsModel options(prefs);
  int notified = 0;
  QObject::connect(&options, &PrintOptionsModel::changed, [&] { ++notified; });
  options.setSortBy(2);
  EXPECT_EQ(prefs->values.value("sortBy"), QVariant(2));
  // QVariant compares numbers of different types by value, so the check above would not notice a
  // different integer type.
  EXPECT_EQ(prefs->values.value("sortBy").typeId(), QMetaType::Int);
  EXPECT_EQ(notified, 1);
  prefs->clearLog();
  // Setting the value it already has must do nothing: no write, and the count of notifications
  // stays at 1.
  options.setSortBy(2);
  EXPECT_TRUE(prefs->writes.isEmpty());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(options.sortBy(), 2);
}

TEST(AppSettingsPage, AnAddressTypedButNotCommittedIsStoredWhenTheWindowCloses) {
  PageFixture f;
  QLineEdit* field = f.page->printerAddressField();
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "127.0.7.42");
  // Typing alone stores nothing; the old address holds until the edit is committed.
  EXPECT_EQ(f.settings().printerUrl(), "10.23.42.1");
  // No focus loss is sent here, so the closing itself has to commit the typed address.
  f.host.close();
  EXPECT_EQ(f.settings().printerUrl(), "127.0.7.42");
  EXPECT_EQ(f.prefs().values.value("printerUrl"), QVariant(QString("127.0.7.42")));
  // At least one, because the case does not fix how often closing the window reconnects.
  EXPECT_GE(f.printer.connects, 1);
}

TEST(AppSettingsPage, ClosingWithTheStoredAddressInTheFieldWritesNothing) {
  PageFixture f;
  f.prefs().clearLog();
  f.host.close();
  EXPECT_TRUE(f.prefs().writes.isEmpty());
  // Closing differs from leaving the field: with an unchanged address it makes no new connection.
  EXPECT_EQ(f.printer.connects, 0);
}

}  // namespace kv::test
