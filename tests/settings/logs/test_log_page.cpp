// The logs page: the records newest first, its app bar by width and service mode, the printer's
// log stream switch, and the download of the printer's log archive from the fake printer.
#include "settings/logs/log_fixture.h"
#include "support/text_recorder.h"

#include "foundation/folder_chooser.h"
#include "foundation/fonts.h"
#include "foundation/theme.h"
#include "foundation/log_store.h"
#include "foundation/widgets/busy_spinner.h"
#include "foundation/widgets/toggle_switch.h"
#include "printer/simulation/core/scheduler.h"
#include "printer/simulation/printer_mock.h"
#include "settings/logs/log_page.h"
#include "settings/pages/settings_app_bar.h"
#include "foundation/route_stack.h"
#include "settings/logs/url_fetch.h"
#include "settings/cloud/artifact_service.h"
#include "settings/updates/app_update_wrapper.h"

#include "support/printer_test_support.h"
#include "support/widget_test_support.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainterPath>
#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <map>

namespace kv::test {
namespace {

// Checks the logs page from its records to its pixels. A record goes through the log store into
// the page's model, newest first, and its row is read by role or by letting the list's delegate
// paint into a TextRecorder or an image. Other tests change width, service mode or printer and
// look at the controls in the app bar; these conditions are set before makePage, which shows the
// page and runs the event loop. The last test leaves the page and drives SettingsAppBar with a
// recording route stack.
TEST(LogPage, NewRecordsComeOnTop) {
  LogWorld world;
  // Added before the page exists, so the count of three also shows that the page takes over
  // records already in the store.
  world.add(record(LogLevel::INFO, "first"));
  world.makePage();
  world.add(record(LogLevel::WARNING, "second"));
  // The 42 microseconds follow the fixture's fixed 17 milliseconds and are padded to three digits:
  // .017042. The other records have 0 there and end in .017.
  world.add(record(LogLevel::SEVERE, "third", 42));
  ASSERT_EQ(world.page->model()->rowCount(), 3);
  EXPECT_TRUE(world.row(0).endsWith(": third"));
  EXPECT_EQ(world.row(0), "unit(SEVERE): 2025-03-07 09:05:02.017042: third");
  EXPECT_TRUE(world.row(2).endsWith(": first"));
  EXPECT_EQ(world.page->model()->index(0).data(LogRecordModel::timeRole).toString(), "2025-03-07 09:05:02.017042");
  EXPECT_EQ(world.page->model()->index(1).data(LogRecordModel::timeRole).toString(), "2025-03-07 09:05:02.017");
}

// Each record is a row of its own, also when it repeats one before it; under its line, the time.
TEST(LogPage, EveryRecordIsARowWithItsLineAndItsTimeBelow) {
  LogWorld world;
  const QString progress = QStringLiteral("Got update progress: type: 1 progress: 150");
  world.add(record(LogLevel::INFO, progress));
  world.makePage();
  // Same level, text and time but for the 14 microseconds, which tell the two rows apart in the
  // checks below.
  world.add(record(LogLevel::INFO, progress, 14));
  ASSERT_EQ(world.page->model()->rowCount(), 2);
  EXPECT_EQ(world.row(0), "unit(INFO): 2025-03-07 09:05:02.017014: " + progress);
  EXPECT_EQ(world.row(1), "unit(INFO): 2025-03-07 09:05:02.017: " + progress);

  auto* list = world.page->findChild<QListView*>();
  ASSERT_NE(list, nullptr);
  const QModelIndex newest = world.page->model()->index(0);
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  option.rect = QRect(QPoint(0, 0), list->itemDelegate()->sizeHint(option, newest));
  // The height comes from the size hint above; only then is the row widened, so that the line fits
  // on one baseline.
  option.rect.setWidth(1600);
  kv::test::TextRecorder device;
  {
    // The inner scope ends the painter before the recorded items are read.
    QPainter painter(&device);
    list->itemDelegate()->paint(&painter, option, newest);
  }
  // The runs of text on one baseline make one line; the icon is drawn as a picture.
  std::map<qreal, QString> lines;
  // The map sorts by baseline, so its first entry is the upper line; runs sharing a baseline are
  // joined in the order they were drawn.
  for (const auto& item : device.items()) lines[item.y] += item.text;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines.begin()->second, world.row(0));
  EXPECT_EQ(std::next(lines.begin())->second, "2025-03-07 09:05:02.017014");
  EXPECT_LE(std::next(lines.begin())->first, option.rect.bottom());
}

// A long row wraps instead of ending in "…": the message can be read whole, line under line,
// and the time stands under its last line.
TEST(LogPage, ALongLineWrapsWhole) {
  LogWorld world;
  const QString message = QStringLiteral(
      "Got error event: token PrintError_ContainerError_SignatureError in /Users/anna/Documents/"
      "wall-of-the-community-hall-north-side-second-attempt.korvane while the printer was idle");
  world.add(record(LogLevel::WARNING, message));
  world.makePage();
  auto* list = world.page->findChild<QListView*>();
  ASSERT_NE(list, nullptr);
  const QModelIndex row = world.page->model()->index(0);
  // From narrow to wide. The text has to be complete at each width; only the narrow one must also
  // wrap.
  for (const int width : {420, 900, 1600}) {
    SCOPED_TRACE(width);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = QRect(QPoint(0, 0), QSize(width, 10));
    // The width has to be in the option before the hint is asked for, because wrapping makes the
    // height depend on it. The 10 set above is only a placeholder.
    option.rect.setHeight(list->itemDelegate()->sizeHint(option, row).height());
    // Larger than the row by 100 each way, so a line drawn below the row still falls inside the
    // device and is left for the last check to catch.
    kv::test::TextRecorder device(width + 100, option.rect.height() + 100);
    {
      QPainter painter(&device);
      list->itemDelegate()->paint(&painter, option, row);
    }
    std::map<qreal, QString> lines;
    for (const auto& item : device.items()) lines[item.y] += item.text;
    // At least one line of the record and the time; it also guards the last() and std::prev below.
    ASSERT_GE(lines.size(), 2u);
    QStringList pieces;
    for (const auto& [y, text] : lines) pieces << text;
    EXPECT_EQ(pieces.last(), "2025-03-07 09:05:02.017");
    // With the time removed, only pieces of the record's own line are left to join.
    pieces.removeLast();
    // Broken at blanks, or inside the path where no blank fits.
    QString drawn = pieces.join(QString());
    EXPECT_FALSE(drawn.contains(QChar(0x2026))) << drawn.toStdString();
    // Blanks are dropped on both sides, since a blank at a break need not be drawn. The comparison
    // then holds wherever the line was broken, and still finds a lost or doubled character.
    EXPECT_EQ(drawn.remove(QLatin1Char(' ')), world.row(0).remove(QLatin1Char(' ')));
    if (width < 900) {
      EXPECT_GE(pieces.size(), 3);
    }
    EXPECT_LE(std::prev(lines.end())->first, option.rect.bottom());
  }
}

// The list reached with Tab rings its current row: the rows draw themselves, the style's focus
// frame never showed.
TEST(LogPage, TheListReachedWithTabRingsItsCurrentRowInBothThemes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    // Declared before the world, so the page is built under this theme and destroyed before the
    // theme object is.
    ScopedTheme theme(brightness);
    LogWorld world;
    world.add(record(LogLevel::INFO, "first"));
    world.add(record(LogLevel::WARNING, "second"));
    world.makePage();
    auto* list = world.page->findChild<QListView*>(QStringLiteral("logRecords"));
    ASSERT_NE(list, nullptr);
    world.host.activateWindow();
    // A widget has keyboard focus only in the active window; without this wait the checks on the
    // list's focus could fail for no fault of the page.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&world.host));
    world.page->findChild<QWidget*>(QStringLiteral("printerLogsSwitch"))->setFocus(Qt::TabFocusReason);
    // Tabs on until the list has the focus. The limit of ten ends the search if the list cannot be
    // reached, and the assertion below reports it.
    for (int i = 0; i < 10 && !list->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list->hasFocus() && list->currentIndex().isValid(); }, kConditionDeadlineMs));
    const QRect row = list->visualRect(list->currentIndex());
    // Grabbed from the viewport, because visualRect gives viewport coordinates and the pixel below
    // is looked up with them.
    const QImage shown = list->viewport()->grab().toImage();
    // One pixel in from the left edge at half height, where the side of the ring passes clear of
    // its corners.
    const QColor edge = shown.pixelColor(row.left() + 1, row.center().y());
    const QColor surface = AppTheme::current().colors().surface;
    EXPECT_GE(contrastRatio(edge, surface), kMinIconContrast) << edge.name().toStdString();
  }
}

