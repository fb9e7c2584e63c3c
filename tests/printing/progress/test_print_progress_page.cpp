/*
 * Runs the progress page, its finish clock, preview thumbnail, job card and stop dialog as real
 * widgets and checks what they show and send. A test builds its stores, reports a job or a file
 * list through the recording printer, and then reads texts, geometry, pixels or recorded commands
 * back from the widgets. The stores are declared before the widgets that hold pointers into them,
 * so the widgets go first at the end of a scope; pages made with new belong to the stores' screen.
 * Time moves only by hand, through a wall clock that is read and a separate UI time that fires
 * timers. Where layouts or previews settle later, the test waits for them before it measures.
 */
#include "progress_fixture.h"
#include "support/deadline.h"

#include "controls/immediate_adjustment_controls.h"
#include "controls/entry_widgets.h"
#include "controls/widgets/printer_connection_gate.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/image_views.h"
#include "l10n/app_localizations.h"
#include "printing/machine/wall_distance.h"
#include "printing/progress/running_job_card.h"
#include "settings/pages/immediate_adjustments.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kv::test {
namespace {

// Previews at once, without a network: a 200 x 100 colour image and a 100 x 100 white one.
class PreviewPrinter : public RecordingPrinterModel {
 public:
  // Logs the requested layer and file in call order, so a test can check which previews were asked
  // for and in what sequence. The two layers differ in shape as well as colour, so the size of a
  // shown image tells which layer it is. The view belongs to the given parent.
  QWidget* printerPreviewImage(const QString& fileId, const PreviewViewOptions& options, QWidget* parent) override {
    requested << (options.white ? "white:" : "colour:") + fileId;
    QImage image(options.white ? QSize(100, 100) : QSize(200, 100), QImage::Format_ARGB32);
    image.fill(options.white ? Qt::white : Qt::red);
    return new FittedImageView(image, std::nullopt, parent);
  }
  QStringList requested;
};

TEST(ProgressFraction, ZeroTotalsClampsAndOverruns) {
  // A zero total counts as complete whatever the current swath is, which avoids a division by zero
  // and leaves nothing to shade.
  EXPECT_EQ(progressFraction(0, 0), 1.0);
  EXPECT_EQ(progressFraction(7, 0), 1.0);
  EXPECT_EQ(progressFraction(0, 40), 0.0);
  EXPECT_DOUBLE_EQ(progressFraction(12, 40), 0.3);
  EXPECT_EQ(progressFraction(41, 40), 1.0);
  // The text does not share the fraction's upper limit: 41 of 40 reads 102.5%, while the fraction
  // stops at 1.0. With a zero total there is no ratio to show, so a dash takes its place.
  EXPECT_EQ(swathPercentText(12, 40), " (30.0%)");
  EXPECT_EQ(swathPercentText(0, 0), " (–)");
  EXPECT_EQ(swathPercentText(1, 3), " (33.3%)");
  EXPECT_EQ(swathPercentText(41, 40), " (102.5%)");
}

TEST(PrintProgressPage, InformationLinesFollowTheReports) {
  ProgressStores s;
  PrintProgressPage page(s.stores(), &s.screen);
  // Nothing reported yet: 0 of 0 swaths, zero durations, idle.
  EXPECT_EQ(page.remainingText(), "0 seconds remaining");
  EXPECT_EQ(page.elapsedText(), "0 seconds elapsed");
  EXPECT_EQ(page.swathText(), "Swath 0 of 0 (–)");
  EXPECT_EQ(page.statusText(), "Status: Idle");

  // The times are picked to use singular units: 3 * 3600 + 61 = 10861 s is 3 h, 1 min and 1 s, and
  // 90061 = 86400 + 3600 + 60 + 1 gives one of each unit from day to second.
  k5::printjob::PrintjobUpdate update;
  update.set_printstate(k5::printjob::PRINTING);
  update.mutable_printprogress()->set_currentswath(12);
  update.mutable_printprogress()->set_totalswaths(40);
  update.mutable_printprogress()->set_timeremaining(3 * 3600 + 61);
  update.mutable_printprogress()->set_timeelapsed(90061);
  s.printer.reportPrintUpdate(update);
  EXPECT_EQ(page.remainingText(), "3 hours 1 minute 1 second remaining");
  EXPECT_EQ(page.elapsedText(), "1 day 1 hour 1 minute 1 second elapsed");
  EXPECT_EQ(page.swathText(), "Swath 12 of 40 (30.0%)");
  EXPECT_EQ(page.statusText(), "Status: Printing");
  // The expected text comes from the same formatting function instead of a literal, because the
  // hour depends on the time zone of the machine running the test.
  EXPECT_EQ(page.finishClock()->text(), "Finished at " + finishTimeText(s.wallClock, 3 * 3600 + 61, "en_US"));

  const std::pair<k5::printjob::PrintjobState, const char*> states[] = {
      {k5::printjob::CREATED, "Status: Print job created"},
      {k5::printjob::LOADING, "Status: Loading"},
      {k5::printjob::PAUSED, "Status: Paused"},
      {k5::printjob::DONE, "Status: Finished"},
      {k5::printjob::NONE, "Status: Idle"},
  };
  // Only the state changes between these reports; swaths and times stay in the message. The last
  // entry therefore shows that the status returns to idle even with progress still present.
  for (const auto& [state, text] : states) {
    update.set_printstate(state);
    s.printer.reportPrintUpdate(update);
    EXPECT_EQ(page.statusText(), text);
  }
}

TEST(PrintProgressPage, DurationsInTheChosenLanguage) {
  ProgressStores s;
  // Set before the page is built, so the page starts in this language; a change while it is open
  // is not covered here.
  s.loaded.settings->setLocale(QStringLiteral("de"));
  PrintProgressPage page(s.stores(), &s.screen);
  k5::printjob::PrintjobUpdate update;
  update.set_printstate(k5::printjob::PRINTING);
  update.mutable_printprogress()->set_timeremaining(2 * 3600);
  s.printer.reportPrintUpdate(update);
  // The texts are English in this test; the durations follow the chosen language.
  EXPECT_EQ(page.remainingText(), "2 Stunden remaining");
}

// In every language 12 of 40 swaths read "30.0" percent, and each unit of a duration keeps its
// number, also the Arabic dual.
TEST(PrintProgressPage, ThePercentageAndTheDurationsInEveryLanguage) {
  const std::pair<const char*, const char*> twoSeconds[] = {
      {"en", "2 seconds"}, {"de", "2 Sekunden"}, {"fr", "2 secondes"}, {"ar", "2 ثانيتان"},  {"he", "2 שניות"},
      {"ja", "2秒"},       {"ko", "2초"},        {"tr", "2 saniye"},   {"pl", "2 sekundy"},  {"nl", "2 seconden"},
      {"cs", "2 sekundy"}, {"es", "2 segundos"}, {"it", "2 secondi"},  {"pt", "2 segundos"},
  };
  for (const auto& [code, duration] : twoSeconds) {
    SCOPED_TRACE(code);
    // Fresh stores for each language, so that no locale or report carries over to the next one.
    ProgressStores s;
    s.loaded.settings->setLocale(QString::fromLatin1(code));
    PrintProgressPage page(s.stores(), &s.screen);
    k5::printjob::PrintjobUpdate update;
    update.set_printstate(k5::printjob::PRINTING);
    update.mutable_printprogress()->set_currentswath(12);
    update.mutable_printprogress()->set_totalswaths(40);
    update.mutable_printprogress()->set_timeremaining(2);
    s.printer.reportPrintUpdate(update);
    // Only the end of the line is compared, so the check holds whatever the words before it are. A
    // locale that writes 30,0 or uses its own digits would fail here.
    EXPECT_TRUE(page.swathText().endsWith(QStringLiteral(" (30.0%)"))) << page.swathText().toStdString();
    EXPECT_TRUE(page.remainingText().contains(QString::fromUtf8(duration))) << page.remainingText().toStdString();
  }
}

// The running job's card takes the size of the file it names, also when the name arrives after
// the page placed it: a long name is not cut by the size a short one gave.
// A page printing "f1", shown at 1280 x 744 and laid out.
PrintProgressPage* shownPrintingPage(ProgressStores& s) {
  // The job is reported before the page exists, so the page is built with a job already running.
  // The returned page belongs to the screen of `s` and must not outlive it; null means that the
  // layouts did not settle.
  s.job(k5::printjob::PRINTING, 1, 10, "f1");
  auto* page = new PrintProgressPage(s.stores(), &s.screen);
  page->resize(1280, 744);
  s.screen.show();
  page->show();
  return waitForLayouts(page) ? page : nullptr;
}

TEST(PrintProgressPageCard, TheCardGrowsWithTheNameOfTheRunningFile) {
  ProgressStores s;
  s.files({fileInfo("f1", "a.korvane"), fileInfo("f2", "A rather long name of a wall print.korvane")});
  // Placed with the short name first, so that the long one arrives after the placing.
  auto* page = shownPrintingPage(s);
  ASSERT_NE(page, nullptr);
  auto* card = page->findChild<RunningJobCard*>();
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->fileNameText(), "a.korvane");
  const int shortWidth = card->width();
  s.job(k5::printjob::PRINTING, 2, 10, "f2");
  ASSERT_TRUE(waitForLayouts(page));
  // Looked up again after the report, so the checks below do not rely on the page keeping the same
  // card object.
  card = page->findChild<RunningJobCard*>();
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->fileNameText(), "A rather long name of a wall print.korvane");
  // At least the size hint means that the long name fits uncut; the next check shows that the card
  // really grew and was not simply wide enough from the start.
  EXPECT_GE(card->width(), card->sizeHint().width());
  EXPECT_GT(card->width(), shortWidth);
  // QRect::right() is left + width - 1, so a card flush with the edge of a 1280 wide page has its
  // right side at 1279.
  EXPECT_EQ(card->geometry().right(), page->width() - 1);
}

