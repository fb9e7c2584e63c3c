// The frame of the settings pages: the header, the comparison, and a sub-page in a navigator
// with its guard and save button.
#include "settings/settings_fixture.h"
#include "support/deadline.h"
#include "support/text_recorder.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/app_localizations_scope.h"
#include "settings/pages/page_driving.h"

#include "foundation/service_locator.h"
#include "foundation/widgets/info_dialog.h"
#include "printing/print_options_model.h"
#include "settings/pages/advanced_settings.h"
#include "settings/pages/head_pages.h"
#include "settings/pages/settings_frame.h"
#include "settings/pages/settings_page.h"

#include <QHBoxLayout>
#include <map>
#include <vector>
#include <algorithm>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kv::test {
namespace {

TEST(SettingValueComparison, TwoLinesWithTheValuesEscaped) {
  QWidget host;
  SettingValueComparison comparison(QStringLiteral("<b>1 & 2</b>"), QStringLiteral("3 mm"), &host);
  EXPECT_EQ(comparison.textFormat(), Qt::RichText);
  EXPECT_EQ(comparison.text(), "<b>Saved: </b>&lt;b&gt;1 &amp; 2&lt;/b&gt;<br><b>Current: </b>3 mm");
  comparison.setValues(QStringLiteral("4"), QStringLiteral("5"));
  EXPECT_EQ(comparison.first(), "4");
  EXPECT_EQ(comparison.text(), "<b>Saved: </b>4<br><b>Current: </b>5");
}

// Right to left a value keeps its unit after its number ("48 °C", not "C° 48") beside the Arabic
// and Hebrew labels.
TEST(SettingValueComparison, RightToLeftAValueKeepsItsUnitAfterItsNumber) {
  QGuiApplication::setLayoutDirection(Qt::RightToLeft);
  for (const char* code : {"ar", "he"}) {
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    new AppLocalizationsScope(QString::fromLatin1(code), &host);
    SettingValueComparison comparison(QStringLiteral("48 \u00b0C"), QStringLiteral("6 \u00b0C"), &host);
    comparison.resize(400, 60);
    TextRecorder recorder(400, 60);
    comparison.render(&recorder);
    // Each line on its own, left to right.
    std::map<int, std::vector<TextRecorder::Item>> lines;
    for (const TextRecorder::Item& item : recorder.items()) lines[qRound(item.y)].push_back(item);
    QString drawn;
    for (auto& [y, items] : lines) {
      std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
      for (const TextRecorder::Item& item : items) drawn += item.text;
      drawn += u'\n';
    }
    EXPECT_TRUE(drawn.contains(QStringLiteral("48 \u00b0C"))) << code << ": " << drawn.toStdString();
    EXPECT_TRUE(drawn.contains(QStringLiteral("6 \u00b0C"))) << code << ": " << drawn.toStdString();
  }
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(SettingsPageHeader, TopLevelIsIndentedWithoutBackArrowAndOpensItsDescription) {
  SettingsWorld world;
  auto* header = new SettingsPageHeader(QStringLiteral("Speeds"), QStringLiteral("Why *speeds*"), true, &world.host);
  header->show();
  EXPECT_EQ(header->layout()->contentsMargins().left(), 16);
  EXPECT_EQ(header->backButton(), nullptr);
  EXPECT_EQ(header->titleLabel()->text(), "Speeds");
  ASSERT_NE(header->infoButton(), nullptr);
  QTest::mouseClick(header->infoButton(), Qt::LeftButton);
  InfoDialog* info = header->infoButton()->openDialog();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->titleLabel()->text(), "Speeds");
  info->close();

  auto* plain = new SettingsPageHeader(QStringLiteral("No info"), QString(), true, &world.host);
  EXPECT_EQ(plain->infoButton(), nullptr);
}

// A header with room for its title on one line shows it on one line ("Number of waveform / shots"
// wrapped in a 1000 px page); a narrow one wraps it instead of cutting it.
TEST(SettingsPageHeader, TheTitleStandsOnOneLineWhereTheRowHasRoomAndWrapsWhereNot) {
  SettingsWorld world;
  const QString title = QStringLiteral("Number of waveform shots");
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide);
    auto* header = new SettingsPageHeader(title, QStringLiteral("Why"), false, &world.host);
    QLabel* label = header->titleLabel();
    const int line = label->fontMetrics().horizontalAdvance(title);
    header->resize(wide ? 1000 : line / 2 + 80, 200);
    header->show();
    QTRY_VERIFY_WITH_TIMEOUT(label->width() > 0, kConditionDeadlineMs);
    const int lines = label->heightForWidth(label->width()) / label->fontMetrics().lineSpacing();
    if (wide) {
      EXPECT_GE(label->width(), line);
      EXPECT_EQ(lines, 1);
    } else {
      EXPECT_GE(lines, 2);
      EXPECT_LE(label->width(), header->width());
    }
    delete header;
  }
}

