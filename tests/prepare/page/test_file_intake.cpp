// Files dropped on the side bar's preview area or opened with its open button: the route by the
// path's ending, dropped image data written to its own folder, the log lines, and the busy flag.
#include "prepare_fixtures.h"

#include "foundation/widgets/message_bar.h"
#include "prepare/page/file_intake.h"
#include "prepare/page/file_picker.h"
#include "prepare/page/prepare_page.h"
#include "prepare/info/print_file_info.h"
#include "support/recording_printer_model.h"

#include <QBuffer>
#include <QDirIterator>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QtEndian>

namespace kv::test {
namespace {

// An uncompressed 8-bit RGB TIFF at 72 dpi, as small as the format allows.
QByteArray makeTiff(int w, int h) {
  QByteArray out;
  // Both writers put the low byte first, as the "II" mark at the start of the file announces: 300
  // (0x012C) becomes 2C 01.
  auto u16 = [&out](quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto u32 = [&out](quint32 v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
  };
  const quint16 entries = 13;
  // The offsets are fixed before anything is written, so the writes below must keep exactly this
  // order and these sizes. The header takes 8 bytes, the directory 2 + 13 * 12 + 4 = 162, which
  // puts bits at 170, xres at 176, yres at 184 and the pixels at 192.
  const quint32 ifd = 8;
  const quint32 bits = ifd + 2 + entries * 12 + 4;
  const quint32 xres = bits + 6;
  const quint32 yres = xres + 8;
  const quint32 data = yres + 8;
  out.append("II*", 3).append('\0');
  u32(ifd);
  u16(entries);
  // Writes one 12-byte directory entry. A single 16-bit value sits in the first half of the 4-byte
  // value field and is padded with zeros; anything else is a 32-bit value or the offset where the
  // values lie.
  auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
    u16(tag);
    u16(type);
    u32(count);
    if (type == 3 && count == 1) {
      u16(quint16(value));
      u16(0);
    } else {
      u32(value);
    }
  };
  // TIFF wants the entries in ascending tag order, and their number must equal the count in
  // entries, or the offsets above no longer fit.
  entry(256, 3, 1, w);
  entry(257, 3, 1, h);
  entry(258, 3, 3, bits);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, 1, data);
  entry(277, 3, 1, 3);
  entry(278, 3, 1, h);
  // The whole image is one strip of h rows: 12 x 8 pixels give 12 * 8 * 3 = 288 bytes.
  entry(279, 4, 1, quint32(w * h * 3));
  entry(282, 5, 1, xres);
  entry(283, 5, 1, yres);
  entry(284, 3, 1, 1);
  entry(296, 3, 1, 2);
  // A next-directory offset of zero ends the chain: the file holds one image.
  u32(0);
  // The three sample depths do not fit in an entry's value field, so they stand here, at the
  // offset bits.
  u16(8);
  u16(8);
  u16(8);
  // Two fractions of 72 / 1, the first at xres and the second at yres.
  for (int i = 0; i < 2; ++i) {
    u32(72);
    u32(1);
  }
  // Three bytes per pixel; the values may wrap around a byte, since the tests need readable pixels
  // and no particular colours.
  for (int i = 0; i < w * h; ++i) out.append(char(i * 7)).append(char(90)).append(char(200 - i));
  return out;
}

// Encodes a plain one-colour image in memory. A format that Qt cannot write fails the test here
// and not later as an engine error.
QByteArray encoded(const char* format, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(30, 160, 90));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return buffer.data();
}

// Notes the paths it is handed and opens nothing, so an update file in these tests may hold any
// text.
class RecordingUpdates : public UpdateFileReader {
 public:
  void readUpdate(const QString& path) override { paths << path; }
  QStringList paths;
};

// Both changes set the id before they emit, so a listener that asks for selectedFileId() already
// reads the new value.
class Selection : public PrintFileSelection {
 public:
  std::optional<QString> selectedFileId() const override { return id; }
  void clearSelection() override {
    ++clears;
    id.reset();
    emit selectionChanged();
  }
  void selectFile(const QString& file) override {
    id = file;
    emit selectionChanged();
  }
  std::optional<QString> id;
  int clears = 0;
};