// Right to left the card stands at the left corner, over the progress column as it is mirrored,
// and the name's wider inset lies inside the page, away from the window's edge.
TEST(PrintProgressPageCard, TheCardStandsAtTheEndCornerInEitherDirection) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    ProgressStores s;
    s.files({fileInfo("f1", "a.korvane")});
    s.screen.setLayoutDirection(direction);
    auto* page = shownPrintingPage(s);
    ASSERT_NE(page, nullptr);
    auto* card = page->findChild<RunningJobCard*>();
    ASSERT_NE(card, nullptr);
    if (direction == Qt::RightToLeft) {
      EXPECT_EQ(card->geometry().left(), 0);
    } else {
      EXPECT_EQ(card->geometry().right(), page->width() - 1);
    }
    // The direction changed while the page is shown (another language chosen) moves it along.
    s.screen.setLayoutDirection(direction == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
    // The card moves in a layout pass, so its geometry is read only after that. The pointer from
    // before the switch is still used, which requires the page to move the existing card and not
    // replace it.
    ASSERT_TRUE(waitForLayouts(page));
    // `direction` is still the one the page started with, so the expected sides are swapped
    // against the check above: a page that began right to left now has its card on the right.
    if (direction == Qt::RightToLeft) {
      EXPECT_EQ(card->geometry().right(), page->width() - 1);
    } else {
      EXPECT_EQ(card->geometry().left(), 0);
    }
  }
}