// The rows of `image` holding ink in the columns [left, right], from the first such row to the
// last of its run.
std::pair<int, int> inkRows(const QImage& image, int left, int right) {
  // Both stay at -1 if the columns hold no ink, so the result is then {-1, -1}.
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    bool ink = false;
    // A grey value under 200 counts as ink, which leaves out the faintest antialiased edges. The
    // left bound is clamped to 0, while the right one must lie inside the image.
    for (int x = std::max(0, left); x <= right; ++x) ink = ink || qGray(image.pixel(x, y)) < 200;
    if (ink) {
      if (top < 0) top = y;
      bottom = y;
    } else if (top >= 0) {
      // The first empty row after ink ends the search: with ink in rows 4 to 9 and 20 to 25 the
      // result is {4, 9}, so the time below the line is not measured.
      break;
    }
  }
  return {top, bottom};
}

// The line is drawn at the body size with its descenders whole ("settings" lost the foot of its
// g): the last letter's ink is as tall as a g of that font drawn on its own.
TEST(LogPage, TheLinesDescendersAreDrawnWhole) {
  loadApplicationFonts();  // as the application draws: its fonts beside the monospace one
  LogWorld world;
  world.add(record(LogLevel::INFO, QStringLiteral("gggg")));
  world.makePage();
  auto* list = world.page->findChild<QListView*>();
  ASSERT_NE(list, nullptr);
  const QModelIndex row = world.page->model()->index(0);
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  option.rect = QRect(QPoint(0, 0), list->itemDelegate()->sizeHint(option, row));
  option.rect.setWidth(1600);
  QImage image(option.rect.size(), QImage::Format_RGB32);
  // A new QImage has undefined pixels; without the white fill they could count as ink.
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    list->itemDelegate()->paint(&painter, option, row);
  }
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // QFontInfo gives the size really in use. QFont::pixelSize() would be -1 for a font whose size
  // was set in points.
  mono.setPixelSize(QFontInfo(AppTheme::current().font(TextRole::bodyMedium)).pixelSize());
  const QFontMetrics metrics(mono);
  // Eight pixels more than the letter needs, four of them before it and above it, so that the
  // reference g is not cut itself.
  QImage alone(metrics.horizontalAdvance(QLatin1Char('g')) + 8, metrics.height() + 8, QImage::Format_RGB32);
  alone.fill(Qt::white);
  {
    QPainter painter(&alone);
    painter.setFont(mono);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(4, 4 + metrics.ascent()), QStringLiteral("g"));
  }
  const auto [aloneTop, aloneBottom] = inkRows(alone, 0, alone.width() - 1);
  // The rightmost inked column in the line's half belongs to the last g.
  int right = -1;
  // Scans from the right but only through the upper half, since the time is drawn in the lower
  // one. Both loops stop as soon as a column is found.
  for (int x = image.width() - 1; x >= 0 && right < 0; --x) {
    for (int y = 0; y < image.height() / 2 && right < 0; ++y) {
      if (qGray(image.pixel(x, y)) < 200) right = x;
    }
  }
  ASSERT_GE(right, 0);
  // Nearly one letter's advance back from the last inked column, two pixels short to keep clear of
  // the g before it. With an advance of 8 and right = 300 these are columns 294 to 300.
  const auto [top, bottom] = inkRows(image, right - metrics.horizontalAdvance(QLatin1Char('g')) + 2, right);
  // Compares heights, not positions, because the two letters stand at different places in their
  // images. A cut foot makes the first one smaller.
  EXPECT_EQ(bottom - top, aloneBottom - aloneTop);
}