// Answers inside the call and without a window, so once a click on the open button returns, the
// chosen path has already been routed. An empty answer stands for a cancelled dialog.
class ScriptedPicker : public FilePicker {
 public:
  void saveFile(QWidget*, const QString&, const QString&, Picked picked) override { picked(std::nullopt); }
  void openFile(QWidget*, const QStringList& extensions, Picked picked) override {
    offered << extensions;
    picked(answer);
  }
  std::optional<QString> answer;
  // One entry for each openFile() call, so its size also tells how often the picker was opened.
  QList<QStringList> offered;
};

class FileIntake : public ::testing::Test {
 protected:
  // The engine is made once for the suite while the other members are new for each test, so an
  // image loaded by one test can still be in the engine when the next begins.
  static void SetUpTestSuite() { engine = new RwLockVintrel(newEngine()); }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
  }

  FileIntake() {
    // Without a handle in the state a drop is ignored altogether, as
    // WithoutAnEngineHandleADropChangesNothing shows.
    state.setVintrel(*engine);
    // A printer file is chosen from the start, so that a test can see a drop or an opening clear
    // it.
    selection.id = QString("on the printer");
    // Just the path is set; the folder is not created here, and droppedFiles() is empty as long as
    // it does not exist.
    drops = dir.path() + "/tmp";
  }

  PreparePageStores stores() {
    PreparePageStores s;
    s.state = &state;
    s.settings = &settings;
    s.printer = &printer;
    s.selection = &selection;
    s.picker = &picker;
    s.intake.updates = &updates;
    s.intake.navigator = &host.navigator;
    s.intake.temporaryDirectory = [this] { return drops; };
    // A standing clock makes the written file's name predictable and puts all drops of a test in
    // the same millisecond.
    s.intake.nowMs = [] { return qint64(1700000000123); };
    return s;
  }

  // The page is built on first use, so tests that call onPerformDrop() directly run without one.
  // It is shown because the tests aim drags and clicks at its real geometry.
  SideBar* sideBar() {
    if (!page) {
      page = new PreparePage(stores(), host.screen.get());
      page->resize(1100, 700);
      host.screen->show();
      page->show();
    }
    return page->sideBar();
  }

  // A real drag over the preview area and its drop; true when the area took the drop.
  bool drop(QMimeData* mime, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
    QWidget* area = sideBar()->previewArea();
    const QPointF at(area->width() / 2.0, area->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), actions, mime, Qt::LeftButton, Qt::NoModifier);
    // The events go straight to the widget, without a drag by the platform. The drop is sent even
    // after a refused enter, so a refusal test also checks that the drop itself does nothing.
    QApplication::sendEvent(area, &enter);
    const bool offered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    QDropEvent dropEvent(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &dropEvent);
    return offered && dropEvent.isAccepted();
  }

  // Keeps the lines of one logger with the level in front, so a test can compare the whole
  // sequence without being disturbed by what the engine or the loader logs.
  QStringList dropLines() const {
    QStringList lines;
    for (const auto& r : log.records) {
      if (r.loggerName == "onPerformDrop") lines << QString::fromLatin1(r.level.name) + ": " + r.message;
    }
    return lines;
  }

  // Paths are relative to the drop folder, such as "dropped.../1700000000123.png", and sorted
  // because a directory iterator promises no order.
  QStringList droppedFiles() const {
    QStringList files;
    QDirIterator it(drops, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(drops).relativeFilePath(it.next());
    files.sort();
    return files;
  }

  // Busy going off is not enough: the load must also have brought a preview or an error dialog. A
  // preview left from an earlier load counts too, so tests that need the new one clear the old one
  // first.
  bool waitForLoad() {
    return QTest::qWaitFor([&] { return !state.busy() && (state.preview() || !host.dialogs().isEmpty()); },
                           kEngineWait);
  }

  static RwLockVintrel* engine;
  QTemporaryDir dir{testTemp() + "/intake-XXXXXX"};
  QString drops;
  DialogHost host;
  LogCapture log;
  AppSettings settings;
  PrepareState state{[](QObject*, Native::Done<RwLockVintrel>) {}};
  RecordingPrinterModel printer;
  Selection selection;
  ScriptedPicker picker;
  RecordingUpdates updates;
  // Belongs to the host's screen as its Qt parent, so the fixture does not delete it.
  PreparePage* page = nullptr;
};