TEST(FinishTimeClock, MovesAMinutePerMinuteWithoutReportsAndItsTimerGoesWithThePage) {
  ProgressStores s;
  s.job(k5::printjob::PRINTING, 3, 10);
  // Starts from the last reported message, so that setting the remaining time keeps the printing
  // state and the swath counts.
  k5::printjob::PrintjobUpdate update = s.printer.printUpdate();
  update.mutable_printprogress()->set_timeremaining(600);
  s.printer.reportPrintUpdate(update);
  auto* page = new PrintProgressPage(s.stores(), &s.screen);
  s.screen.show();
  page->show();
  FinishTimeClock* clock = page->finishClock();
  EXPECT_TRUE(clock->ticking());
  // The count covers all timers on the shared manual time, so the page may run no other timer than
  // the clock's.
  EXPECT_EQ(s.time.activeTimers(), 1);
  const QString first = clock->text();
  EXPECT_EQ(first, "Finished at " + finishTimeText(s.wallClock, 600, "en_US"));
  // The wall clock is moved before the UI time, because advancing the UI time fires the tick and
  // the tick reads the wall clock. In the reverse order the text would lag a minute behind. At
  // minute 2 the expected finish is 1700000000 + 120 + 600.
  for (int minute = 1; minute <= 3; ++minute) {
    s.wallClock += 60;
    s.time.advance(60s);
    EXPECT_EQ(clock->text(), "Finished at " + finishTimeText(1700000000 + 60 * minute, 600, "en_US"));
  }
  // Guards against a formatter that returns a constant text, which would satisfy the comparisons
  // in the loop.
  EXPECT_NE(clock->text(), first);
  // A clock read 59 s later, before its tick, shows the same minute.
  const QString now = clock->text();
  // The finish has moved from 22:26:20 to 22:27:19 UTC, which is another minute on the dial. The
  // text stays because it is recomputed on a tick or a report, and the next tick is still one
  // second away.
  s.wallClock += 59;
  s.time.advance(59s);
  EXPECT_EQ(clock->text(), now);
  // A report moves it at once.
  update.mutable_printprogress()->set_timeremaining(600 + 3600);
  s.printer.reportPrintUpdate(update);
  EXPECT_EQ(clock->text(), "Finished at " + finishTimeText(s.wallClock, 4200, "en_US"));
  // Deleting a child widget also removes it from its parent, so the screen does not delete the
  // page a second time. The timer count must drop to zero here, since the manual time lives on and
  // would otherwise call into a deleted clock.
  delete page;
  EXPECT_EQ(s.time.activeTimers(), 0);
  s.time.advance(120s);  // nothing left to fire
}