// In a right-to-left window the time stands under the line at the same side, the right, and both
// read left to right as they are, the date first.
TEST(LogPage, InARightToLeftWindowTheTimeIsUnderTheLineAndReadsInOrder) {
  LogWorld world;
  world.add(record(LogLevel::INFO, QStringLiteral("Got update progress")));
  world.makePage();
  auto* list = world.page->findChild<QListView*>();
  ASSERT_NE(list, nullptr);
  const QModelIndex newest = world.page->model()->index(0);
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  // The delegate is called directly here, so the direction has to be set by hand, in the option
  // and again on the painter.
  option.direction = Qt::RightToLeft;
  option.rect = QRect(QPoint(0, 0), list->itemDelegate()->sizeHint(option, newest));
  option.rect.setWidth(1600);
  kv::test::TextRecorder device;
  {
    QPainter painter(&device);
    painter.setLayoutDirection(Qt::RightToLeft);
    list->itemDelegate()->paint(&painter, option, newest);
  }
  // Keeps whole items instead of joined text, because the x positions are checked too.
  std::map<qreal, std::vector<kv::test::TextRecorder::Item>> lines;
  for (const auto& item : device.items()) lines[item.y].push_back(item);
  ASSERT_EQ(lines.size(), 2u);
  const auto& time = std::next(lines.begin())->second;
  QString text;
  for (const auto& item : time) text += item.text;
  EXPECT_EQ(text, "2025-03-07 09:05:02.017");
  // Right of the middle of the 1600 wide row. The record's own line is much longer and reaches
  // further left, so its limit below is 400.
  for (const auto& item : time) EXPECT_GT(item.x, 800) << item.text.toStdString();
  for (const auto& item : lines.begin()->second) EXPECT_GT(item.x, 400) << item.text.toStdString();
}