// In Arabic three sub-page titles wrapped in a 1009 px header, the info button between their
// two lines: a title stands on one line as it is drawn, right to left, wherever its row has room.
TEST(SettingsPageHeader, ARightToLeftTitleStandsOnOneLineWhereTheRowHasRoom) {
  SettingsWorld world;
  world.host.setLayoutDirection(Qt::RightToLeft);
  const auto texts = lookupAppLocalizations(QStringLiteral("ar"));
  for (const QString& title : {texts->settings_advanced_ySpeed_title(), QStringLiteral("Number of waveform shots")}) {
    SCOPED_TRACE(title.toStdString());
    auto* header = new SettingsPageHeader(title, QStringLiteral("Why"), false, &world.host);
    header->resize(1009, 200);
    header->show();
    QLabel* label = header->titleLabel();
    QTRY_VERIFY_WITH_TIMEOUT(label->width() > 0, kConditionDeadlineMs);
    TextRecorder recorder(label->width() + 10, label->height() + 10);
    label->render(&recorder);
    std::map<qreal, QString> lines;
    for (const TextRecorder::Item& item : recorder.items()) {
      if (!item.text.trimmed().isEmpty()) lines[item.y] += item.text;
    }
    EXPECT_EQ(lines.size(), 1u) << "label " << label->width() << " of " << header->width() << ", text "
                                << label->fontMetrics().horizontalAdvance(title);
    delete header;
  }
}

// A navigator whose first page is a plain list and whose routes are sub-pages on the UV page.
struct SubPageWorld : SettingsWorld {
  SubPageWorld() {
    navigator = new SettingsNavigator(
        QStringLiteral("/"),
        [this](const QString& route, QWidget* parent) -> QWidget* {
          if (route == QLatin1String("/")) return new QLabel(QStringLiteral("list"), parent);
          const QString id = route.mid(1);
          return new SettingsSubPage(id, QStringLiteral("UV"), QStringLiteral("About UV"),
                                     new UvIntensityPage(stores(), parent), &editor, parent);
        },
        &host);
    navigator->resize(host.size());
    navigator->show();
  }
  SettingsSubPage* top() const { return qobject_cast<SettingsSubPage*>(navigator->currentPage()); }
  DividedSlider* slider() const { return top()->findChild<DividedSlider*>(); }
  void back() { QTest::mouseClick(top()->header()->backButton(), Qt::LeftButton); }

  SettingsNavigator* navigator = nullptr;
};

TEST(SettingsSubPage, BackArrowOnlyWhereTheNavigatorCanGoBack) {
  SubPageWorld world;
  ASSERT_TRUE(world.navigator->pushNamed(QStringLiteral("/uv_intensity")));
  SettingsSubPage* page = world.top();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->header()->backButton()->isVisible());
  EXPECT_EQ(page->header()->layout()->contentsMargins().left(), 4);

  // A sub-page alone in its navigator has nowhere to go back to.
  SettingsNavigator lonely(
      QStringLiteral("/"),
      [&](const QString&, QWidget* parent) -> QWidget* {
        return new SettingsSubPage(QStringLiteral("uv_intensity"), QStringLiteral("UV"), QString(), new QLabel(parent),
                                   &world.editor, parent);
      },
      &world.host);
  lonely.show();
  auto* only = qobject_cast<SettingsSubPage*>(lonely.currentPage());
  EXPECT_FALSE(only->header()->backButton()->isVisible());
}