RwLockVintrel* FileIntake::engine = nullptr;

// The caller owns the result. fromLocalFile() makes the URL, in which a space in the path is
// encoded.
QMimeData* urlMime(const QString& path) {
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(path)});
  return mime;
}

TEST_F(FileIntake, FileUrlsGoByTheirExactEnding) {
  const QString image = writePng(dir.path(), "wall image.png", 40, 20);
  const QString update = dir.path() + "/firmware.kvupdate";
  writeFile(update, "not read here");
  const QString shouted = dir.path() + "/loud.KORVANE";
  writeFile(shouted, "a print file's ending in capitals is an image to the engine");

  // .kvupdate: to the update reader, busy off at once.
  std::unique_ptr<QMimeData> mime(urlMime(update));
  EXPECT_TRUE(drop(mime.get()));
  // No waiting is needed: the path reaches the reader while the drop event is still being handled.
  EXPECT_EQ(updates.paths, QStringList{update});
  EXPECT_FALSE(state.busy());
  EXPECT_FALSE(selection.id) << "a drop clears the printer file";
  EXPECT_EQ(dropLines(), (QStringList{"FINEST: Dropped Item: DropItem(text/uri-list)", "FINEST: Format: text/uri-list",
                                      "FINEST: Uri: " + QUrl::fromLocalFile(update).toString(),
                                      "FINEST: Path: " + update, "FINEST: Got a kvupdate file"}));

  // A percent-encoded name is decoded before it is loaded as an image.
  log.clear();
  mime.reset(urlMime(image));
  // Guards the test itself: without an encoded space in the URL, the decoding would not be
  // exercised.
  EXPECT_TRUE(QUrl::fromLocalFile(image).toEncoded().contains("%20"));
  EXPECT_TRUE(drop(mime.get()));
  ASSERT_TRUE(waitForLoad());
  EXPECT_EQ(state.imageName(), QString("wall image.png"));
  EXPECT_TRUE(host.dialogs().isEmpty());
  EXPECT_TRUE(dropLines().contains("FINEST: Path: " + image));

  // .KORVANE is no print file: the engine refuses it as an image.
  state.setPreview(std::nullopt);
  // With the preview cleared and no dialog open so far, waitForLoad() can end only through what
  // this load brings.
  mime.reset(urlMime(shouted));
  EXPECT_TRUE(drop(mime.get()));
  ASSERT_TRUE(waitForLoad());
  ASSERT_FALSE(host.dialogs().isEmpty());
  EXPECT_EQ(host.lastDialog()->findChild<QLabel*>("title")->text(), "Error loading image");
  EXPECT_TRUE(updates.paths.size() == 1);
  EXPECT_FALSE(state.busy());
}

TEST_F(FileIntake, APrintFileOpensItsInfo) {
  const QString file = makePrintFile(dir.path(), "poster.korvane");
  std::unique_ptr<QMimeData> mime(urlMime(file));
  EXPECT_TRUE(drop(mime.get()));
  // Busy is already off when the drop returns, although the file's info dialog comes later and has
  // to be waited for.
  EXPECT_FALSE(state.busy());
  EXPECT_TRUE(dropLines().contains("FINEST: Got a korvane file"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.lastDialog<PrintFileInfoDialog>() != nullptr; }, kEngineWait));
}