// The update chip stands over the page's bottom right corner: the list ends above it, so that
// its last line can always be read, and takes the whole height again once the chip is gone.
TEST(LogPage, TheListEndsAboveTheUpdateChip) {
  LogWorld world;
  // Enough rows to fill the list, so that there are lines the chip could cover.
  for (int i = 0; i < 40; ++i) world.add(record(LogLevel::INFO, QStringLiteral("settings line %1").arg(i)));
  ArtifactService service(*world.loaded.settings, world.network);
  AppUpdateController controller(*world.loaded.settings, service);
  auto* wrapper = new AppUpdateWrapper(&world.host, {&controller, nullptr, [](const QUrl&) { return true; }});
  LogPage* page = world.makePage();
  wrapper->setPage(page);
  wrapper->resize(900, 700);
  wrapper->show();
  auto* list = page->findChild<QListView*>();
  ASSERT_NE(list, nullptr);
  // Measured in the wrapper's coordinates, the ones the chip's y() is compared in.
  const auto listBottom = [&] { return list->mapTo(wrapper, QPoint(0, list->height())).y(); };
  QTRY_VERIFY_WITH_TIMEOUT(list->height() > 0, kConditionDeadlineMs);
  // The bottom edge before any offer is the reference for both later checks: smaller with the
  // chip, equal again without it.
  const int whole = listBottom();
  UpdateArtifact offer;
  offer.version = QStringLiteral("99.0.0");
  offer.link = QStringLiteral("https://127.0.0.1/ozu.dmg");
  // The answer is handed to the controller directly, so the test does not have to start a lookup
  // of its own.
  controller.takeAnswer(ArtifactLookup{offer, std::nullopt});
  QTRY_VERIFY_WITH_TIMEOUT(wrapper->chip()->isVisible(), kConditionDeadlineMs);
  QTRY_VERIFY_WITH_TIMEOUT(listBottom() <= wrapper->chip()->y(), kConditionDeadlineMs);
  EXPECT_LT(listBottom(), whole);
  wrapper->chip()->hide();
  QTRY_COMPARE_WITH_TIMEOUT(listBottom(), whole, kConditionDeadlineMs);
  // The wrapper points to the local controller but is a child of the host, which lives longer;
  // left to the host, it would outlive the controller. Should the page go with it, the world's
  // QPointer turns null and its destructor deletes nothing twice.
  delete wrapper;
}