TEST(FinishTimeClock, HourAndMinuteInTheLocalesStyle) {
  // Only the shape is tested, since the hour itself depends on the local zone. Both patterns are
  // anchored, so the 24-hour one rejects a text with AM or PM after the minutes.
  const QRegularExpression twelveHours(QStringLiteral("^\\d{1,2}:\\d\\d\\s?(AM|PM)$"));
  const QRegularExpression twentyFour(QStringLiteral("^\\d{1,2}:\\d\\d$"));
  EXPECT_TRUE(twelveHours.match(finishTimeText(1700000000, 0, "en_US")).hasMatch())
      << finishTimeText(1700000000, 0, "en_US").toStdString();
  EXPECT_TRUE(twentyFour.match(finishTimeText(1700000000, 0, "de")).hasMatch());
  EXPECT_TRUE(twentyFour.match(finishTimeText(1700000000, 0, "ja")).hasMatch());
  // Two hours later is two hours later, whatever the zone.
  const QTime a = QTime::fromString(finishTimeText(1700000000, 0, "de"), "HH:mm");
  const QTime b = QTime::fromString(finishTimeText(1700000000, 7200, "de"), "HH:mm");
  // The second value covers a zone where the two hours cross midnight: from 23:13 to 01:13 secsTo
  // gives -79200, which is 7200 - 86400.
  EXPECT_EQ(a.secsTo(b) == 7200 || a.secsTo(b) == 7200 - 86400, true);
}

TEST(PrintProgressOverlay, ShadesWhatIsStillToPrint) {
  struct Case {
    quint32 current;
    quint32 total;
    double left;  // fraction of the width where the shade begins; 1: none
  };
  // Three cases end without a shade for different reasons: no total known, one swath too many, and
  // exactly finished. With 0 of 40 the shade begins at the left edge and covers everything.
  const Case cases[] = {{0, 0, 1.0}, {0, 40, 0.0}, {12, 40, 0.3}, {41, 40, 1.0}, {40, 40, 1.0}};
  for (const Case& c : cases) {
    ProgressStores s;
    s.job(k5::printjob::PRINTING, c.current, c.total);
    PrintJobThumbnail thumbnail(s.printerStores(), &s.screen);
    // Without animation the shade is at its final place at once, so the rectangle can be compared
    // exactly.
    thumbnail.overlay()->setAnimationMs(0);
    thumbnail.resize(400, 300);
    s.screen.show();
    thumbnail.show();
    // The laid-out size has no value until the preview has been placed, and dereferencing it
    // earlier would be undefined, so the test waits here.
    QTRY_VERIFY_WITH_TIMEOUT(thumbnail.laidOutSize().has_value(), kConditionDeadlineMs);
    EXPECT_EQ(thumbnail.overlay()->previewSize(), thumbnail.laidOutSize());
    EXPECT_DOUBLE_EQ(thumbnail.overlay()->fraction(), c.left) << c.current << "/" << c.total;
    const QRectF shaded = thumbnail.overlay()->shadedRect();
    if (c.left >= 1.0) {
      EXPECT_TRUE(shaded.isEmpty()) << c.current << "/" << c.total;
    } else {
      const QSize size = *thumbnail.laidOutSize();
      // On a preview laid out 400 wide, 12 of 40 swaths start the shade at 120. It runs to exactly
      // 400, because QRectF::right() is left + width without the minus one of QRect.
      EXPECT_DOUBLE_EQ(shaded.left(), size.width() * c.left);
      EXPECT_DOUBLE_EQ(shaded.right(), size.width());
      EXPECT_DOUBLE_EQ(shaded.height(), size.height());
    }
  }
}

