// The printer's file list and the first step's page, driven by clicks: the six orders, what
// it shows for each kind of file system, the tiles' tap rule and menus, the delete confirmation
// and the download address.
#include "prepare_fixtures.h"

#include "foundation/app_settings.h"
#include "foundation/printer_address.h"
#include "foundation/theme.h"
#include "foundation/tutorial_target.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/markdown_view.h"
#include "foundation/widgets/section_pager.h"
#include "prepare/page/file_intake.h"
#include "prepare/page/file_selection_page.h"
#include "prepare/info/preview_info_bar.h"
#include "prepare/page/print_file_list.h"
#include "printer/network_printer_model.h"
#include "printing/options_selection.h"
#include "printing/print_options_model.h"
#include "printer/protocol/codec.h"
#include "support/recording_printer_model.h"
#include "support/text_recorder.h"
#include "support/widget_test_support.h"

#include <QComboBox>
#include <algorithm>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace kv::test {
namespace {

// Files made with the defaults tie on date and area, so a test names just the key it is about.
k5::filesystem::FileInfo file(const std::string& id, const std::string& name, quint64 time = 0, quint64 w = 100,
                              quint64 h = 100) {
  k5::filesystem::FileInfo f;
  f.set_fileid(id);
  f.set_filename(name);
  f.set_processingtime(time);
  f.set_printwidth(w);
  f.set_printheight(h);
  return f;
}

std::vector<std::string> namesOf(const std::vector<k5::filesystem::FileInfo>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.filename());
  return names;
}

TEST(PrintFileOrder, TheSixOrders) {
  struct Case {
    // A plain number and not the enum, so that a value outside the six orders, the 7 below, can be
    // tried as well.
    int order;
    std::vector<k5::filesystem::FileInfo> files;
    std::vector<std::string> expected;
  };
  // Orders 0 and 1 go by time, newest and oldest first; 2 and 3 by name, up and down, with
  // capitals before small letters: B, a, b. Orders 4 and 5 go by area, largest and smallest first:
  // 800 x 700 = 560000 beats 1000 x 500 = 500000. The largest possible time must still count as
  // newest, and the unknown order 7 leaves the files as they came.
  const std::vector<Case> cases{
      {0, {file("1", "t100", 100), file("2", "t200", 200)}, {"t200", "t100"}},
      {1, {file("2", "t200", 200), file("1", "t100", 100)}, {"t100", "t200"}},
      {2, {file("1", "b"), file("2", "B"), file("3", "a")}, {"B", "a", "b"}},
      {3, {file("1", "b"), file("2", "B"), file("3", "a")}, {"b", "a", "B"}},
      {4, {file("1", "wide", 0, 1000, 500), file("2", "tall", 0, 800, 700)}, {"tall", "wide"}},
      {5, {file("2", "tall", 0, 800, 700), file("1", "wide", 0, 1000, 500)}, {"wide", "tall"}},
      {0, {file("1", "big", std::numeric_limits<quint64>::max()), file("2", "small", 1)}, {"big", "small"}},
      {7, {file("1", "z"), file("2", "a")}, {"z", "a"}},
  };
  for (const Case& c : cases) {
    auto files = c.files;
    sortPrintFiles(files, static_cast<PrintFileOrder>(c.order));  // the order as stored
    EXPECT_EQ(namesOf(files), c.expected) << "order " << c.order;
  }
}

// Files with equal keys (two of one date, of one area, of one name) come in the same order
// whatever order the printer's map handed them over in: by name, then by id.
TEST(PrintFileOrder, EqualKeysAreOrderedByNameThenIdWhateverTheInputOrder) {
  struct Case {
    int order;
    std::vector<k5::filesystem::FileInfo> files;
    std::vector<std::string> expected;  // names, then ids where the names are equal
  };
  // The tie rule does not turn with the order: with oldest first, Fox still stands before Snail,
  // and with names descending, id 1 still stands before id 2. In orders 4 and 5, A and B both have
  // an area of 200 and go by name.
  const std::vector<Case> cases{
      {0, {file("snail", "Snail", 200), file("fox", "Fox", 200), file("old", "Old", 100)}, {"Fox", "Snail", "Old"}},
      {1, {file("snail", "Snail", 200), file("fox", "Fox", 200), file("old", "Old", 100)}, {"Old", "Fox", "Snail"}},
      {4, {file("b", "B", 0, 10, 20), file("a", "A", 0, 20, 10), file("s", "S", 0, 1, 1)}, {"A", "B", "S"}},
      {5, {file("b", "B", 0, 10, 20), file("a", "A", 0, 20, 10), file("s", "S", 0, 1, 1)}, {"S", "A", "B"}},
      {2, {file("2", "same"), file("1", "same"), file("3", "other")}, {"other", "1", "2"}},
      {3, {file("2", "same"), file("1", "same"), file("3", "other")}, {"1", "2", "other"}},
  };
  for (const Case& c : cases) {
    auto files = c.files;
    // Every order of the input gives the one result.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.fileid() < b.fileid(); });
    // The start is sorted by id because next_permutation ends at the last arrangement; from the
    // first one, three files give all 6.
    do {
      // A copy is sorted, since sorting files itself would disturb the run through the
      // permutations.
      auto sorted = files;
      sortPrintFiles(sorted, static_cast<PrintFileOrder>(c.order));
      std::vector<std::string> shown;
      for (const auto& f : sorted) {
        // Files of the same name could not be told apart in the result, so these are shown by
        // their ids.
        const bool nameRepeats = std::count_if(sorted.begin(), sorted.end(), [&f](const auto& other) {
                                   return other.filename() == f.filename();
                                 }) > 1;
        shown.push_back(nameRepeats ? f.fileid() : f.filename());
      }
      EXPECT_EQ(shown, c.expected) << "order " << c.order << ", first in " << files.front().fileid();
    } while (std::next_permutation(files.begin(), files.end(),
                                   [](const auto& a, const auto& b) { return a.fileid() < b.fileid(); }));
  }
}