// Matches exact values, not ranges: 850 lies between info's 800 and warning's 900 and is unknown,
// while 1200 and 2000 are above error's 1000 and still info.
TEST(LogPage, TheLevelDecidesTheIcon) {
  const std::vector<std::pair<int, LogLevelIcon>> cases = {
      {0, LogLevelIcon::info},      {300, LogLevelIcon::info},   {500, LogLevelIcon::info},
      {800, LogLevelIcon::info},    {1200, LogLevelIcon::info},  {2000, LogLevelIcon::info},
      {900, LogLevelIcon::warning}, {1000, LogLevelIcon::error}, {850, LogLevelIcon::unknown},
      {-1, LogLevelIcon::unknown},
  };
  for (const auto& [value, icon] : cases) EXPECT_EQ(logLevelIcon(value), icon) << value;
}

TEST(LogPage, TheAppBarFollowsWidthAndServiceMode) {
  struct Case {
    int width;
    bool service;
    bool downloadLabel;
    bool switchShown;
    bool switchLabel;
  };
  // The download label is missing at 400 and present at 600, in both modes. The switch needs
  // service mode at every width, and its label also needs more room: absent at 600, present at
  // 800.
  const std::vector<Case> cases = {
      {400, false, false, false, false}, {600, false, true, false, false}, {800, false, true, false, false},
      {400, true, false, true, false},   {600, true, true, true, false},   {800, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.service ? " service" : ""));
    LogWorld world;
    world.settings().setServixMode(c.service);
    world.makePage(c.width);
    EXPECT_TRUE(world.page->downloadButton()->isVisible());
    // Without its label the button still shows and keeps its tooltip, which is then the only text
    // that names it.
    EXPECT_EQ(!world.page->downloadButton()->text().isEmpty(), c.downloadLabel);
    EXPECT_EQ(world.page->downloadButton()->toolTip(), "Download logs from the korVane");
    EXPECT_EQ(world.page->printerLogsSwitch()->isVisible(), c.switchShown);
    EXPECT_EQ(world.page->switchLabel()->isVisible(), c.switchLabel);
    EXPECT_EQ(world.page->operationState()->isVisible(), c.service);
    if (c.service) {
      EXPECT_EQ(world.page->operationState()->text(), "UNINITIALIZED");
    }
  }
}

TEST(LogPage, NoDownloadWithoutARecentConnectedRealPrinter) {
  {
    LogWorld world;
    // Replaces the 2.1.6 set by the world's constructor with the version just below it, while the
    // printer stays connected.
    world.printer.set(true, QStringLiteral("2.1.5"));
    world.makePage();
    EXPECT_FALSE(world.page->downloadButton()->isVisible());
  }
  {
    LogWorld world;
    // The other way round: the firmware is recent enough and only the connection is missing.
    world.printer.set(false, QStringLiteral("2.1.6"));
    world.makePage();
    EXPECT_FALSE(world.page->downloadButton()->isVisible());
  }
  {
    LogWorld world;
    auto scheduler = std::make_shared<sim::ManualScheduler>();
    PrinterMock::Options options;
    options.applicationSupportDirectory = [] { return QString(); };
    options.scheduler = scheduler;
    PrinterMock simulated(options);
    simulated.connect();
    // Time in this scheduler moves only when told; twice the connect delay takes the simulated
    // printer safely past its connecting phase.
    scheduler->advance(PrinterMock::kConnectDelay * 2);
    // Rules out the version as the reason, so the missing button can be put down to the printer
    // being a simulation.
    ASSERT_TRUE(simulated.isFirmwareAtLeast("2.1.6"));
    world.makePage(900, &simulated);
    EXPECT_FALSE(world.page->downloadButton()->isVisible());
  }
}

TEST(LogPage, TenThousandRecordsBuildNoRowWidgets) {
  LogWorld world;
  // Goes to the store directly, because world.add would run the event loop after each of the 10000
  // records.
  for (int i = 0; i < 10000; ++i) world.log.add(record(LogLevel::INFO, QString::number(i)));
  QApplication::processEvents();
  world.makePage();
  ASSERT_EQ(world.page->model()->rowCount(), 10000);
  EXPECT_TRUE(world.row(0).endsWith(": 9999"));
  EXPECT_LE(world.page->list()->viewport()->findChildren<QWidget*>().size(), 10);
  // Brings other rows into view, since widgets made only for visible rows would otherwise not be
  // noticed.
  world.page->list()->scrollToBottom();
  QApplication::processEvents();
  EXPECT_LE(world.page->list()->viewport()->findChildren<QWidget*>().size(), 10);
}