TEST(PrintProgressOverlay, AFirstTotalShadesAllAndTheShadeRecedesAnimated) {
  ProgressStores s;
  // With 0 of 0 the fraction is 1.0, so there is no shade yet. The first real total takes the
  // fraction down to 0.0, the one step here in which the shade grows.
  s.job(k5::printjob::PRINTING, 0, 0);
  PrintJobThumbnail thumbnail(s.printerStores(), &s.screen);
  thumbnail.resize(400, 300);
  s.screen.show();
  thumbnail.show();
  QTRY_VERIFY_WITH_TIMEOUT(thumbnail.laidOutSize().has_value(), kConditionDeadlineMs);
  EXPECT_TRUE(thumbnail.overlay()->shadedRect().isEmpty());
  thumbnail.overlay()->setAnimationMs(0);
  s.job(k5::printjob::PRINTING, 0, 40);
  EXPECT_EQ(thumbnail.overlay()->shadedRect().width(), thumbnail.laidOutSize()->width());
  // Animated: the target moves at once, the drawn shade follows over 500 ms.
  thumbnail.overlay()->setAnimationMs(PrintProgressOverlay::kAnimationMs);
  s.job(k5::printjob::PRINTING, 20, 40);
  EXPECT_DOUBLE_EQ(thumbnail.overlay()->fraction(), 0.5);
  // No event loop runs between the report and this check, so the animation has had no chance to
  // reach its target. `fraction()` is the target, `shownFraction()` what is drawn.
  EXPECT_LT(thumbnail.overlay()->shownFraction(), 0.5);
}