TEST(PrintFileDownload, TheAddressEncodesNameAndId) {
  struct Case {
    QString address, name, id, expected;
  };
  // The last extension goes and .korvane is added: a.b.korVane becomes a.b and then a.b.korvane. A
  // slash in a name turns into %2F and so opens no new path segment, # and ? do not end the path,
  // and & and = in an id do not start another query field. Other letters are encoded as UTF-8, ü
  // as %C3%BC.
  const std::vector<Case> cases{
      {"127.0.0.1", "a.b.korVane", "7", "http://127.0.0.1/download/a.b.korvane?id=7"},
      {"127.0.0.1", "my wall.korVane", "7", "http://127.0.0.1/download/my%20wall.korvane?id=7"},
      {"printer.local", "#1?.korVane", "a&b=c#d", "http://printer.local/download/%231%3F.korvane?id=a%26b%3Dc%23d"},
      {"127.0.0.1", "Grüße/Ä.korVane", "ü 1",
       "http://127.0.0.1/download/Gr%C3%BC%C3%9Fe%2F%C3%84.korvane?id=%C3%BC%201"},
      {"127.0.0.1", "noext", "x", "http://127.0.0.1/download/noext.korvane?id=x"},
  };
  // The model says where the printer is; the list names the file without its last extension.
  AppSettings settings;
  NetworkPrinterModel::Options options;
  // With its timers and firmware poll off, the model does nothing on its own and serves only to
  // build addresses.
  options.startTimers = false;
  options.startFirmwarePoll = false;
  options.services.appSettings = [&settings] { return &settings; };
  NetworkPrinterModel model(options);
  const auto download = [&](const QString& name, const QString& id) {
    return model.printFileDownloadUrl(withoutLastExtension(name), id);
  };
  for (const Case& c : cases) {
    // The model reads the address from the settings at each call, so one model serves all cases.
    ASSERT_TRUE(settings.setPrinterUrl(c.address));
    const QUrl url = download(c.name, c.id);
    EXPECT_TRUE(url.isValid()) << c.name.toStdString();
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.expected);
  }
  // Addresses the settings refuse give no download address.
  for (const char* address : {"evil.example/path?x=", "", "user@host"}) {
    // The settings keep a refused address out, so the address builder is also asked directly: it
    // has to refuse the same three by itself.
    EXPECT_FALSE(settings.setPrinterUrl(QString::fromLatin1(address))) << address;
    EXPECT_FALSE(kv::printerHttpUrl(QString::fromLatin1(address), "/download/a.korvane", 80, "id=1").isValid())
        << address;
  }
  NetworkPrinterModel::Options without;
  without.startTimers = false;
  without.startFirmwarePoll = false;
  // Without settings there is no address, and the result is an invalid URL.
  without.services.appSettings = [] { return nullptr; };
  EXPECT_FALSE(NetworkPrinterModel(without).printFileDownloadUrl("a", "1").isValid());
}