TEST(LogPage, ThePrinterLogSwitchSubscribesAndUnsubscribes) {
  LogWorld world;
  // Needed first: without service mode the switch is hidden.
  world.settings().setServixMode(true);
  world.makePage(800);
  QTest::mouseClick(world.page->printerLogsSwitch(), Qt::LeftButton);
  EXPECT_TRUE(world.log.printerLogsEnabled);
  EXPECT_TRUE(world.page->printerLogsSwitch()->isChecked());
  ASSERT_EQ(world.printer.commands.size(), 1u);
  EXPECT_EQ(world.printer.commands[0].subscribe(), k5::LOGS);
  QTest::mouseClick(world.page->printerLogsSwitch(), Qt::LeftButton);
  EXPECT_FALSE(world.log.printerLogsEnabled);
  // The commands add up over the test, so the subscription stays at index 0 and the end of it is
  // at index 1.
  ASSERT_EQ(world.printer.commands.size(), 2u);
  EXPECT_EQ(world.printer.commands[1].unsubscribe(), k5::LOGS);

  // Not sent: the flag and the switch stay as they were.
  world.printer.set(false, QStringLiteral("2.1.6"));
  QTest::mouseClick(world.page->printerLogsSwitch(), Qt::LeftButton);
  EXPECT_FALSE(world.log.printerLogsEnabled);
  EXPECT_FALSE(world.page->printerLogsSwitch()->isChecked());
  EXPECT_EQ(world.messageBarText(), "Printer not connected - Connect the korVane and try again");
}

// 9:05:02 on 7 March becomes "2025.3.7-9.5.2", each number as short as it can be; the second date
// shows that two-digit numbers stay whole.
TEST(LogPage, ArchiveNamesHaveNoLeadingZeros) {
  EXPECT_EQ(LogPage::archiveName(QDateTime(QDate(2025, 3, 7), QTime(9, 5, 2))), "logs-2025.3.7-9.5.2.zip");
  EXPECT_EQ(LogPage::archiveName(QDateTime(QDate(2026, 12, 16), QTime(23, 59, 10))), "logs-2026.12.16-23.59.10.zip");
}

// Notes the routes instead of opening them. pop answers false, as there is never anything to
// leave.
class RecordingStack : public RouteStack {
 public:
  void pushNamed(const QString& route) override { pushed << route; }
  bool pop() override { return false; }
  QStringList pushed;
};

TEST(SettingsAppBar, NarrowShowsTheDrawerButtonAndTheActionsRefreshAndOpenTheLogs) {
  LogWorld world;
  RecordingStack stack;
  // The root stack is global and now points to a local object, so the last line has to take it
  // back. The checks between are EXPECTs, which do not leave the test early.
  setRootRouteStack(&stack);
  auto* bar = new SettingsAppBar(true, &world.printer, &world.host);
  bar->show();
  EXPECT_EQ(bar->title()->text(), "Settings");
  EXPECT_TRUE(bar->backButton()->isVisible());
  EXPECT_TRUE(bar->drawerButton()->isVisible());
  QSignalSpy back(bar, &SettingsAppBar::backRequested);
  QSignalSpy drawer(bar, &SettingsAppBar::drawerRequested);
  QTest::mouseClick(bar->backButton(), Qt::LeftButton);
  QTest::mouseClick(bar->drawerButton(), Qt::LeftButton);
  EXPECT_EQ(back.count(), 1);
  EXPECT_EQ(drawer.count(), 1);
  QTest::mouseClick(bar->refreshButton(), Qt::LeftButton);
  // Refreshing means connecting to the printer again, which the recording printer counts.
  EXPECT_EQ(world.printer.connects, 1);
  QTest::mouseClick(bar->logsButton(), Qt::LeftButton);
  EXPECT_EQ(stack.pushed, QStringList{"/logs"});
  // Switches the same bar instead of making a new one, so the buttons have to follow at run time.
  bar->setNarrow(false);
  EXPECT_TRUE(bar->backButton()->isVisible());  // the wide page has no other way out
  EXPECT_FALSE(bar->drawerButton()->isVisible());
  EXPECT_TRUE(bar->logsButton()->isVisible());
  setRootRouteStack(nullptr);
}

}  // namespace
}  // namespace kv::test