TEST(PrintJobThumbnail, FitsThePreviewAndFlipsToTheWhiteLayerOnlyForWhiteFiles) {
  for (const bool white : {true, false}) {
    ProgressStores s;
    PreviewPrinter printer;
    // The fixture connects only its own printer; this one replaces it in the stores and has to be
    // connected separately.
    printer.set(true, QStringLiteral("2.1.21"));
    PrinterStores stores = s.printerStores();
    stores.printer = &printer;
    k5::filesystem::Filesystem fs;
    (*fs.mutable_files())["f1"] = fileInfo("f1", "wall.korvane", white);
    printer.reportFilesystem(fs);
    k5::printjob::PrintjobUpdate update;
    update.set_fileid("f1");
    update.set_printstate(k5::printjob::PRINTING);
    printer.reportPrintUpdate(update);
    PrintJobThumbnail thumbnail(stores, &s.screen);
    thumbnail.resize(400, 400);
    s.screen.show();
    thumbnail.show();
    QTRY_VERIFY_WITH_TIMEOUT(thumbnail.laidOutSize().has_value(), kConditionDeadlineMs);
    // Both layers are requested up front, colour first, not when the user flips. A file without a
    // white layer must cause no white request.
    EXPECT_EQ(printer.requested, white ? QStringList({"colour:f1", "white:f1"}) : QStringList({"colour:f1"}));
    EXPECT_EQ(thumbnail.offersWhite(), white);
    // The 2:1 colour preview, centred in the 400 x 400 box.
    EXPECT_EQ(*thumbnail.laidOutSize(), QSize(400, 200));
    // The 200 x 100 image is scaled by 2 to fill the width. That leaves 400 - 200 = 200 pixels of
    // height, split into 100 above and 100 below. The overlay has to cover just this area, or its
    // shade would spill onto the empty bands.
    EXPECT_EQ(thumbnail.overlay()->geometry(), QRect(0, 100, 400, 200));
    ASSERT_TRUE(thumbnail.zoomView()->isVisible());
    // The zoom view keeps the image in its own resolution; only the laid-out size is scaled.
    EXPECT_EQ(thumbnail.zoomView()->image().size(), QSize(200, 100));

    QTest::mouseClick(thumbnail.zoomView(), Qt::LeftButton, {}, QPoint(200, 100));
    // A tap flips to white only if the file offers it. For the other file the same click must
    // leave the colour image in place.
    EXPECT_EQ(thumbnail.showWhite(), white);
    EXPECT_EQ(thumbnail.zoomView()->image().size(), white ? QSize(100, 100) : QSize(200, 100));
    if (white) {
      // The square white image fills the whole 400 x 400 box, so the laid-out size changes with
      // the layer; this takes a layout pass, hence the wait. The second click returns to colour,
      // so both files reach the drag below in the same state.
      QTRY_COMPARE_WITH_TIMEOUT(*thumbnail.laidOutSize(), QSize(400, 400), kConditionDeadlineMs);
      QTest::mouseClick(thumbnail.zoomView(), Qt::LeftButton, {}, QPoint(200, 100));
      EXPECT_FALSE(thumbnail.showWhite());
    }
    // A drag pans and is no tap.
    QTest::mousePress(thumbnail.zoomView(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(thumbnail.zoomView(), QPoint(160, 130));
    // Released 60 pixels right and 30 down from the press. For the white file a release taken as a
    // tap would flip the layer again and fail the next check.
    QTest::mouseRelease(thumbnail.zoomView(), Qt::LeftButton, {}, QPoint(160, 130));
    EXPECT_FALSE(thumbnail.showWhite());
  }
}

TEST(PrintJobThumbnail, AFileInNeitherMapStillGetsItsColourPreview) {
  ProgressStores s;
  PreviewPrinter printer;
  PrinterStores stores = s.printerStores();
  stores.printer = &printer;
  k5::printjob::PrintjobUpdate update;
  update.set_fileid("gone");
  printer.reportPrintUpdate(update);
  PrintJobThumbnail thumbnail(stores, &s.screen);
  // The request is already there after construction, before the thumbnail is shown. Without a file
  // entry nothing says that a white layer exists, so just the colour one is asked for.
  EXPECT_EQ(printer.requested, QStringList({"colour:gone"}));
  EXPECT_FALSE(thumbnail.offersWhite());
}

QPushButton* button(PrintProgressPage& page, const char* name) { return page.actionButton(QString::fromLatin1(name)); }

TEST(StopPrintDialog, CancelSendsNothingAmberSavesTheNextSwathRedStops) {
  ProgressStores s;
  // Switched on first, so that the amber button's switching it off can be seen.
  s.options->setDriveToLaser(true);
  s.job(k5::printjob::PAUSED, 7, 40);
  PrintProgressPage page(s.stores(), &s.screen);
  page.resize(1200, 800);
  s.screen.show();
  page.show();
  // Opens the dialog the way a user does and returns the last visible one found, or null if the
  // click opened none. A dialog pointer from an earlier call must not be used after
  // `flushDeletes()`, which runs the pending deletions.
  const auto openStop = [&] {
    QTest::mouseClick(button(page, "stopButton"), Qt::LeftButton);
    const auto dialogs = s.dialogs("stopPrintDialog");
    return dialogs.isEmpty() ? nullptr : qobject_cast<StopPrintDialog*>(dialogs.back());
  };

  StopPrintDialog* dialog = openStop();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->currentSwath(), 7u);
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  flushDeletes();
  EXPECT_TRUE(s.dialogs("stopPrintDialog").isEmpty());
  EXPECT_TRUE(s.printer.commands.empty());

  dialog = openStop();
  ASSERT_NE(dialog, nullptr);
  // The swath moves on after the dialog opened: it keeps the one it was opened with.
  s.job(k5::printjob::PAUSED, 9, 40);
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  flushDeletes();
  ASSERT_EQ(s.printer.commands.size(), 1u);
  EXPECT_EQ(s.printer.commands[0].printjobchange().command(), k5::printjob::STOP);
  // 8 is the opening swath 7 plus one; had the dialog followed the later report, this would be 10.
  EXPECT_EQ(s.options->startAt(), 8);
  EXPECT_FALSE(s.options->driveToLaser());
  EXPECT_TRUE(s.dialogs("stopPrintDialog").isEmpty());

  // The list keeps growing over the test, so it is emptied to let the size check below count only
  // what the red button sends.
  s.printer.commands.clear();
  dialog = openStop();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
  flushDeletes();
  ASSERT_EQ(s.printer.commands.size(), 1u);
  EXPECT_EQ(s.printer.commands[0].printjobchange().command(), k5::printjob::STOP);
  // This dialog opened at swath 9, so saving would have given 10. The unchanged 8 shows that the
  // red button stops without touching the stored start.
  EXPECT_EQ(s.options->startAt(), 8);
  EXPECT_TRUE(s.dialogs("stopPrintDialog").isEmpty());
}

TEST(StopPrintDialog, TheAmberButtonIsGreyedWhileDisconnectedAndTheLastSwathSaturates) {
  ProgressStores s;
  s.printer.set(false, std::nullopt);
  StopPrintDialog dialog(0xFFFFFFFFu, s.stores(), &s.screen);
  dialog.show();
  ASSERT_NE(qobject_cast<PrinterConnectionGate*>(dialog.saveGate()), nullptr);
  EXPECT_TRUE(qobject_cast<PrinterConnectionGate*>(dialog.saveGate())->blocked());
  // The click on the blocked button must have no effect at all: neither a stop command nor a
  // changed start swath.
  QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
  EXPECT_TRUE(s.printer.commands.empty());
  EXPECT_EQ(s.options->startAt(), 0);

  // The same dialog stays open over the reconnection, so the gate has to follow the printer's
  // state and not just the one at opening.
  s.printer.set(true, QStringLiteral("2.1.21"));
  QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
  ASSERT_EQ(s.printer.commands.size(), 1u);
  // 0xFFFFFFFF + 1 is beyond what a job message carries: the largest start stays.
  EXPECT_EQ(s.options->startAt(), kMaxStartSwath);
}

TEST(PrintProgressPage, PortraitLandscapeAndTheControlsColumns) {
  ProgressStores s;
  ImmediateAdjustmentControls adjustments;
  adjustments.wheelDiameterAdjuster = [](PrinterStores st, QWidget* p) -> QWidget* {
    return new WheelDiameterAdjuster(st, p);
  };
  adjustments.uvIntensitySlider = [](PrinterStores st, QWidget* p) -> QWidget* { return new UvIntensitySlider(st, p); };
  // The page takes these controls from the process-wide locator, so the factories have to be
  // registered before the first page is built.
  serviceLocator().registerSingleton<ImmediateAdjustmentControls>(
      std::make_unique<ImmediateAdjustmentControls>(adjustments));
  s.files({fileInfo("f1", "wall.korvane")});
  s.job(k5::printjob::PRINTING, 3, 10);
  struct Case {
    QSize size;
    bool portrait;
    bool sideBySide;
  };
  // Wide is landscape with the controls below the information. Of the two portrait sizes, 800
  // leaves room for two columns and 640 does not, so a narrow portrait page stacks them as well.
  for (const Case& c :
       {Case{{1200, 800}, false, false}, Case{{800, 1200}, true, true}, Case{{640, 1000}, true, false}}) {
    PrintProgressPage page(s.stores(), &s.screen);
    page.resize(c.size);
    s.screen.resize(c.size);
    s.screen.show();
    page.show();
    // Lets the pending layout events run, so that the geometry read below is the final one.
    QApplication::processEvents();
    EXPECT_EQ(page.portrait(), c.portrait);
    EXPECT_EQ(page.controlsSideBySide(), c.sideBySide);
    const QRect preview = page.previewBox()->geometry();
    EXPECT_EQ(preview.left(), PrintProgressPage::kMargin);
    EXPECT_EQ(preview.top(), PrintProgressPage::kMargin);
    const QWidget* scroll = page.findChild<QWidget*>("printProgressScroll");
    ASSERT_NE(scroll, nullptr);
    if (c.portrait) {
      EXPECT_LE(preview.bottom(), scroll->geometry().top());
    } else {
      EXPECT_LE(preview.right(), scroll->geometry().left());
    }
    auto* info = page.findChild<QWidget*>("printProgressInfo");
    auto* controls = page.controls();
    // Side by side means a shared top edge and no horizontal overlap; stacked means that the
    // controls begin no higher than the information's last row.
    if (c.sideBySide) {
      EXPECT_EQ(info->geometry().top(), controls->geometry().top());
      EXPECT_LT(info->geometry().right(), controls->geometry().left());
    } else {
      EXPECT_LE(info->geometry().bottom(), controls->geometry().top());
    }
    // These two widths are the same in all three window sizes, so they must not stretch with the
    // column.
    EXPECT_EQ(page.findChild<WallDistanceStatus*>()->width(), 252);
    EXPECT_EQ(page.findChild<WheelDiameterAdjuster*>()->width(), 300);
    auto* gate = qobject_cast<PrinterConnectionGate*>(page.findChild<QWidget*>("uvGate"));
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->grey());
    EXPECT_NE(gate->findChild<UvIntensitySlider*>(), nullptr);
    // The card lies over the top right corner.
    ASSERT_TRUE(page.jobCard()->showsCard());
    EXPECT_EQ(page.jobCard()->geometry().right(), page.width() - 1);
    EXPECT_EQ(page.jobCard()->geometry().top(), 0);
  }
  // The registry is shared by the whole process; emptying it keeps these factories from reaching
  // later tests.
  serviceLocator().resetForTesting();
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The actions keep the kit button's small corners (a pill's corner pixel shows the surface), and
// a disabled action takes the disabled button's fill, in both themes.
TEST(PrintProgressPage, ActionsShareTheButtonCornersAndTheDisabledFill) {
  // `enabled` names the actions expected to be usable in a state, `disabled` one that is shown but
  // greyed, or null if the state has none to check.
  const struct {
    k5::printjob::PrintjobState state;
    std::vector<const char*> enabled;
    const char* disabled;
  } cases[] = {
      {k5::printjob::PRINTING, {"pauseButton"}, nullptr},
      {k5::printjob::PAUSED, {"resumeButton", "stopButton"}, nullptr},
      {k5::printjob::DONE, {"homeXButton", "backToFilesButton"}, nullptr},
      {k5::printjob::CREATED, {}, "resumeButton"},
  };
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    // Declared before the page, so that the page is built and painted in this theme.
    ScopedTheme theme(brightness);
    for (const auto& c : cases) {
      ProgressStores s;
      s.job(c.state, 7, 40);
      PrintProgressPage page(s.stores(), &s.screen);
      page.resize(1200, 800);
      // The page is already a child of the screen at this point, so showing the screen shows it
      // too.
      s.screen.show();
      std::vector<const char*> names = c.enabled;
      if (c.disabled) names.push_back(c.disabled);
      for (const char* name : names) {
        QPushButton* action = button(page, name);
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(waitForLayouts(&s.screen));
        // Seen on the page, so that the corners show what lies around the button.
        const QImage face = s.screen.grab(QRect(action->mapTo(&s.screen, QPoint()), action->size())).toImage();
        // A sample from the middle of the upper edge, two pixels down, serves as the face colour.
        // At (2, 2) a button with small corners has that same colour already, while a pill would
        // still show the surface behind it.
        const QRgb top = face.pixel(face.width() / 2, 2);
        SCOPED_TRACE(std::string(name) + (brightness == Brightness::dark ? " dark" : " light"));
        EXPECT_EQ(face.pixel(2, 2), top) << "the face reaches into the corner as the kit button's does";
        // The same test at the opposite corner: width - 3 and height - 3 lie two pixels in from
        // the last column and row.
        EXPECT_EQ(face.pixel(face.width() - 3, face.height() - 3), face.pixel(face.width() / 2, face.height() - 3));
        // The outermost pixel has to differ from the middle of its row, or the corners would be
        // square.
        EXPECT_NE(face.pixel(0, 0), face.pixel(face.width() / 2, 0)) << "still rounded";
        // This compares pointers, not texts. It works because the list received the very pointer
        // stored in `c.disabled`; a name built elsewhere would need a string comparison.
        if (name == c.disabled) {
          EXPECT_FALSE(action->isEnabled());
          EXPECT_EQ(QColor(top), disabledButtonColor(AppTheme::current().colors()));
        }
      }
    }
  }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The text column fits the state it shows, whatever states and window sizes came before it: a
