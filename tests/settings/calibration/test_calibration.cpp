// Calibration profiles on disk, the head-offset table and the ink temperature page.
#include "settings/settings_fixture.h"

#include "foundation/widgets/dropdown_field.h"
#include "settings/calibration/calibration_pages.h"
#include "settings/pages/head_pages.h"

#include "support/printer_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

namespace kv::test {
namespace {

using k5::globals::InkChannel;

// Builds settings in which each map counts up from its own base, one step per channel: cyan gets
// the base, magenta base + 1, yellow + 2, key + 3 and the fifth channel + 4. With offsets(10, 20,
// 30) no two of the fifteen values are equal, so a map or channel stored in the wrong place shows
// up in a comparison.
k5::settings::Settings offsets(qint64 up, qint64 down, qint64 horizontal) {
  return protocol::makeSettings({.vOffsetsUp = protocol::makeChannelMap(up, up + 1, up + 2, up + 3, up + 4),
                                 .vOffsetsDown = protocol::makeChannelMap(down, down + 1, down + 2, down + 3, down + 4),
                                 .hOffsets = protocol::makeChannelMap(horizontal, horizontal + 1, horizontal + 2,
                                                                      horizontal + 3, horizontal + 4)});
}

// The entries a map made by offsets() should hold for the same base. Vectors compare element by
// element, so a test using this checks the channel order as well as the values: allFive(30) is
// channel 0 with 30 up to channel 4 with 34.
std::vector<ChannelValues::Entry> allFive(qint64 base) {
  std::vector<ChannelValues::Entry> out;
  for (int i = 0; i < 5; ++i) out.emplace_back(static_cast<InkChannel>(i), base + i);
  return out;
}

// The ASSERT returns from this helper alone: when the file can't be opened the failure is
// recorded, but the calling test carries on. The file is closed, and so flushed, when it goes out
// of scope, which lets a caller read it back straight away.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The length is passed on explicitly because serialized protobuf data may contain zero bytes, at
// which a plain C string conversion would stop.
QByteArray bytesOf(const k5::settings::Settings& s) {
  const std::string b = s.SerializeAsString();
  return QByteArray(b.data(), static_cast<qsizetype>(b.size()));
}

// Adds a temporary profile folder, removed again with the world, so each test starts with an empty
// one.
struct ProfileWorld : SettingsWorld {
  // Hands out a callable that looks the path up when called. It captures this world by pointer, so
  // a model that holds it must not outlive the world.
  ProfileFolder folder() {
    return [this] { return dir.path(); };
  }
  QTemporaryDir dir;
};

TEST(CalibrationProfiles, SaveWritesOnlyTheThreeMapsAndLoadMakesFifteenValuesPending) {
  ProfileWorld world;
  ProfileSelectorModel model(world.folder(), &world.editor);
  const k5::settings::Settings s = offsets(10, 20, 30);
  // The profile functions return an error text, and an empty string means success. The arguments
  // run horizontal, up, down, unlike the up, down, horizontal order of offsets().
  ASSERT_EQ(saveCalibrationProfile(model, "left", s.hoffsets(), s.voffsetsup(), s.voffsetsdown()), QString());
  EXPECT_EQ(model.names(), QStringList{"left"});
  QFile file(world.dir.filePath("left.kvprofile"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  k5::settings::Settings read;
  ASSERT_TRUE(read.ParseFromString(file.readAll().toStdString()));
  std::vector<int> fields;
  std::vector<const google::protobuf::FieldDescriptor*> set;
  // ListFields reports just the fields that are set, sorted by field number. Comparing the whole
  // list therefore proves that the three maps were written and that no other setting slipped into
  // the profile.
  read.GetReflection()->ListFields(read, &set);
  for (const auto* f : set) fields.push_back(f->number());
  EXPECT_EQ(fields, (std::vector<int>{5, 6, 19}));

  QSignalSpy changed(&world.editor, &PrinterSettingsEditor::changed);
  ASSERT_EQ(loadCalibrationProfile(model, "left"), QString());
  // One signal for each map, not one for each of the fifteen values.
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(world.editor.hOffsets()->entries(), allFive(30));
  EXPECT_EQ(world.editor.vOffsetsUp()->entries(), allFive(10));
  EXPECT_EQ(world.editor.vOffsetsDown()->entries(), allFive(20));
  ASSERT_TRUE(world.editor.applyToPrinter().ok());
  // Three maps of five channels make fifteen commands. The first and last are checked to pin the
  // order in which the maps go out, with the vertical offsets ahead of the horizontal ones.
  ASSERT_EQ(world.printer.commands.size(), 15u);
  EXPECT_TRUE(world.printer.commands[0].has_settingsverticaloffset());  // up first
  EXPECT_TRUE(world.printer.commands[14].has_settingshorizontaloffset());
}

TEST(CalibrationProfiles, TheListingSkipsWhatItCannotRead) {
  // Each case prepares a folder, then states which names are listed and how many error lines are
  // logged. A foreign file such as notes.txt is passed over silently, while an entry with the
  // profile suffix that can't be used costs one line.
  struct Case {
    const char* name;
    std::function<void(const QString&)> arrange;
    QStringList names;
    int fineLines;
  };
  const std::vector<Case> cases = {
      {"empty", [](const QString&) {}, {}, 0},
      {"no profiles", [](const QString& d) { writeBytes(d + "/notes.txt", "x"); }, {}, 0},
      {"unparsable", [](const QString& d) { writeBytes(d + "/bad.kvprofile", QByteArray("\xff\xff\xff", 3)); }, {}, 1},
      {"a map missing",
       [](const QString& d) {
         // A message with two maps unset still parses, so such a profile is listed and logs
         // nothing. AMissingMapLoadsZeros covers what loading it does.
         k5::settings::Settings s;
         *s.mutable_hoffsets() = protocol::makeChannelMap(1, 2, 3, 4, 5);
         writeBytes(d + "/only-h.kvprofile", bytesOf(s));
       },
       {"only-h"},
       0},
      {"oversized",
       [](const QString& d) { writeBytes(d + "/big.kvprofile", QByteArray(kProfileFileLimit + 1, 0)); },
       {},
       1},
      {"a folder", [](const QString& d) { QDir(d).mkdir("x.kvprofile"); }, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileWorld world;
    c.arrange(world.dir.path());
    // The capture has to start before the model is built, or lines logged while the model first
    // reads the folder would be missed.
    LogCapture log;
    ProfileSelectorModel model(world.folder(), &world.editor);
    EXPECT_EQ(model.names(), c.names);
    EXPECT_EQ(log.count("Error loading profile" + world.dir.path()), c.fineLines);
  }
}

// Names that differ only in case keep one order between listings, whatever order the folder
// reads its entries in.
TEST(CalibrationProfiles, NamesOfOneSpellingListUpperCaseFirst) {
  ProfileWorld world;
  ProfileSelectorModel model(world.folder(), &world.editor);
  const k5::settings::Settings s = offsets(1, 2, 3);
  // Saved in a mixed order, so that a listing in order of creation would fail.
  for (const char* name : {"b", "C", "a", "B", "c", "A", "left", "Left"}) {
    ASSERT_EQ(saveCalibrationProfile(model, name, s.hoffsets(), s.voffsetsup(), s.voffsetsdown()), QString());
  }
  // Letters are compared without case first, and case decides between equal spellings. A plain
  // comparison by character code would give A, B, C, Left, a, b, c, left instead.
  EXPECT_EQ(listCalibrationProfiles(world.dir.path()), (QStringList{"A", "a", "B", "b", "C", "c", "Left", "left"}));
}

// A map absent from the profile becomes five explicit zeros in the editor rather than staying
// unset, so loading replaces all three columns and leaves no mixture of old and new offsets.
TEST(CalibrationProfiles, AMissingMapLoadsZeros) {
  ProfileWorld world;
  k5::settings::Settings s;
  *s.mutable_hoffsets() = protocol::makeChannelMap(1, 2, 3, 4, 5);
  writeBytes(world.dir.filePath("only-h.kvprofile"), bytesOf(s));
  ProfileSelectorModel model(world.folder(), &world.editor);
  ASSERT_EQ(loadCalibrationProfile(model, "only-h"), QString());
  std::vector<ChannelValues::Entry> zeros;
  for (int i = 0; i < 5; ++i) zeros.emplace_back(static_cast<InkChannel>(i), 0);
  EXPECT_EQ(world.editor.vOffsetsUp()->entries(), zeros);
  EXPECT_EQ(world.editor.vOffsetsDown()->entries(), zeros);
  EXPECT_EQ(world.editor.hOffsets()->entries(), allFive(1));
}

TEST(CalibrationProfiles, NamesThatCannotNameAFileAreRefusedEverywhere) {
  ProfileWorld world;
  ProfileSelectorModel model(world.folder(), &world.editor);
  // Covers the empty name, both kinds of path separator, the two dot folders, a control character,
  // and a name one character over the limit of 100. Save, load and delete must each refuse them,
  // since each would turn the name into a path.
  const QString bad[] = {"", "/", "a/b", "a\\b", ".", "..", QString("a") + QChar(7), QString(101, 'n')};
  for (const QString& name : bad) {
    EXPECT_FALSE(isValidProfileName(name)) << name.toStdString();
    EXPECT_FALSE(saveCalibrationProfile(model, name, {}, {}, {}).isEmpty());
    EXPECT_FALSE(loadCalibrationProfile(model, name).isEmpty());
    EXPECT_FALSE(deleteCalibrationProfile(model, name).isEmpty());
  }
  EXPECT_TRUE(isValidProfileName(QString(100, 'n')));
  EXPECT_TRUE(isValidProfileName("Wand links 2"));
  // The folder is still empty after all the refused saves, so a refusal comes before anything is
  // written.
  EXPECT_TRUE(QDir(world.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(CalibrationProfiles, AnUnwritableOrAbsentFolderFails) {
  ProfileWorld world;
  const QString file = world.dir.filePath("plain");
  writeBytes(file, "x");
  // The folder path names an ordinary file, so nothing can be created beneath it. Unlike removed
  // write permission, this also fails for a user with administrator rights.
  ProfileSelectorModel inFile([file] { return file; }, &world.editor);
  EXPECT_FALSE(saveCalibrationProfile(inFile, "p", {}, {}, {}).isEmpty());
  EXPECT_TRUE(inFile.names().isEmpty());
  ProfileSelectorModel none([] { return QString(); }, &world.editor);
  EXPECT_FALSE(saveCalibrationProfile(none, "p", {}, {}, {}).isEmpty());
}

// Creates the page on first use and returns the same one afterwards. A test can therefore report
// printer settings before the page exists, and must call page() first if it wants to see the page
// react to a later report.
struct PageWorld : ProfileWorld {
  CalibrationPage* page() {
    if (page_ == nullptr) {
      page_ = new CalibrationPage(stores(), folder(), &host);
      page_->resize(800, 700);
      // Shown at once because isVisible() is false for every child of a hidden page, and mouse
      // clicks need visible widgets.
      page_->show();
    }
    return page_;
  }
  CalibrationPage* page_ = nullptr;
};

// Beside the settings menu of a 640 px window the page has about 370 px: the profile row and the
// three offset columns fit it without a sideways scroll bar.
TEST(CalibrationPage, FitsTheNarrowestPageWithoutScrollingSideways) {
  ProfileWorld world;
  QScrollArea scroll(&world.host);
  // The scroll area stretches or shrinks the page to its viewport, but not below the page's
  // minimum width. A row that needs too much room thus shows up as a page wider than the viewport,
  // which the last check catches.
  scroll.setWidgetResizable(true);
  auto* page = new CalibrationPage(world.stores(), world.folder(), &scroll);
  scroll.setWidget(page);
  for (const int width : {369, 420, 800}) {
    SCOPED_TRACE(width);
    scroll.resize(width, 700);
    scroll.show();
    // Layout changes are delivered as posted events and can post further ones, so a single pass
    // may leave the sizes unsettled.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_FALSE(scroll.horizontalScrollBar()->isVisible());
    EXPECT_LE(page->width(), scroll.viewport()->width());
  }
}

TEST(CalibrationProfileSelector, AddNeedsReportedOffsetsAndNoPendingEdits) {
  PageWorld world;
  world.printer.reportSettings(offsets(1, 2, 3));
  CalibrationProfileSelector* selector = world.page()->selector();
  EXPECT_TRUE(selector->addButton()->isEnabled());
  EXPECT_FALSE(selector->deleteButton()->isEnabled());
  // An edit that has nothing to do with the offsets blocks adding too. Applying it clears the
  // pending state and enables the button again.
  world.editor.setUvIntensity(5);
  EXPECT_FALSE(selector->addButton()->isEnabled());
  EXPECT_EQ(selector->addButton()->toolTip(), "Save settings and add profile");
  ASSERT_TRUE(world.editor.applyToPrinter().ok());
  EXPECT_TRUE(selector->addButton()->isEnabled());
  world.printer.set(false, std::nullopt);
  EXPECT_FALSE(selector->addButton()->isEnabled());
}

// Walks one profile through its life: a refused name, a save, a selection that loads it, and a
// confirmed deletion.
TEST(CalibrationProfileSelector, SaveDialogChecksTheNameAndDeletingTheSelectionClearsIt) {
  PageWorld world;
  world.printer.reportSettings(offsets(1, 2, 3));
  CalibrationProfileSelector* selector = world.page()->selector();
  QTest::mouseClick(selector->addButton(), Qt::LeftButton);
  QDialog* dialog = world.dialog("saveProfileDialog");
  ASSERT_NE(dialog, nullptr);
  auto* field = dialog->findChild<QLineEdit*>("profileNameField");
  QTest::keyClicks(field, "a/b");
  QTest::mouseClick(dialog->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
  // A refused name leaves the dialog open with its error showing, so the user can correct it.
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->findChild<QLabel*>("profileNameError")->isVisible());
  // Selecting the text makes the next keys replace "a/b" instead of adding to it.
  field->selectAll();
  QTest::keyClicks(field, "left");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(world.page()->model().names(), QStringList{"left"});

  QComboBox* combo = selector->menu()->comboBox();
  combo->setCurrentIndex(0);
  // Qt emits activated when a user picks an entry, not when code sets the index, so the test emits
  // it by hand.
  emit combo->activated(0);
  EXPECT_EQ(selector->selected(), QString("left"));
  // Selecting a profile loads it into the editor as pending edits; nothing has been sent to the
  // printer yet.
  EXPECT_TRUE(world.editor.hasUnsavedChanges());
  ASSERT_TRUE(selector->deleteButton()->isEnabled());
  QTest::mouseClick(selector->deleteButton(), Qt::LeftButton);
  QDialog* confirm = world.dialog("deleteProfileDialog");
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->windowTitle(), "Delete profile \"left\"");
  QTest::mouseClick(confirm->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
  EXPECT_EQ(selector->selected(), std::nullopt);
  EXPECT_TRUE(world.page()->model().names().isEmpty());
  EXPECT_FALSE(QFile::exists(world.dir.filePath("left.kvprofile")));
}

TEST(VerticalOffsetTable, RowsLocksRangeAndFreshMapsInOrder) {
  PageWorld world;
  world.printer.reportSettings(offsets(1, 2, 3));
  VerticalOffsetTable* table = world.page()->table();
  // The row for the fifth channel stays hidden until the printer reports that channel as
  // available.
  EXPECT_FALSE(table->box(k5::globals::FIFTH, VerticalOffsetTable::up)->isVisible());
  k5::DeviceState state;
  state.set_fifthavailable(true);
  world.printer.reportDeviceState(state);
  EXPECT_TRUE(table->box(k5::globals::FIFTH, VerticalOffsetTable::up)->isVisible());
  // Cyan is locked for the up and horizontal offsets but can still be edited in the down column.
  EXPECT_FALSE(table->box(k5::globals::CYAN, VerticalOffsetTable::up)->spinBox()->isEnabled());
  EXPECT_FALSE(table->box(k5::globals::CYAN, VerticalOffsetTable::horizontal)->spinBox()->isEnabled());
  EXPECT_TRUE(table->box(k5::globals::CYAN, VerticalOffsetTable::down)->spinBox()->isEnabled());
  QSpinBox* magentaDown = table->box(k5::globals::MAGENTA, VerticalOffsetTable::down)->spinBox();
  EXPECT_EQ(magentaDown->minimum(), -100);
  EXPECT_EQ(magentaDown->maximum(), 100);
  magentaDown->selectAll();
  QTest::keyClicks(magentaDown, "5");
  QSpinBox* cyanDown = table->box(k5::globals::CYAN, VerticalOffsetTable::down)->spinBox();
  cyanDown->selectAll();
  QTest::keyClicks(cyanDown, "-3");
  ASSERT_TRUE(world.editor.vOffsetsDown().has_value());
  // The pending map holds just the edited channels, in the order of editing: magenta comes first
  // although its channel number is higher than cyan's.
  EXPECT_EQ(world.editor.vOffsetsDown()->entries(),
            (std::vector<ChannelValues::Entry>{{k5::globals::MAGENTA, 5}, {k5::globals::CYAN, -3}}));
  // After the save the printer's values are shown again.
  world.printer.reportSettings(offsets(1, 40, 3));
  // The down map now starts at 40, so cyan shows 40 + 0 and magenta 40 + 1 in place of the typed
  // -3 and 5.
  EXPECT_EQ(cyanDown->value(), 40);
  EXPECT_EQ(magentaDown->value(), 41);
}

// The darkest and lightest ink of the value inside a spin box's text area, as drawn.
std::pair<int, int> valueInk(QSpinBox* spin) {
  const QImage image = spin->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Each starts at the opposite extreme, so the first pixel replaces both.
  int darkest = 255, lightest = 0;
  // The wider margin on the right leaves out the step buttons and the others leave out the frame,
  // whose colours would otherwise count as ink.
  const QRect text = QRect(QPoint(0, 0), spin->size()).adjusted(4, 4, -32, -4);
  for (int y = text.top(); y <= text.bottom(); ++y) {
    for (int x = text.left(); x <= text.right(); ++x) {
      // The value of a colour is its largest component, so a grey of 128 gives 128.
      const int v = QColor(image.pixel(x, y)).value();
      darkest = std::min(darkest, v);
      lightest = std::max(lightest, v);
    }
  }
  return {darkest, lightest};
}

// A box that cannot be edited draws its value at half the text colour, in both themes: the
// theme's style sheet drew it in the full text colour, so that it looked editable.
TEST(OffsetSpinBox, ADisabledValueIsDrawnAtHalfTheTextColour) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    ScopedTheme theme(brightness);
    QWidget window;
    window.setAutoFillBackground(true);
    // Both boxes show the same number at the same size, so the enabled state is the one difference
    // between the two readings.
    auto* enabled = new OffsetSpinBox(QStringLiteral("Cyan"), 88, true, {}, &window);
    auto* disabled = new OffsetSpinBox(QStringLiteral("Cyan"), 88, false, {}, &window);
    enabled->setGeometry(10, 10, 120, 60);
    disabled->setGeometry(10, 80, 120, 60);
    window.resize(200, 160);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto [enabledDark, enabledLight] = valueInk(enabled->spinBox());
    const auto [disabledDark, disabledLight] = valueInk(disabled->spinBox());
    // On a light surface the text is the darkest thing drawn, so the darkest pixel measures it.
    // Half of black on white lies near 128, within the accepted 100 to 160, while full text stays
    // below 40.
    if (brightness == Brightness::light) {
      EXPECT_LT(enabledDark, 40);
      EXPECT_GE(disabledDark, 100) << "half of black on white";
      EXPECT_LE(disabledDark, 160);
    } else {
      // On a dark surface the measure turns round and the lightest pixel is the text.
      EXPECT_GT(enabledLight, 215);
      EXPECT_LE(disabledLight, 170) << "half of white on the dark surface";
      EXPECT_GE(disabledLight, 120);
    }
  }
}

TEST(VerticalOffsetTable, ALoadFillsTheColumnsAndAReloadAfterAnEditAgain) {
  PageWorld world;
  world.printer.reportSettings(offsets(1, 2, 3));
  CalibrationPage* page = world.page();
  const k5::settings::Settings p = offsets(10, 20, 30);
  ASSERT_EQ(saveCalibrationProfile(page->model(), "p", p.hoffsets(), p.voffsetsup(), p.voffsetsdown()), QString());
  QComboBox* combo = page->selector()->menu()->comboBox();
  combo->setCurrentIndex(0);
  emit combo->activated(0);
  QSpinBox* yellowUp = page->table()->box(k5::globals::YELLOW, VerticalOffsetTable::up)->spinBox();
  // Yellow is the third channel, so its up offset is 10 + 2; the horizontal offset of key, the
  // fourth, is 30 + 3.
  EXPECT_EQ(yellowUp->value(), 12);
  EXPECT_EQ(page->table()->box(k5::globals::KEY, VerticalOffsetTable::horizontal)->spinBox()->value(), 33);
  // Steps the box from 12 to 13, so that it differs from the profile. The combo index does not
  // change on the second load, so the reload has to follow from the activation itself.
  QTest::keyClick(yellowUp, Qt::Key_Up);
  EXPECT_EQ(yellowUp->value(), 13);
  emit combo->activated(0);  // the same profile again
  EXPECT_EQ(yellowUp->value(), 12);
}

TEST(InkTemperaturePage, FieldsPerChannelAndFreshMaps) {
  SettingsWorld world;
  world.printer.reportSettings(
      protocol::makeSettings({.inkTemperature = protocol::makeChannelMap(46, 46, 45, 44, 40)}));
  auto* page = new InkTemperaturePage(world.stores(), &world.host);
  page->resize(800, 600);
  page->show();
  EXPECT_FALSE(page->field(k5::globals::FIFTH)->isVisible());
  EXPECT_EQ(page->field(k5::globals::YELLOW)->spinBox()->value(), 45);
  QTest::keyClick(page->field(k5::globals::KEY)->spinBox(), Qt::Key_Up);
  QTest::keyClick(page->field(k5::globals::CYAN)->spinBox(), Qt::Key_Down);
  // Key went from 44 up to 45 and cyan from 46 down to 45. As in the offset table, untouched
  // channels are left out and the entries follow the order of editing.
  EXPECT_EQ(world.editor.inkTemperature()->entries(),
            (std::vector<ChannelValues::Entry>{{k5::globals::KEY, 45}, {k5::globals::CYAN, 45}}));
  k5::DeviceState state;
  state.set_fifthavailable(true);
  world.printer.reportDeviceState(state);
  EXPECT_TRUE(page->field(k5::globals::FIFTH)->isVisible());
}

}  // namespace
}  // namespace kv::test