// Reports success without opening anything, so a download test starts no browser.
class RecordingOpener : public platform::UrlOpener {
 public:
  bool openUrl(const QUrl& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<QUrl> opened;
};

class FileListTest : public ::testing::Test {
 protected:
  FileListTest() {
    // The tests compare English texts and the English thousands separator.
    settings.setLocale(QStringLiteral("en"));
    // This firmware allows both menu entries, delete and download; tests about older ones set
    // their own.
    printer.set(true, QString("2.1.19"));
    printer.addressSettings = &settings;
  }
  // The screen width is handed in and not measured. The default of 1200 lies above the 750 from
  // which the tiles have menus.
  PrintFileListStores stores(std::optional<int> width = 1200) {
    PrintFileListStores s;
    s.settings = &settings;
    s.printer = &printer;
    s.selection = &selection;
    s.navigator = &host.navigator;
    s.opener = &opener;
    s.screenWidth = width;
    return s;
  }
  // The list belongs to the host's screen. Its own size is the same for every width passed, so the
  // width affects what is offered and not the layout tested here.
  PrintFileList* list(std::optional<int> width = 1200) {
    auto* l = new PrintFileList(stores(width), host.screen.get());
    l->resize(600, 700);
    host.screen->show();
    l->show();
    return l;
  }
  // Files on the storage land in section 1 and uploads in section 0. Both maps are keyed by file
  // id, so of two files with one id the later would replace the earlier.
  void report(std::vector<k5::filesystem::FileInfo> files, std::vector<k5::filesystem::FileInfo> uploads,
              bool mounted = true) {
    k5::filesystem::Filesystem fs;
    fs.set_mounted(mounted);
    for (auto& f : files) (*fs.mutable_files())[f.fileid()] = f;
    for (auto& f : uploads) (*fs.mutable_uploadfiles())[f.fileid()] = f;
    printer.reportFilesystem(fs);
  }
  // The names as the tiles show them, that is, without the last extension.
  static QStringList titles(const std::vector<PrintFileTile*>& tiles) {
    QStringList out;
    for (const PrintFileTile* t : tiles) out << t->titleLabel()->text();
    return out;
  }

  DialogHost host;
  AppSettings settings;
  RecordingPrinterModel printer;
  std::shared_ptr<FakePreferenceStore> prefs = std::make_shared<FakePreferenceStore>();
  // Stands after prefs, which it loads from, and before selection, which refers to it: members are
  // built in this order and destroyed in reverse.
  std::unique_ptr<PrintOptionsModel> options = loadPrintOptions(prefs);
  OptionsFileSelection selection{*options};
  std::shared_ptr<RecordingOpener> urls = std::make_shared<RecordingOpener>();
  LinkOpener opener{urls};
};

TEST_F(FileListTest, WhatItShowsForEachPrinterState) {
  // 2.1.2 still gets the firmware notice, 2.1.3 below no longer does. The one list is kept
  // throughout, so it has to follow the printer's changes.
  printer.set(true, QString("2.1.2"));
  PrintFileList* l = list();
  EXPECT_EQ(l->shown(), PrintFileList::Shown::firmwareNotice);
  printer.set(false, std::nullopt);
  EXPECT_EQ(l->shown(), PrintFileList::Shown::firmwareNotice) << "no printer";
  printer.set(true, QString("2.1.3"));
  EXPECT_EQ(l->shown(), PrintFileList::Shown::waiting) << "no file system reported yet";

  // Neither a storage device nor any upload: this is the one report in the test that brings up the
  // message instead of the sections.
  report({}, {}, false);
  EXPECT_EQ(l->shown(), PrintFileList::Shown::nothingStored);
  ASSERT_NE(l->messageLabel(), nullptr);
  EXPECT_EQ(l->messageLabel()->text(), "No local .korVane files and no USB flash drive found");

  report({}, {file("u1", "up.korVane")}, false);
  ASSERT_EQ(l->shown(), PrintFileList::Shown::files) << "unmounted, but uploads";
  EXPECT_TRUE(l->pager()->section(0).enabled);
  EXPECT_FALSE(l->pager()->section(1).enabled) << "the storage section has no content";
  EXPECT_EQ(titles(l->tilesOf(0)), QStringList{"up"});

  report({}, {}, true);
  ASSERT_EQ(l->shown(), PrintFileList::Shown::files) << "mounted with nothing: two empty sections";
  EXPECT_FALSE(l->pager()->section(0).enabled);
  EXPECT_FALSE(l->pager()->section(1).enabled);
  // Both sections are empty; neither a jump to one nor a click on the titles may fail or bring up
  // tiles.
  l->pager()->jumpToSection(1);
  QTest::mouseClick(l->pager()->titleStrip(), Qt::LeftButton);
  EXPECT_TRUE(l->tilesOf(0).empty());
}

// The printer reports the same files again with its maps in another order (protobuf fixes no
// order for a map's entries on the wire): the list is not rebuilt and keeps its scroll position.
TEST_F(FileListTest, TheSameFilesInAnotherMapOrderKeepTheListAndItsScrollPosition) {
  PrintFileList* l = list();
  std::vector<k5::filesystem::FileInfo> files;
  // Enough files to make the list far taller than its window, so that it can be scrolled by 300.
  for (int i = 0; i < 60; ++i) {
    files.push_back(file("u" + std::to_string(i), "file " + std::to_string(i) + ".korVane", quint64(i)));
  }
  const auto filesystemOf = [](const std::vector<k5::filesystem::FileInfo>& in) {
    k5::filesystem::Filesystem fs;
    fs.set_mounted(true);
    for (const auto& f : in) (*fs.mutable_uploadfiles())[f.fileid()] = f;
    return fs;
  };
  const k5::filesystem::Filesystem first = filesystemOf(files);
  std::vector<k5::filesystem::FileInfo> reordered = files;
  k5::filesystem::Filesystem second = filesystemOf(reordered);
  // How the insertion order shows in a map's bytes is up to protobuf, so rotations are tried until
  // the bytes differ. As 7 and 60 share no factor, each of the up to 50 attempts starts with
  // another file.
  for (int attempt = 0; attempt < 50 && second.SerializeAsString() == first.SerializeAsString(); ++attempt) {
    std::rotate(reordered.begin(), reordered.begin() + 7, reordered.end());
    second = filesystemOf(reordered);
  }
  ASSERT_NE(second.SerializeAsString(), first.SerializeAsString()) << "the same files in other bytes";
  // The two messages must differ in bytes and yet be equal in content, or the check for a rebuild
  // would prove nothing.
  ASSERT_TRUE(protocol::messagesEqual(first, second));

  printer.reportFilesystem(first);
  const auto tiles = l->tilesOf(0);
  ASSERT_EQ(tiles.size(), files.size());
  QScrollArea* scroll = nullptr;
  // Climbs from a tile through its parents to the scroll area around it.
  for (QWidget* w = tiles.front(); w != nullptr && scroll == nullptr; w = w->parentWidget()) {
    scroll = qobject_cast<QScrollArea*>(w);
  }
  ASSERT_NE(scroll, nullptr);
  // The range grows once the layout has run; setting 300 earlier would be cut to the smaller
  // maximum.
  QTRY_VERIFY_WITH_TIMEOUT(scroll->verticalScrollBar()->maximum() > 300, kWait);
  scroll->verticalScrollBar()->setValue(300);

  printer.reportFilesystem(second);
  // The tile pointers are compared, not the names: a rebuilt list would show the same names on new
  // tiles.
  EXPECT_EQ(l->tilesOf(0), tiles) << "the same tiles: no rebuild";
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 300);