TEST_F(FileIntake, ImageDataIsWrittenToAFolderOfItsOwnAndLoaded) {
  struct Case {
    const char* format;
    QByteArray bytes;
    const char* got;
    // The ending comes from the format's name, so JPEG data is written as .jpeg and not as .jpg.
    const char* extension;
  };
  const std::vector<Case> cases{
      {"image/png", encoded("PNG", 12, 8), "Got Png", "png"},
      {"image/jpeg", encoded("JPEG", 12, 8), "Got Jpeg", "jpeg"},
      {"image/tiff", makeTiff(12, 8), "Got Tiff", "tiff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    log.clear();
    state.setPreview(std::nullopt);
    // Emptied for each format, so that the single file found afterwards is the one this drop
    // wrote.
    QDir(drops).removeRecursively();
    auto mime = std::make_unique<QMimeData>();
    mime->setData(c.format, c.bytes);
    EXPECT_TRUE(drop(mime.get()));
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(host.dialogs().isEmpty())
        << "the engine reads the written file: "
        << (host.lastDialog() ? host.lastDialog()->findChild<QLabel*>("content")->text().toStdString() : "");
    EXPECT_TRUE(state.preview());
    const QStringList files = droppedFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith("dropped")) << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith(QString("/1700000000123.") + c.extension)) << files[0].toStdString();
    // The whole sequence is compared, so a missing, additional or reordered line fails. The size
    // is that of the bytes put in, which shows that they were read completely.
    EXPECT_EQ(
        dropLines(),
        (QStringList{QString("FINEST: Dropped Item: DropItem(") + c.format + ")",
                     QString("FINEST: Format: ") + c.format, QString("FINEST: ") + c.got, "FINEST: Reading file",
                     "FINEST: Read file. Size: " + QString::number(c.bytes.size()) + " bytes", "FINEST: Wrote file"}));
  }
}

TEST_F(FileIntake, TwoDropsInOneMillisecondGiveTwoFiles) {
  // The clock stands still, so both drops ask for the same file name; the images, 10 and 11 pixels
  // wide, must not overwrite each other.
  for (int i = 0; i < 2; ++i) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData("image/png", encoded("PNG", 10 + i, 10));
    EXPECT_TRUE(drop(mime.get()));
    ASSERT_TRUE(waitForLoad());
  }
  const QStringList files = droppedFiles();
  ASSERT_EQ(files.size(), 2);
  EXPECT_NE(files[0], files[1]);
  // The names are equal, so it is the folder made for each drop that keeps the files apart.
  EXPECT_EQ(QFileInfo(files[0]).fileName(), QFileInfo(files[1]).fileName());
}

TEST_F(FileIntake, TheFirstListedOfTheFourFormatsDecides) {
  const QString image = writePng(dir.path(), "listed.png", 20, 20);
  // URL first: the file is loaded by its path; PNG first: the data is written and loaded.
  for (const bool urlFirst : {true, false}) {
    SCOPED_TRACE(urlFirst);
    log.clear();
    state.setPreview(std::nullopt);
    QDir(drops).removeRecursively();
    auto mime = std::make_unique<QMimeData>();
    // QMimeData lists its formats in the order they were set, so swapping the two calls swaps
    // which one is found first.
    if (urlFirst) {
      mime->setUrls({QUrl::fromLocalFile(image)});
      mime->setData("image/png", encoded("PNG", 8, 8));
    } else {
      mime->setData("image/png", encoded("PNG", 8, 8));
      mime->setUrls({QUrl::fromLocalFile(image)});
    }
    // An unknown format after the two usable ones must not change the choice.
    mime->setData("application/x-other", "ignored");
    EXPECT_TRUE(drop(mime.get()));
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(droppedFiles().size(), urlFirst ? 0 : 1);
    EXPECT_EQ(dropLines().contains("FINEST: Got Png"), !urlFirst);
    EXPECT_EQ(dropLines().contains("FINEST: Path: " + image), urlFirst);
  }
}