// The floating save button keeps its corner: however far a long page is scrolled, none of its
// fields lies under the button (on a narrow window the last field sat under it).
TEST(SettingsSubPage, NoFieldLiesUnderTheSaveButtonAtAnyScroll) {
  SettingsWorld world;
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  auto* column = new QWidget;
  auto* lines = new QVBoxLayout(column);
  for (int i = 0; i < 12; ++i) lines->addWidget(new QLineEdit(column));
  scroll->setWidget(column);
  auto* frame = new SettingsSubPage(QStringLiteral("uv_intensity"), QStringLiteral("UV"), QString(), scroll,
                                    &world.editor, &world.host);
  world.editor.setUvIntensity(7);  // something to save
  for (const QSize size : {QSize(320, 400), QSize(640, 900), QSize(1000, 420)}) {
    frame->resize(size);
    frame->show();
    QCoreApplication::processEvents();
    QToolButton* save = frame->saveButton();
    ASSERT_TRUE(save->isVisible());
    const QRect button(save->mapTo(frame, QPoint(0, 0)), save->size());
    for (const int at : {scroll->verticalScrollBar()->minimum(), scroll->verticalScrollBar()->maximum()}) {
      scroll->verticalScrollBar()->setValue(at);
      QCoreApplication::processEvents();
      const QRect viewport(scroll->viewport()->mapTo(frame, QPoint(0, 0)), scroll->viewport()->size());
      for (QLineEdit* field : column->findChildren<QLineEdit*>()) {
        const QRect shown = QRect(field->mapTo(frame, QPoint(0, 0)), field->size()) & viewport;
        EXPECT_FALSE(shown.intersects(button)) << size.width() << "x" << size.height() << " scrolled to " << at;
      }
    }
  }
}

TEST(SettingsSubPage, SaveButtonComesWithTheFirstEditAndGoesAfterTheApply) {
  SubPageWorld world;
  world.navigator->pushNamed(QStringLiteral("/uv_intensity"));
  QToolButton* save = world.top()->saveButton();
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->isVisible());
  pressKey(world.slider(), Qt::Key_Right, 2);
  EXPECT_TRUE(save->isVisible());
  EXPECT_EQ(world.editor.uvIntensity(), 2);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_FALSE(save->isVisible());
  ASSERT_EQ(world.printer.commands.size(), 1u);
  EXPECT_EQ(world.printer.commands[0].settingsuvintensity().value(), 2u);
  EXPECT_FALSE(world.editor.hasUnsavedChanges());
}

// The kit's button corners (4): with the 16 of old, two pixels in from the corner still showed
// the page behind. Reached with Tab, the button rings itself inside its face, where the ring reads
// on the fill.
TEST(SettingsSubPage, TheSaveButtonHasTheKitButtonsCornersAndItsRingInBothThemes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    ScopedTheme theme(brightness);
    SubPageWorld world;
    world.navigator->pushNamed(QStringLiteral("/uv_intensity"));
    QToolButton* save = world.top()->saveButton();
    ASSERT_NE(save, nullptr);
    pressKey(world.slider(), Qt::Key_Right, 1);
    ASSERT_TRUE(save->isVisible());
    // As drawn in its place: a widget's own grab fills its whole rectangle with its background first.
    const QImage face = save->parentWidget()->grab(save->geometry()).toImage();
    const QColor fill = AppTheme::current().colors().primaryContainer;
    EXPECT_TRUE(closeColours(face.pixelColor(face.width() / 2, 2), fill)) << "the face";
    EXPECT_TRUE(closeColours(face.pixelColor(2, 2), fill, 24)) << "near the corner";

    save->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(save->window()));
    world.slider()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 20 && !save->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(save->hasFocus());
    const QImage focused = save->parentWidget()->grab(save->geometry()).toImage();
    const QColor ring = focused.pixelColor(5, focused.height() / 2);
    EXPECT_GE(contrastRatio(ring, fill), kMinIconContrast) << ring.name().toStdString();
  }
}