  // Another file is a change.
  files.push_back(file("u60", "new.korVane", 60));
  // The counter-check: with a 61st file the list does rebuild, so it was not simply ignoring
  // reports.
  printer.reportFilesystem(filesystemOf(files));
  EXPECT_EQ(l->tilesOf(0).size(), files.size());
}

TEST_F(FileListTest, TheSortDropDownOrdersBothSectionsAndPersists) {
  PrintFileList* l = list();
  // The names and times are chosen so that section 0 turns round between order 0 and order 2,
  // while section 1 stays: Alpha is both the newest and the first by name.
  report({file("s1", "beta.korVane", 100), file("s2", "Alpha.korVane", 300)},
         {file("u1", "b.korVane", 200), file("u2", "a.korVane", 100)});
  EXPECT_EQ(titles(l->tilesOf(0)), (QStringList{"b", "a"})) << "order 0: newest first";
  EXPECT_EQ(titles(l->tilesOf(1)), (QStringList{"Alpha", "beta"}));
  QComboBox* combo = l->sortField()->comboBox();
  combo->setFocus();
  // Two steps down lead from order 0 over 1 to 2, each taking effect at once.
  QTest::keyClick(combo, Qt::Key_Down);
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(options->sortBy(), 2);
  // The option has changed by now, but it reaches the preference store later and is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return prefs->value("sortBy").value_or(QVariant()).toInt() == 2; }, kWait));
  EXPECT_EQ(titles(l->tilesOf(0)), (QStringList{"a", "b"}));
  EXPECT_EQ(titles(l->tilesOf(1)), (QStringList{"Alpha", "beta"}));
}

