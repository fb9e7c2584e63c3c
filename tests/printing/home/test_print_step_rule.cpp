/*
 * Checks what keeps the print step closed and which hint explains it, first on inputs built by
 * hand and then on inputs derived from a printer and its options. The rule tests start from one
 * ready set of inputs and change it row by row, so a row shows just what differs. The later tests
 * take the longer path: stores are filled, printStepInputs reduces them to plain values, and
 * printStepBlock picks the first reason. Rounding to millimetres is tested by itself, up to both
 * ends of the 64-bit range.
 */
#include "printing/home/print_step_inputs.h"
#include "printing/home/print_step_rule.h"

#include "home_fixture.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <limits>

namespace kv::test {
namespace {

struct RuleRow {
  const char* name;
  PrintStepInputs inputs;
  PrintStepBlock block;
};

// The file is exactly as high as the room, 1200 against 1200, so a single millimetre more closes
// the step. Rows that test the height depend on this equality.
PrintStepInputs ready() {
  PrintStepInputs in;
  in.selectedFile = QStringLiteral("fox");
  in.upperLimit = 2'000'000;
  in.maxImageHeightMm = 1200;
  in.knownFiles = {{QStringLiteral("fox"), 1200}};
  return in;
}

// Changes a fresh set of inputs, so nothing a row alters can reach another row.
template <class F>
PrintStepInputs with(F change) {
  PrintStepInputs in = ready();
  change(in);
  return in;
}

TEST(PrintStepEnabledRule, OneTableOfStepsAndTheFirstReason) {
  const RuleRow rows[] = {
      {"ready, exactly as high as allowed", ready(), PrintStepBlock::none},
      {"one millimetre higher", with([](auto& in) { in.knownFiles[QStringLiteral("fox")] = 1201; }),
       PrintStepBlock::imageTooLarge},
      {"no file", with([](auto& in) { in.selectedFile.reset(); }), PrintStepBlock::noFileSelected},
      {"unknown file", with([](auto& in) { in.selectedFile = QStringLiteral("owl"); }), PrintStepBlock::noFileSelected},
      {"no file system", with([](auto& in) { in.knownFiles.clear(); }), PrintStepBlock::noFileSelected},
      {"no upper limit", with([](auto& in) { in.upperLimit.reset(); }), PrintStepBlock::noUpperLimit},
      {"no file outranks no limit", with([](auto& in) { in.selectedFile.reset(), in.upperLimit.reset(); }),
       PrintStepBlock::noFileSelected},
      {"negative room", with([](auto& in) { in.maxImageHeightMm = -5; }), PrintStepBlock::imageTooLarge},
      {"active job overrides everything", with([](auto& in) {
         // Two reasons to block are set as well; without the override this row would give
         // noFileSelected.
         in.jobActive = true;
         in.selectedFile.reset();
         in.upperLimit.reset();
       }),
       PrintStepBlock::none},
  };
  for (const RuleRow& row : rows) {
    SCOPED_TRACE(row.name);
    const PrintStepEnabledRule rule(row.inputs);
    EXPECT_EQ(rule.block(), row.block);
    // Just the third step follows the block. The first two stay open and the last stays closed in
    // every row, also during an active job.
    const std::array<bool, 4> expected{true, true, row.block == PrintStepBlock::none, false};
    EXPECT_EQ(rule.tests(), expected);
    // One past the end and one before the start: an index outside the four steps has to answer
    // false.
    EXPECT_FALSE(rule.enabled(4));
    EXPECT_FALSE(rule.enabled(-1));
  }
}

TEST(PrintStepEnabledRule, HintsInOrderWithTheirDetail) {
  const AppLocalizations& texts = AppLocalizations::of(QCoreApplication::instance());
  EXPECT_TRUE(printStepHint(PrintStepBlock::none, texts).title.isEmpty());
  EXPECT_EQ(printStepHint(PrintStepBlock::noFileSelected, texts).title, texts.main_pageBar_tooltip_noFileSelected());
  const auto limit = printStepHint(PrintStepBlock::noUpperLimit, texts);
  EXPECT_EQ(limit.title, texts.main_pageBar_tooltip_noUpperLimit());
  EXPECT_EQ(limit.detail, texts.main_pageBar_tooltip_noUpperLimit_content());
  const auto high = printStepHint(PrintStepBlock::imageTooLarge, texts);
  EXPECT_EQ(high.title, texts.main_pageBar_tooltip_imageTooLarge());
  EXPECT_TRUE(high.detail.isEmpty());
}

TEST(PrintStepInputs, DerivedFromThePrinterAndTheOptions) {
  HomeStores s;
  // The file is selected before the printer reports anything, so the block below comes from a
  // selection that no known file matches.
  s.options->setSelectedFile(QStringLiteral("fox"));
  // No file system report: no known files.
  EXPECT_EQ(printStepBlock(printStepInputs(s.printer, *s.options)), PrintStepBlock::noFileSelected);

  s.printer.fileAndRoom(QStringLiteral("fox"), 800, 800);
  auto in = printStepInputs(s.printer, *s.options);
  EXPECT_EQ(in.maxImageHeightMm, 800);
  EXPECT_EQ(printStepBlock(in), PrintStepBlock::none);
  // The room stays at 800 and the image grows to 801, the smallest step over the boundary.
  s.printer.fileAndRoom(QStringLiteral("fox"), 801, 800);
  EXPECT_EQ(printStepBlock(printStepInputs(s.printer, *s.options)), PrintStepBlock::imageTooLarge);

  // Top-left start without an upper limit: still closed.
  k5::settings::Settings settings;
  settings.mutable_printstartposition()->set_value(k5::settings::PRINT_START_TOP_LEFT);
  s.printer.setSettings(settings);
  // Empty drive parameters take the upper limit away, and the reason changes from the image height
  // to the missing limit.
  s.printer.setDriveParams({});
  EXPECT_EQ(printStepBlock(printStepInputs(s.printer, *s.options)), PrintStepBlock::noUpperLimit);

  // An uploaded file wins over a stored one of the same id.
  k5::filesystem::Filesystem fs;
  (*fs.mutable_files())["fox"].set_printheight(10);
  (*fs.mutable_uploadfiles())["fox"].set_printheight(20);
  (*fs.mutable_uploadfiles())["owl"].set_printheight(30);
  // The id fox stands in both maps with 10 and 20 and must give 20; owl is in the uploads alone
  // and must still be found.
  const auto known = knownPrintFiles(fs);
  EXPECT_EQ(known.at(QStringLiteral("fox")), 20u);
  EXPECT_EQ(known.at(QStringLiteral("owl")), 30u);
  EXPECT_TRUE(knownPrintFiles(std::nullopt).empty());

  // A paused job still counts as active.
  s.printer.printState(k5::printjob::PAUSED);
  EXPECT_TRUE(printStepInputs(s.printer, *s.options).jobActive);
}

TEST(PrintStepInputs, MillimetreRoundingNeverOverflows) {
  // Halves round away from zero. The largest value ends in 807, so it rounds up to max / 1000 + 1;
  // adding 500 before the division would overflow there, and subtracting 500 would do so at the
  // smallest value.
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(roundedMillimetres(1499), 1);
  EXPECT_EQ(roundedMillimetres(1500), 2);
  EXPECT_EQ(roundedMillimetres(-1500), -2);
  EXPECT_EQ(roundedMillimetres(-1499), -1);
  EXPECT_EQ(roundedMillimetres(max), max / 1000 + 1);
  EXPECT_EQ(roundedMillimetres(min), min / 1000 - 1);
}

}  // namespace
}  // namespace kv::test
