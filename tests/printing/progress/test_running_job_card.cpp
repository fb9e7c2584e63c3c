/*
 * Checks how the running job's colour map, ink estimates and settings become what the progress
 * page shows. A channel map is first read back as a print mode. The card tests then put file and
 * job reports into a `ProgressStores`, build a card on its stores and read what the card shows;
 * the dialog tests go one step further and open the job dialog through the card's info button. The
 * card follows later reports, while an open dialog keeps the rows it was opened with. The last
 * test calls the bar calculation directly with extreme estimates.
 */
#include "progress_fixture.h"

#include "l10n/app_localizations.h"
#include "printer/protocol/factories.h"
#include "printing/progress/running_job_card.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>

namespace kv::test {
namespace {

using k5::printjob::ChannelMode;
using k5::printjob::CreatePrintjob;

// Gives the four colour channels one shared mode and the fifth its own. That is enough for the six
// fixed modes, since the four colours agree in each of them; a map whose colours differ has to be
// altered afterwards.
CreatePrintjob::ChannelMap channelMap(ChannelMode colours, ChannelMode fifth) {
  CreatePrintjob::ChannelMap map;
  map.set_cyan(colours);
  map.set_magenta(colours);
  map.set_yellow(colours);
  map.set_key(colours);
  map.set_fifth(fifth);
  return map;
}

TEST(PrintModeForChannelMap, TheSixFixedMapsAndTheirRoundTrip) {
  struct Row {
    ChannelMode colours;
    ChannelMode fifth;
    PrintMode mode;
  };
  const Row rows[] = {
      {k5::printjob::NORMAL, k5::printjob::NO, PrintMode::CMYK},
      {k5::printjob::NO, k5::printjob::FULL, PrintMode::W},
      {k5::printjob::NORMAL, k5::printjob::FULL, PrintMode::CMYKW},
      {k5::printjob::LEFT, k5::printjob::RIGHT_FULL, PrintMode::CMYK_W},
      {k5::printjob::RIGHT, k5::printjob::LEFT_FULL, PrintMode::W_CMYK},
      {k5::printjob::OUTSIDE, k5::printjob::MIDDLE_FULL, PrintMode::CMYK_W_CMYK},
  };
  for (const Row& row : rows) {
    // Checked against literal channel values first. The round trip below would still pass if both
    // conversions had the same mistake, so it can't replace this check.
    EXPECT_EQ(printModeForChannelMap(channelMap(row.colours, row.fifth)), row.mode)
        << printModeText(row.mode).toStdString();
    // The map a job of the mode carries reads back as the mode.
    EXPECT_EQ(printModeForChannelMap(channelMapForPrintMode(row.mode)), row.mode)
        << printModeText(row.mode).toStdString();
  }
}

TEST(PrintModeForChannelMap, AMapOfNoRowReadsAsCmyk) {
  CreatePrintjob::ChannelMap mixed = channelMap(k5::printjob::NORMAL, k5::printjob::FULL);
  // The map was that of CMYKW until key moved to LEFT. A reader that looked only at cyan and the
  // fifth would still answer CMYKW, so this case shows that every colour counts.
  mixed.set_key(k5::printjob::LEFT);
  EXPECT_EQ(printModeForChannelMap(mixed), PrintMode::CMYK);
  EXPECT_EQ(printModeForChannelMap(channelMap(k5::printjob::MIDDLE, k5::printjob::NO)), PrintMode::CMYK);
  // A custom job with every channel NORMAL (the fifth too) is none of the six.
  EXPECT_EQ(printModeForChannelMap(channelMapForPrintMode(PrintMode::Custom, defaultCustomChannelModes())),
            PrintMode::CMYK);
  // A map with no field set must also give the fallback mode.
  EXPECT_EQ(printModeForChannelMap({}), PrintMode::CMYK);
}

TEST(RunningJobCard, ShowsOnlyAJobWithAKnownFileAndItsSettings) {
  struct Case {
    const char* name;
    const char* fileId;
    bool filesystem;
    bool inFiles;
    bool inUploads;
    bool startedAs;
    const char* shown;  // empty: no card
  };
  // The same id carries a different name in each list, so the name shown tells which list was
  // used. Every case without a card takes away one condition: the id, the listing, the file system
  // report or the creation settings.
  const Case cases[] = {
      {"listed in files", "f1", true, true, false, true, "wall.korvane"},
      {"listed in uploads only", "f1", true, false, true, true, "upload.korvane"},
      {"in both maps: files wins", "f1", true, true, true, true, "wall.korvane"},
      {"no file id", "", true, true, false, true, ""},
      {"not listed", "f1", true, false, false, true, ""},
      {"no file system report", "f1", false, false, false, true, ""},
      {"no creation settings", "f1", true, true, false, false, ""},
  };
  for (const Case& c : cases) {
    ProgressStores s;
    // Without this call the stores hold no file system report at all. That differs from "not
    // listed", where a report arrives with both lists empty.
    if (c.filesystem) {
      std::vector<k5::filesystem::FileInfo> files;
      std::vector<k5::filesystem::FileInfo> uploads;
      if (c.inFiles) files.push_back(fileInfo("f1", "wall.korvane"));
      if (c.inUploads) uploads.push_back(fileInfo("f1", "upload.korvane"));
      s.files(files, uploads);
    }
    // An empty settings message is enough for the card to show: what counts is that the settings
    // are present, not what they hold.
    s.job(k5::printjob::PRINTING, 1, 10, c.fileId,
          c.startedAs ? std::optional<CreatePrintjob>(CreatePrintjob()) : std::nullopt);
    RunningJobCard card(s.printerStores(), &s.screen);
    EXPECT_EQ(card.showsCard(), *c.shown != '\0') << c.name;
    EXPECT_EQ(card.fileNameText(), QString::fromLatin1(c.shown)) << c.name;
  }
}

TEST(RunningJobCard, FollowsTheReportsAndKeepsItsOwnCopy) {
  ProgressStores s;
  s.files({fileInfo("f1", "wall.korvane")});
  // Built before any job is reported, so the card can only appear by reacting to the report that
  // follows.
  RunningJobCard card(s.printerStores(), &s.screen);
  EXPECT_FALSE(card.showsCard());
  s.job(k5::printjob::PRINTING, 1, 10);
  EXPECT_TRUE(card.showsCard());
  EXPECT_EQ(card.fileNameText(), "wall.korvane");
  // The job ends without a file: the card goes.
  s.job(k5::printjob::NONE, 0, 0, "");
  EXPECT_FALSE(card.showsCard());
}

// The creation settings as the job report carries them. `startAt` counts from zero, while the
// dialog shows it from one: 5 becomes "6".
CreatePrintjob startedAs(PrintMode mode, quint32 passes, bool bidir, bool upwards, quint32 startAt) {
  CreatePrintjob job;
  job.set_fileid("f1");
  job.set_passcount(passes);
  job.set_bidir(bidir);
  job.set_startupwards(upwards);
  job.set_startatswath(startAt);
  *job.mutable_printmode() = channelMapForPrintMode(mode);
  return job;
}

// Estimates are in billionths of a millilitre, so 2'000'000'000 reads "2.0 ml". Without a value
// the fifth stays unset, which is not the same as zero: the dialog then has no white bar.
k5::filesystem::FileInfo inkFile(std::optional<qint64> fifth) {
  k5::filesystem::FileInfo info = fileInfo("f1", "wall.korvane");
  auto* ink = info.mutable_inkestimate();
  ink->set_cyan(2'000'000'000);
  ink->set_magenta(1'000'000'000);
  ink->set_yellow(500'000'000);
  ink->set_key(4'000'000'000);
  if (fifth) ink->set_fifth(*fifth);
  return info;
}

// Opens the job dialog by the card's info button.
RunningJobDialog* openJobDialog(ProgressStores& s, RunningJobCard& card) {
  card.show();
  QTest::mouseClick(card.infoButton(), Qt::LeftButton);
  const auto dialogs = s.dialogs("runningJobDialog");
  // Null when the click opened nothing, so callers assert on the result before using it. The last
  // dialog in the list is taken.
  return dialogs.isEmpty() ? nullptr : qobject_cast<RunningJobDialog*>(dialogs.back());
}

TEST(RunningJobDialog, ACmykWJobWithEightPassesCountsTheWhiteEightTimesInItsBar) {
  ProgressStores s;
  s.files({inkFile(1'000'000'000)});
  s.job(k5::printjob::PRINTING, 1, 10, "f1", startedAs(PrintMode::CMYK_W, 8, false, true, 0));
  RunningJobCard card(s.printerStores(), &s.screen);
  RunningJobDialog* dialog = openJobDialog(s, card);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "wall.korvane");
  // White reads 1.0 ml although the job has eight passes: the passes weigh on the bar's length,
  // not on the text. A start swath of 0 adds no row.
  const QList<QPair<QString, QString>> expected = {
      {"Print strategy", "Uni ↑"}, {"Speed", "8 pass"},  {"Color mode", "CMYK-W"},  {"Cyan", "2.0 ml"},
      {"Magenta", "1.0 ml"},       {"Yellow", "0.5 ml"}, {"Key (Black)", "4.0 ml"}, {"White", "1.0 ml"},
  };
  EXPECT_EQ(dialog->rows(), expected);
  // White: 1e9 x 8 is the largest; key 4e9 is half of it.
  ASSERT_EQ(dialog->bars().size(), 5u);
  EXPECT_DOUBLE_EQ(dialog->bars()[4].fill, 1.0);
  EXPECT_DOUBLE_EQ(dialog->bars()[3].fill, 0.5);
  // Cyan: 2e9 of the largest 8e9 is a quarter. The bars run cyan, magenta, yellow, key, fifth.
  EXPECT_DOUBLE_EQ(dialog->bars()[0].fill, 0.25);
  EXPECT_NE(dialog->findChild<QLabel*>("arrowUp"), nullptr);
  QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(s.dialogs("runningJobDialog").isEmpty());
}

TEST(RunningJobDialog, DirectionArrowsAndTheStartSwathRow) {
  struct Case {
    bool bidir;
    bool upwards;
    quint32 startAt;
    QString direction;
    const char* arrow;  // null: none
    QString startRow;   // empty: no row
  };
  // A bidirectional job shows no arrow whichever way it starts. The last case is the largest
  // 32-bit start swath: adding one must happen in a wider type, or the row would read 0 instead of
  // 4294967296.
  const Case cases[] = {
      {false, true, 0, "Uni ↑", "arrowUp", {}},
      {false, false, 0, "Uni ↓", "arrowDown", {}},
      {true, true, 5, "Bi", nullptr, "6"},
      {true, false, 0xFFFFFFFFu, "Bi", nullptr, "4294967296"},
  };
  for (const Case& c : cases) {
    ProgressStores s;
    s.files({inkFile(std::nullopt)});
    s.job(k5::printjob::PRINTING, 1, 10, "f1", startedAs(PrintMode::CMYK, 4, c.bidir, c.upwards, c.startAt));
    RunningJobCard card(s.printerStores(), &s.screen);
    RunningJobDialog* dialog = openJobDialog(s, card);
    ASSERT_NE(dialog, nullptr);
    const auto rows = dialog->rows();
    EXPECT_EQ(rows.front().second, c.direction);
    // The null test comes first because the "Bi" cases have no arrow name; for them both arrows
    // must be missing.
    EXPECT_EQ(dialog->findChild<QLabel*>("arrowUp") != nullptr, c.arrow && QString(c.arrow) == "arrowUp");
    EXPECT_EQ(dialog->findChild<QLabel*>("arrowDown") != nullptr, c.arrow && QString(c.arrow) == "arrowDown");
    // No fifth estimate: no white row.
    EXPECT_EQ(dialog->bars().size(), 4u);
    if (c.startRow.isEmpty()) {
      // The start swath is the last row when there is one, so looking at the last row settles both
      // outcomes.
      EXPECT_NE(rows.back().first, "Start swath");
    } else {
      EXPECT_EQ(rows.back(), qMakePair(QString("Start swath"), c.startRow));
    }
  }
}

TEST(RunningJobDialog, KeepsItsCopyWhenTheNextReportReplacesTheMessages) {
  ProgressStores s;
  s.files({inkFile(std::nullopt)});
  s.job(k5::printjob::PRINTING, 1, 10, "f1", startedAs(PrintMode::CMYK, 4, true, true, 0));
  RunningJobCard card(s.printerStores(), &s.screen);
  RunningJobDialog* dialog = openJobDialog(s, card);
  ASSERT_NE(dialog, nullptr);
  const auto before = dialog->rows();
  // Both reports the dialog was built from are replaced: the file list is now empty and the job
  // has no file. The card disappears, the dialog must not change.
  s.files({});
  s.job(k5::printjob::NONE, 0, 0, "");
  EXPECT_FALSE(card.showsCard());
  EXPECT_EQ(dialog->rows(), before);
  // Paints at once, so drawing too has to work from the dialog's own copy after the reports are
  // replaced.
  dialog->repaint();
}

TEST(InkBars, ZeroNegativeAndOversizedEstimates) {
  k5::globals::ChannelMap zero;
  zero.set_cyan(0);
  zero.set_fifth(0);
  // With every estimate zero the largest is zero too; dividing by it would give NaN, which fails
  // the comparison with 0.0.
  for (const InkBar& bar : inkBars(zero, 8)) {
    EXPECT_EQ(bar.fill, 0.0);
    EXPECT_EQ(bar.text, "0.0 ml");
  }
  k5::globals::ChannelMap negative;
  negative.set_cyan(-5'000'000'000);
  negative.set_magenta(1'000'000'000);
  const auto bars = inkBars(negative, 1);
  // A negative estimate counts as zero in the value, the fill and the text, and magenta becomes
  // the largest with a full bar.
  EXPECT_EQ(bars[0].estimate, 0);
  EXPECT_EQ(bars[0].fill, 0.0);
  EXPECT_EQ(bars[0].text, "0.0 ml");
  EXPECT_EQ(bars[1].fill, 1.0);
  // The fifth times the passes saturates instead of wrapping to a negative value.
  k5::globals::ChannelMap huge;
  huge.set_cyan(std::numeric_limits<qint64>::max());
  huge.set_fifth(std::numeric_limits<qint64>::max() / 2);
  const auto big = inkBars(huge, 0xFFFFFFFFu);
  ASSERT_EQ(big.size(), 5u);
  // Half the maximum times 4294967295 passes is held at the maximum, which equals cyan's estimate,
  // so both bars are full. The text below still shows the fifth before the multiplication.
  EXPECT_DOUBLE_EQ(big[4].fill, 1.0);
  EXPECT_DOUBLE_EQ(big[0].fill, 1.0);
  EXPECT_EQ(big[4].text,
            QString::number(static_cast<double>(std::numeric_limits<qint64>::max() / 2) / 1e9, 'f', 1) + " ml");
}

}  // namespace
}  // namespace kv::test