TEST_F(FileListTest, ATapSelectsAndOnlyAnotherFileResetsTheStartSwath) {
  PrintFileList* l = list();
  report({file("s1", "one.korVane", 2), file("s2", "two.korVane", 1)}, {});
  options->setSelectedFile(QString("s1"));
  options->setStartAt(12);
  auto tiles = l->tilesOf(1);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_TRUE(tiles[0]->selected());
  EXPECT_TRUE(tiles[0]->titleLabel()->font().bold());
  // The chosen file's name reads on its tile (the accent as text was 1.5:1 on white).
  tiles[0]->titleLabel()->ensurePolished();
  // The label was polished just before, so its palette holds the colour that is really painted.
  EXPECT_GE(contrastRatio(tiles[0]->titleLabel()->palette().color(QPalette::WindowText),
                          AppTheme::current().colors().surface),
            kMinTextContrast);
  QTest::mouseClick(tiles[0], Qt::LeftButton);
  EXPECT_EQ(options->startAt(), 12) << "the selected tile keeps its start swath";
  // A selection can rebuild the list, so the tiles are fetched again before each further use.
  tiles = l->tilesOf(1);
  QTest::mouseClick(tiles[1], Qt::LeftButton);
  EXPECT_EQ(options->selectedFile(), QString("s2"));
  EXPECT_EQ(options->startAt(), 0);
  tiles = l->tilesOf(1);
  EXPECT_FALSE(tiles[0]->selected());
  EXPECT_TRUE(tiles[1]->selected());
}

TEST_F(FileListTest, TheKeyboardMovesAlongTheTilesAndSelectsAsATapDoes) {
  PrintFileList* l = list();
  report({file("s1", "one.korVane", 3), file("s2", "two.korVane", 2), file("s3", "three.korVane", 1)}, {});
  // A widget gets the keyboard focus only in an active window.
  host.screen->activateWindow();
  auto tiles = l->tilesOf(1);
  ASSERT_EQ(tiles.size(), 3u);
  tiles[0]->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY_WITH_TIMEOUT(tiles[0]->hasFocus(), 30000);
  // Each key from the focused tile, and the tile it leaves the focus on.
  const struct {
    // From tile 0 the focus goes 1, 2, 2, 0, 0, 2, 1: Down on the last tile and Up on the first
    // stay where they are.
    Qt::Key key;
    int focused;
  } moves[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Home, 0},
               {Qt::Key_Up, 0},   {Qt::Key_End, 2},  {Qt::Key_Up, 1}};
  for (const auto& move : moves) {
    QTest::keyClick(QApplication::focusWidget(), move.key);
    EXPECT_TRUE(tiles[static_cast<size_t>(move.focused)]->hasFocus()) << move.key;
  }
  // Enter and Space select as a tap does; the rebuilt list keeps the focus on the chosen file.
  const auto focusedTile = [] { return qobject_cast<PrintFileTile*>(QApplication::focusWidget()); };
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    // The moves above end on the second tile, which Return selects. Home goes to the first, so
    // that Space has another file to select.
    if (key == Qt::Key_Space) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    ASSERT_NE(focusedTile(), nullptr);
    // Kept by value, because the tile itself may be gone once its key press has rebuilt the list.
    const QString id = focusedTile()->fileId();
    QTest::keyClick(focusedTile(), key);
    EXPECT_EQ(options->selectedFile(), id) << key;
    QTRY_VERIFY_WITH_TIMEOUT(focusedTile() != nullptr && focusedTile()->fileId() == id && focusedTile()->selected(),
                             30000);
  }
}

TEST_F(FileListTest, TheFirstTileCarriesTheTutorialAnchorAndNamesArePlainText) {
  PrintFileList* l = list();
  report({}, {file("u1", "<b>bold</b> & more.final.korVane", 2), file("u2", "second", 1)});
  auto tiles = l->tilesOf(0);
  ASSERT_EQ(tiles.size(), 2u);
  // Only the first tile carries the anchor, so the tutorial has one target; the newest file stands
  // first, here u1 with time 2.
  EXPECT_EQ(tiles[0]->property("tutorialTarget").toString(), tutorialTargetName(TutorialTarget::firstFile));
  EXPECT_FALSE(tiles[1]->property("tutorialTarget").isValid());
  EXPECT_EQ(tiles[0]->titleLabel()->text(), "<b>bold</b> & more.final");
  EXPECT_EQ(tiles[0]->titleLabel()->textFormat(), Qt::PlainText);
  // A tooltip may be read as rich text, so the name is escaped there, while the label is set to
  // plain text and shows it unescaped.
  EXPECT_EQ(tiles[0]->titleLabel()->toolTip(),
            "<p style=\"white-space:pre\">&lt;b&gt;bold&lt;/b&gt; &amp; more.final.korVane</p>")
      << "the tooltip shows the whole name as text";
  EXPECT_EQ(tiles[1]->titleLabel()->text(), "second");
}