TEST_F(FileIntake, DropsThatCarryNothingUsableEndWithoutBusy) {
  struct Case {
    const char* name;
    // The items are built by hand because a real drag can hardly produce these cases: no item at
    // all, an item without a reader, or a reader that delivers nothing.
    std::vector<DropItem> items;
    QStringList lines;
  };
  DropItem unknown;
  unknown.formats = {"application/x-other"};
  unknown.readData = [](const QString&) { return std::optional<QByteArray>("x"); };
  DropItem remote;
  remote.formats = {"text/uri-list"};
  remote.readUrl = [] { return std::optional<QUrl>(QUrl("https://example.invalid/a.png")); };
  DropItem noUrl;
  noUrl.formats = {"text/uri-list"};
  noUrl.readUrl = [] { return std::optional<QUrl>(); };
  // Neither readData nor readUrl is set; this is noticed before the format is looked at, so its
  // expected lines have no "Format" line.
  DropItem noReader;
  noReader.formats = {"image/png"};
  DropItem undeliverable;
  undeliverable.formats = {"image/png"};
  undeliverable.readData = [](const QString&) { return std::optional<QByteArray>(); };
  DropItem oversized;
  oversized.formats = {"image/png"};
  // Twice the limit of 1024 bytes set below. The data is read and its size logged, then it is
  // refused before a file is written.
  oversized.readData = [](const QString&) { return std::optional<QByteArray>(QByteArray(2048, 'p')); };
  const std::vector<Case> cases{
      {"no item", {}, {"FINEST: No item"}},
      {"unknown format",
       {unknown},
       {"FINEST: Dropped Item: DropItem(application/x-other)", "FINEST: Format: application/x-other",
        "FINEST: Unknown format null"}},
      {"remote url",
       {remote},
       {"FINEST: Dropped Item: DropItem(text/uri-list)", "FINEST: Format: text/uri-list",
        "FINEST: Uri: https://example.invalid/a.png",
        "WARNING: Error getting file: not a local file: https://example.invalid/a.png"}},
      {"no url",
       {noUrl},
       {"FINEST: Dropped Item: DropItem(text/uri-list)", "FINEST: Format: text/uri-list", "FINEST: Uri: null",
        "FINEST: No uri"}},
      {"no reader", {noReader}, {"FINEST: Dropped Item: DropItem(image/png)", "FINEST: No reader"}},
      {"undeliverable",
       {undeliverable},
       {"FINEST: Dropped Item: DropItem(image/png)", "FINEST: Format: image/png", "FINEST: Got Png",
        "WARNING: Error getting file: the data of image/png is not available"}},
      {"oversized",
       {oversized},
       {"FINEST: Dropped Item: DropItem(image/png)", "FINEST: Format: image/png", "FINEST: Got Png",
        "FINEST: Reading file", "FINEST: Read file. Size: 2048 bytes",
        "WARNING: Error reading file: the dropped data is larger than 1024 bytes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    selection.id = QString("picked");
    // The intake part of the page's stores comes without state and selection, so a direct call has
    // to fill them in.
    FileIntakeStores s = stores().intake;
    s.state = &state;
    s.selection = &selection;
    s.maxDropBytes = 1024;
    onPerformDrop(c.items, s);
    EXPECT_FALSE(state.busy());
    // The printer file is cleared even when the drop turns out to be useless.
    EXPECT_FALSE(selection.id);
    EXPECT_EQ(dropLines(), c.lines);
    EXPECT_TRUE(droppedFiles().isEmpty());
    EXPECT_TRUE(host.dialogs().isEmpty());
  }
}

TEST_F(FileIntake, WithoutAnEngineHandleADropChangesNothing) {
  state.setVintrel(std::nullopt);
  auto mime = std::make_unique<QMimeData>();
  mime->setData("image/png", encoded("PNG", 8, 8));
  FileIntakeStores s = stores().intake;
  s.state = &state;
  s.selection = &selection;
  onPerformDrop(dropItemsOf(*mime), s);
  // Unlike the unusable drops above, this one ends before the selection is cleared.
  EXPECT_TRUE(selection.id);
  EXPECT_FALSE(state.busy());
  EXPECT_TRUE(droppedFiles().isEmpty());
}

TEST_F(FileIntake, TheAreaOffersCopyOnlyWhenTheDragAllowsIt) {
  auto mime = std::make_unique<QMimeData>();
  mime->setData("image/png", encoded("PNG", 8, 8));
  // The drag allows a move and no copy, so the area refuses it although it could read the PNG
  // data.
  EXPECT_FALSE(drop(mime.get(), Qt::MoveAction));
  EXPECT_FALSE(state.busy());
  EXPECT_TRUE(droppedFiles().isEmpty());
  auto other = std::make_unique<QMimeData>();
  other->setText("just text");
  EXPECT_FALSE(drop(other.get()));
  // While a load runs, a drop is still taken.
  state.setBusy(true);
  // Busy holds back a tap on the area, but not a drop; the load this drop starts then turns the
  // flag off.
  EXPECT_TRUE(drop(mime.get()));
  ASSERT_TRUE(waitForLoad());
  EXPECT_EQ(droppedFiles().size(), 1);
}

TEST_F(FileIntake, OpeningSaysWhatWasChosenAndRoutesIt) {
  SideBar* bar = sideBar();
  picker.answer.reset();
  QTest::mouseClick(bar->openButton(), Qt::LeftButton);
  ASSERT_EQ(picker.offered.size(), 1);
  EXPECT_TRUE(picker.offered[0].isEmpty()) << "any type";
  // The printer file is cleared although the dialog was cancelled.
  EXPECT_FALSE(selection.id);
  EXPECT_EQ(MessageBar::of(host.screen.get())->message(), "No file selected");
  EXPECT_EQ(MessageBar::of(host.screen.get())->durationMs(), 4000);
  EXPECT_FALSE(state.busy());

  const QString update = dir.path() + "/new.kvupdate";
  writeFile(update, "x");
  picker.answer = update;
  QTest::mouseClick(bar->openButton(), Qt::LeftButton);
  EXPECT_EQ(updates.paths, QStringList{update});
  EXPECT_EQ(MessageBar::of(host.screen.get())->message(), update);
  EXPECT_FALSE(state.busy());

  const QString image = writePng(dir.path(), "opened.png", 16, 16);
  picker.answer = image;
  QTest::mouseClick(bar->openButton(), Qt::LeftButton);
  // The picker has answered and the load has started within the click, while the engine's reply is
  // still to come.
  EXPECT_TRUE(state.busy());
  ASSERT_TRUE(waitForLoad());
  EXPECT_EQ(state.imageName(), QString("opened.png"));
}

TEST_F(FileIntake, ATapOnTheAreaOpensUnlessBusy) {
  SideBar* bar = sideBar();
  state.setBusy(true);
  QTest::mouseClick(bar->previewArea(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(picker.offered.isEmpty());
  // The same click at the same point now opens the picker, so it was busy, and not a missed
  // target, that kept it closed before.
  state.setBusy(false);
  QTest::mouseClick(bar->previewArea(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(picker.offered.size(), 1);
}

TEST(FileRoutes, ByExactCaseSensitiveEnding) {
  EXPECT_EQ(routeOf("/a/b.korvane"), FileRoute::printFile);
  EXPECT_EQ(routeOf("/a/b.kvupdate"), FileRoute::updateFile);
  EXPECT_EQ(routeOf("/a/b.KORVANE"), FileRoute::image);
  EXPECT_EQ(routeOf("/a/b.korVane"), FileRoute::image);
  // One letter short, and in the next line the dot is missing: both fall through to the image
  // route. The bare ending ".korvane" is enough for a print file, with no name before it.
  EXPECT_EQ(routeOf(".korvan"), FileRoute::image);
  EXPECT_EQ(routeOf("korvane"), FileRoute::image);
  EXPECT_EQ(routeOf(".korvane"), FileRoute::printFile);
}

}  // namespace
}  // namespace kv::test