TEST(SettingsSubPage, BackWithEditsAsksAndEachAnswerDecides) {
  struct Case {
    const char* answer;
    bool popped;
    bool pending;
    std::size_t sent;
  };
  const Case cases[] = {
      {"cancelButton", false, true, 0},
      {"escape", false, true, 0},
      {"discardButton", true, false, 0},
      {"saveButton", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    SubPageWorld world;
    world.navigator->pushNamed(QStringLiteral("/uv_intensity"));
    pressKey(world.slider(), Qt::Key_Right);
    world.back();
    QDialog* dialog = world.dialog(QStringLiteral("discardChangesDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(world.navigator->routes().size(), 2);  // waiting for the answer
    if (std::string(c.answer) == "escape") {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      world.answerDiscard(c.answer);
    }
    flushDeletes();
    EXPECT_EQ(world.navigator->routes().size(), c.popped ? 1 : 2);
    EXPECT_EQ(world.editor.hasUnsavedChanges(), c.pending);
    EXPECT_EQ(world.printer.commands.size(), c.sent);
  }
}

TEST(SettingsSubPage, BackWithoutEditsLeavesAtOnce) {
  SubPageWorld world;
  world.navigator->pushNamed(QStringLiteral("/uv_intensity"));
  world.back();
  EXPECT_EQ(world.dialog(QStringLiteral("discardChangesDialog")), nullptr);
  EXPECT_EQ(world.navigator->routes(), QStringList{"/"});
}

TEST(SettingsSubPage, AdvancedSettingsHasNeitherGuardNorSaveButton) {
  SubPageWorld world;
  world.navigator->pushNamed(QStringLiteral("/advanced_settings"));
  SettingsSubPage* page = world.top();
  EXPECT_FALSE(page->guarded());
  EXPECT_EQ(page->saveButton(), nullptr);
  EXPECT_EQ(page->findChild<QToolButton*>(QStringLiteral("saveSettingsButton")), nullptr);
  world.editor.setUvIntensity(5);
  world.back();
  EXPECT_EQ(world.dialog(QStringLiteral("discardChangesDialog")), nullptr);
  EXPECT_EQ(world.navigator->routes(), QStringList{"/"});
  EXPECT_TRUE(world.editor.hasUnsavedChanges());
}

// The advanced settings list the further printer pages and open each in their navigator; a
// dwell entry still being typed is kept by a save and by the guard.
TEST(SettingsPage, OpensEachAdvancedPageAndKeepsAnEntryStillBeingTyped) {
  SettingsWorld world;
  // The app section finds the print options in the registry, as in the settings page host test.
  if (!serviceLocator().isRegistered<AppSettings>()) {
    LoadedSettings loaded;
    serviceLocator().registerSingleton<PrintOptionsModel>(std::make_unique<PrintOptionsModel>(loaded.prefs));
    serviceLocator().registerSingleton<AppSettings>(std::move(loaded.settings));
    serviceLocator().registerSingleton<kv::PrinterModel>(std::make_unique<RecordingPrinterModel>());
  }
  auto* page = new SettingsPage(world.stores(), &world.host);
  page->resize(world.host.size());
  page->show();
  QApplication::processEvents();  // lays the menu out
  QTest::mouseClick(page->menuEntries()[SettingsPage::advanced], Qt::LeftButton);
  AdvancedSettingsNavigator* navigator = page->advancedNavigator();
  ASSERT_NE(navigator, nullptr);
  const QStringList expected = {"dwell_time",           "uv_intensity",   "beeper_len",     "laser_offset",
                                "disconnect_behaviour", "ink_shot_count", "wheel_diameter", "servix_mode"};
  for (const QString& id : expected) {
    SCOPED_TRACE(id.toStdString());
    auto* tile = page->findChild<QAbstractButton*>(QStringLiteral("settingsTile_") + id);
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton);
    auto* sub = qobject_cast<SettingsSubPage*>(navigator->currentPage());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->pageId(), id);
    EXPECT_NE(sub->header()->infoButton(), nullptr);
    QTest::mouseClick(sub->header()->backButton(), Qt::LeftButton);
    flushDeletes();
    EXPECT_EQ(navigator->routes(), QStringList{"/"});
  }

  QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("settingsTile_dwell_time")), Qt::LeftButton);
  auto* sub = qobject_cast<SettingsSubPage*>(navigator->currentPage());
  auto* dwell = sub->findChild<DwellTimePage*>();
  ASSERT_NE(dwell, nullptr);
  typeInto(dwell->maximumField(), QStringLiteral("12"));
  EXPECT_FALSE(world.editor.hasUnsavedChanges());  // the entry stores when left
  QTest::mouseClick(sub->header()->backButton(), Qt::LeftButton);
  ASSERT_NE(world.dialog(QStringLiteral("discardChangesDialog")), nullptr);  // the typed value counts
  world.answerDiscard("cancelButton");
  EXPECT_EQ(world.editor.dwellTimeMax(), 12000);

  typeInto(dwell->startField(), QStringLiteral("300"));
  QTest::mouseClick(sub->saveButton(), Qt::LeftButton);
  ASSERT_EQ(world.printer.commands.size(), 2u);
  EXPECT_EQ(world.printer.commands[0].settingsdwelltimemax().value(), 12000u);
  EXPECT_EQ(world.printer.commands[1].settingsdwelltimestart().value(), 30u);
}

}  // namespace
}  // namespace kv::test