// In a right-to-left window a file's name stands at the right, beside its thumbnail, as the
// row's start is there.
TEST_F(FileListTest, InARightToLeftWindowNamesStandBesideTheirThumbnails) {
  ScopedTheme theme(Brightness::light, Qt::RightToLeft);
  host.screen->setLayoutDirection(Qt::RightToLeft);
  PrintFileList* l = list();
  report({}, {file("u1", "Rockeye", 2)});
  ASSERT_TRUE(waitForLayouts(l));
  auto tiles = l->tilesOf(0);
  ASSERT_EQ(tiles.size(), 1u);
  QLabel* title = tiles[0]->titleLabel();
  // The label must be clearly wider than the name, or text at its left and text at its right would
  // look alike to the check below.
  ASSERT_GT(title->width(), title->fontMetrics().horizontalAdvance(QStringLiteral("Rockeye")) + 40);
  TextRecorder recorder(title->width(), title->height());
  title->render(&recorder);
  ASSERT_FALSE(recorder.items().empty());
  // The rightmost point that any drawn piece of text reaches: its start plus its width in the
  // label's font.
  qreal end = 0;
  for (const TextRecorder::Item& item : recorder.items()) {
    end = std::max(end, item.x + title->fontMetrics().horizontalAdvance(item.text));
  }
  EXPECT_GT(end, title->contentsRect().right() - 4) << "the name ends at the row's right";
  EXPECT_GT(title->mapTo(tiles[0], QPoint(0, 0)).x(), 0);
}

// A Latin name in a right-to-left window reads left to right, a long one ending in its ellipsis:
// drawn as it was, the runs between its commas took the window's order, last part first, and
// the ellipsis stood at its left.
TEST_F(FileListTest, ALongNameKeepsItsOrderAndItsEllipsisInARightToLeftWindow) {
  ScopedTheme theme(Brightness::light, Qt::RightToLeft);
  host.screen->setLayoutDirection(Qt::RightToLeft);
  PrintFileList* l = list();
  const QString longName = QStringLiteral("Wall of the community hall, north side, second attempt with more contrast");
  const QString shortName = QStringLiteral("Wall, north side, second try");
  report({}, {file("u1", longName.toStdString(), 2), file("u2", shortName.toStdString(), 1)});
  ASSERT_TRUE(waitForLayouts(l));
  auto tiles = l->tilesOf(0);
  ASSERT_EQ(tiles.size(), 2u);
  for (PrintFileTile* tile : tiles) {
    QLabel* title = tile->titleLabel();
    // The long name alone is expected to be shortened.
    const bool elided = title->text() == longName;
    SCOPED_TRACE(title->text().toStdString());
    // Makes sure that the label's width really separates the two cases: too narrow for the long
    // name, wide enough for the short one.
    ASSERT_EQ(title->width() < title->fontMetrics().horizontalAdvance(title->text()), elided);
    // Painted as the window paints it: right to left.
    TextRecorder recorder(title->width(), title->height());
    {
      // The painter ends with this block, before the recorder is read.
      QPainter painter(&recorder);
      painter.setLayoutDirection(Qt::RightToLeft);
      title->render(&painter);
    }
    // The pieces as they stand from left to right on the screen, which is not necessarily the
    // order they were drawn in.
    const QString drawn = recorder.visual();
    if (elided) {
      EXPECT_TRUE(drawn.startsWith(QStringLiteral("Wall of the community hall, "))) << drawn.toStdString();
      EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    } else {
      EXPECT_EQ(drawn, shortName) << drawn.toStdString();
    }
  }
}

// A file with a white layer keeps its white ring, inside the same dark outline as the others'
// frame: the white ring alone vanished on the white surface.
TEST_F(FileListTest, AWhiteFilesThumbnailHasTheOthersFrame) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    k5::filesystem::FileInfo white = file("w1", "snail.korVane");
    white.set_iswhite(true);
    PrintFileList* l = list();
    report({}, {file("c1", "fox.korVane"), white});
    const std::vector<PrintFileTile*> tiles = l->tilesOf(0);
    ASSERT_EQ(tiles.size(), 2u);
    std::vector<QImage> frames;
    for (PrintFileTile* tile : tiles) {
      auto* thumbnail = tile->findChild<QWidget*>(QStringLiteral("fileThumbnail"));
      ASSERT_NE(thumbnail, nullptr);
      frames.push_back(thumbnail->grab().toImage());
    }
    // The middle of the top and left edges is sampled, away from the corners.
    const int middle = frames[0].width() / 2;
    // The outermost pixels, drawn with smoothing: near black on both.
    for (const QImage& frame : frames) {
      for (const auto& [x, y] : {std::pair{middle, 0}, std::pair{0, middle}}) {
        EXPECT_LT(qGray(frame.pixel(x, y)), 40) << "the outline at " << x << "," << y;
      }
    }
    // Both files have the same time, so the names decide their order; the white one is found by
    // its title and not by a fixed place.
    const bool firstIsWhite = titles(tiles).front() == "snail";
    const QImage& whiteFrame = frames[firstIsWhite ? 0 : 1];
    // One pixel further in than the outline checked above.
    EXPECT_GT(qGray(whiteFrame.pixel(middle, 1)), 220) << "the white ring stays";
    // Deleted by hand, since its parent lives until the test ends and the next round puts up a
    // list of its own.
    delete l;
  }
}