// new state changes the texts and actions without a resize.
TEST(PrintProgressPage, TheTextColumnFitsItsStateWhateverCameBefore) {
  using k5::printjob::PrintjobState;
  const QSize wide(1200, 800);
  const QSize narrow(640, 1000);
  struct Step {
    PrintjobState state;
    QSize size;
  };
  // Several neighbours differ in state alone, such as printing to idle at the narrow size and the
  // last five steps, all wide. Setting an unchanged size causes no resize event, so there the new
  // state itself must trigger the fitting.
  const Step steps[] = {
      {k5::printjob::PRINTING, wide}, {k5::printjob::PRINTING, narrow}, {k5::printjob::NONE, narrow},
      {k5::printjob::NONE, wide},     {k5::printjob::PAUSED, wide},     {k5::printjob::PRINTING, wide},
      {k5::printjob::DONE, wide},     {k5::printjob::PAUSED, wide},
  };
  ProgressStores s;
  s.job(steps[0].state, 12, 40);
  PrintProgressPage driven(s.stores(), &s.screen);
  driven.resize(wide);
  s.screen.show();
  driven.show();
  for (const Step& step : steps) {
    s.job(step.state, 12, 40);
    driven.resize(step.size);
    ASSERT_TRUE(waitForLayouts(&driven));
    // The reference is a page with no history, built after the report and directly at the step's
    // size. It uses the same stores as the driven page, so a difference can come only from what
    // the driven page went through before.
    PrintProgressPage fresh(s.stores(), &s.screen);
    fresh.resize(step.size);
    fresh.show();
    ASSERT_TRUE(waitForLayouts(&fresh));
    const auto* shown = driven.findChild<QWidget*>("printProgressScroll");
    const auto* alone = fresh.findChild<QWidget*>("printProgressScroll");
    ASSERT_TRUE(shown && alone);
    // Only the size is compared, as a pair, so a failure prints width and height together.
    EXPECT_EQ(std::pair(shown->width(), shown->height()), std::pair(alone->width(), alone->height()))
        << "state " << step.state << " at " << step.size.width() << " x " << step.size.height();
  }
}

}  // namespace
}  // namespace kv::test