TEST_F(FileListTest, TheMenuDependsOnFirmwareWidthAndSection) {
  struct Case {
    QString firmware;
    int width;
    QStringList uploads;
  };
  // Each pair stands on either side of a limit: download begins with firmware 2.1.19, and the menu
  // with a width of 750. At 749 even a new firmware gives no entries.
  for (const Case& c : {Case{"2.1.18", 1200, {"delete"}}, Case{"2.1.19", 1200, {"delete", "download"}},
                        Case{"2.1.19", 749, {}}, Case{"2.1.19", 750, {"delete", "download"}}}) {
    // Firmware and files are in place before the list is built, so this also covers a list that
    // starts from what the printer has already reported.
    printer.set(true, c.firmware);
    report({file("s1", "usb.korVane")}, {file("u1", "up.korVane")});
    auto* l = list(c.width);
    ASSERT_EQ(l->tilesOf(0).size(), 1u);
    EXPECT_EQ(l->tilesOf(0)[0]->menuEntries(), c.uploads) << c.firmware.toStdString() << " at " << c.width;
    // Without entries there is no button either, so no empty menu can be opened.
    EXPECT_EQ(l->tilesOf(0)[0]->menuButton() != nullptr, !c.uploads.isEmpty());
    EXPECT_EQ(l->tilesOf(1)[0]->menuButton(), nullptr) << "files on the storage have no menu";
    delete l;
  }
}

TEST_F(FileListTest, DeleteAsksThenSendsTheFilesId) {
  PrintFileList* l = list();
  // The id differs from the name and holds a space and a #, so the command must carry the id and
  // carry it unchanged.
  report({}, {file("id #1", "poster.korVane")});
  PrintFileTile* tile = l->tilesOf(0).at(0);
  QTest::mouseClick(tile->menuButton(), Qt::LeftButton);
  QMenu* menu = tile->shownMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  // The entries stand in the order delete, download, as the menu test lists them.
  menu->actions().at(0)->trigger();
  auto* dialog = host.lastDialog<DeletePrintFileDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->contentText(), "Delete poster.korVane - Continue?");
  QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
  EXPECT_TRUE(printer.commands.empty()) << "cancel sends nothing";
  // Cancelling has changed nothing in the list, so the tile is still there to ask a second time.
  tile->askDelete();
  dialog = host.lastDialog<DeletePrintFileDialog>();
  ASSERT_NE(dialog, nullptr);
  report({}, {});  // the list rebuilds under the open dialog; the dialog holds its file
  QTest::mouseClick(dialog->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
  // Exactly one command after two dialogs: the one that was confirmed.
  ASSERT_EQ(printer.commands.size(), 1u);
  EXPECT_EQ(printer.commands[0].deletefile().fileid(), "id #1");
}

TEST_F(FileListTest, DownloadOpensTheAddressThroughTheOpener) {
  // The download address is built from this setting, so it comes before the menu is used.
  ASSERT_TRUE(settings.setPrinterUrl("127.0.0.1"));
  PrintFileList* l = list();
  report({}, {file("7", "a.b.korVane")});
  PrintFileTile* tile = l->tilesOf(0).at(0);
  QTest::mouseClick(tile->menuButton(), Qt::LeftButton);
  ASSERT_NE(tile->shownMenu(), nullptr);
  // Entry 1 is the download, after delete.
  tile->shownMenu()->actions().at(1)->trigger();
  ASSERT_EQ(urls->opened.size(), 1u);
  EXPECT_EQ(urls->opened[0].toString(QUrl::FullyEncoded), "http://127.0.0.1/download/a.b.korvane?id=7");
}

// Adds the whole first step's page to the list's fixture; page and list share the same settings,
// printer and selection.
class PageTest : public FileListTest {
 protected:
  FileSelectionPage* page(QSize size) {
    FileSelectionPageStores s;
    s.prepare.state = &state;
    s.prepare.settings = &settings;
    s.prepare.printer = &printer;
    s.prepare.selection = &selection;
    // The list is told the page's own width, so a page narrower than 750 also has tiles without
    // menus.
    s.list = stores(size.width());
    s.bar = {&state, &settings, &printer, &selection, &host.navigator};
    auto* p = new FileSelectionPage(s, host.screen.get());
    p->resize(size);
    host.screen->show();
    p->show();
    return p;
  }
  PrepareState state{[](QObject*, Native::Done<RwLockVintrel>) {}};
};

TEST_F(PageTest, LandscapePortraitAndOffline) {
  FileSelectionPage* wide = page({1200, 800});
  ASSERT_NE(wide->fileList(), nullptr);
  // Wide, the page is halved: the list takes x 600 to 1200 over the full height, and the panel's
  // 756 is 800 less a strip of 44.
  EXPECT_EQ(wide->fileList()->geometry(), QRect(600, 0, 600, 800)) << "the right half";
  EXPECT_EQ(wide->preparePage()->geometry(), QRect(0, 0, 600, 756));
  FileSelectionPage* tall = page({600, 1000});
  // 1000 / 2 - 44 = 456 for the list, which leaves 544 above it; the panel is 600 - 44 = 556 wide.
  EXPECT_EQ(tall->fileList()->geometry(), QRect(0, 544, 600, 456)) << "below, h / 2 - 44 high";
  EXPECT_EQ(tall->preparePage()->geometry(), QRect(0, 0, 556, 544));
  settings.setOfflineMode(true);
  FileSelectionPage* offline = page({1200, 800});
  EXPECT_EQ(offline->fileList(), nullptr) << "offline: no file list";
  // Without the list the panel has the page to itself except for the 44 at the side and at the
  // bottom: 1200 - 44 = 1156 and 800 - 44 = 756.
  EXPECT_EQ(offline->preparePage()->geometry(), QRect(0, 0, 1156, 756));
  // This page was built before the setting changed, so it has to drop its list while it is open.
  EXPECT_EQ(wide->fileList(), nullptr) << "a page turns offline with the setting";
}

// A right-to-left window mirrors the places: the list on the left, the panel on the right with
// its inset at the left, as the header and the tiles are mirrored.
TEST_F(PageTest, RightToLeftMirrorsThePanelAndTheList) {
  // Set before the pages are built, which take the direction over from their parent.
  host.screen->setLayoutDirection(Qt::RightToLeft);
  FileSelectionPage* wide = page({1200, 800});
  ASSERT_NE(wide->fileList(), nullptr);
  EXPECT_EQ(wide->fileList()->geometry(), QRect(0, 0, 600, 800)) << "the left half";
  EXPECT_EQ(wide->preparePage()->geometry(), QRect(600, 0, 600, 756));
  FileSelectionPage* tall = page({600, 1000});
  EXPECT_EQ(tall->fileList()->geometry(), QRect(0, 544, 600, 456));
  // Mirrored, x becomes width - x - own width: 600 - 0 - 556 = 44. For the wide page's panel it is
  // 1200 - 0 - 600 = 600.
  EXPECT_EQ(tall->preparePage()->geometry(), QRect(44, 0, 556, 544));
  // The panel's inset lies at the window's edge, the right one.
  const QMargins inset = wide->preparePage()->layout()->contentsMargins();
  EXPECT_EQ(inset.right(), 44);
  EXPECT_EQ(inset.left(), 0);
  host.screen->setLayoutDirection(Qt::LeftToRight);
}

// A size that grows to ten times its width ("2,820 x 2,120 mm") widens the bar: the name field
// and the size text stand side by side, never one over the other.
TEST_F(PageTest, TheInfoBarGrowsWithItsSizeText) {
  FileSelectionPage* narrow = page({640, 900});
  // The bar is first laid out with the short size text; the long one then arrives in a bar that
  // already has its width.
  state.setNaturalWidth(282);
  state.setNaturalHeight(212);
  QCoreApplication::processEvents();
  state.setCustomWidth(2820);
  state.setCustomHeight(2120);
  // A longer text asks for a new layout through posted events, and handling one may post another,
  // so the queue is run several times.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  PreviewInfoBar* bar = narrow->infoBar();
  auto* field = bar->findChild<QWidget*>(QStringLiteral("imageNameField"));
  auto* size = bar->findChild<QLabel*>(QStringLiteral("imageSizeText"));
  ASSERT_NE(field, nullptr);
  ASSERT_NE(size, nullptr);
  ASSERT_TRUE(size->text().startsWith(QStringLiteral("2,820"))) << size->text().toStdString();
  // Both places are taken in the bar's coordinates: the field's right edge must not pass the
  // text's left edge.
  EXPECT_LE(field->mapTo(bar, QPoint(field->width(), 0)).x(), size->mapTo(bar, QPoint(0, 0)).x());
  // The text has its full width, so the bar has not made room by cutting it, and the last check
  // keeps the bar inside the page.
  EXPECT_GE(size->width(), size->sizeHint().width());
  EXPECT_LE(bar->geometry().right(), narrow->width() - 1);
}

}  // namespace
}  // namespace kv::test
