// The ink map of a print file and its views: the white-ink table and the per-channel rows.
#include "prepare/info/ink_amounts.h"

#include "foundation/units.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/app_localizations_scope.h"
#include "support/languages.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv::test {
namespace {

// Gives the rows a parent window with an English localization scope, from which they take their
// texts.
struct Host {
  Host() { new AppLocalizationsScope(QStringLiteral("en"), &window); }
  QWidget window;
};

TEST(InkAmounts, DropletsBecomePicolitresInChannelOrder) {
  // One droplet counts as 12.4 picolitres, so 1000000 droplets are 12.4e6. A millilitre is 1e9
  // picolitres: the first total shows as 0.0 ml, and 100000000 droplets, 1.24e9, as 1.2 ml.
  const InkMap map = inkMapFromDroplets({1000000, 100000000, 0, 1, 18446744073709551615ull});
  ASSERT_EQ(map.size(), 5u);
  EXPECT_EQ(map[0].first, Channel::cyan);
  EXPECT_EQ(map[4].first, Channel::fifth);
  EXPECT_DOUBLE_EQ(map[0].second, 12.4e6);
  EXPECT_EQ(formatMillilitres(map[0].second), "0.0 ml");
  EXPECT_EQ(formatMillilitres(map[1].second), "1.2 ml");
  // The last total is the largest unsigned 64-bit value. Passed through a signed type it would
  // become -1 and give a negative amount.
  EXPECT_GT(map[4].second, 0) << "counts of 2^63 and above stay positive";
  // Fewer than five totals read as 0.
  const InkMap shortMap = inkMapFromDroplets({5});
  EXPECT_EQ(inkAmount(shortMap, Channel::key), 0);
  EXPECT_EQ(formatMillilitres(std::numeric_limits<double>::infinity()), "–");
}

TEST(InkAmounts, TheNeedTableHalvesAndDoublesTheEightPassNeed) {
  // The table is given the middle value, 3e9 picolitres or 3.0 ml, and derives the outer two from
  // it as 1.5 and 6.0.
  InkNeedTable table(3e9);
  EXPECT_EQ(table.values(), (QStringList{"1.5 ml", "3.0 ml", "6.0 ml"}));
}

TEST(InkAmounts, RowsScaleToTheLargestAmountAndTheFifthShowsOnlyWithInk) {
  Host host;
  // The fifth channel has the largest amount and sets the scale for all the rows: cyan is 2e9 /
  // 8e9 = 0.25 and key 4e9 / 8e9 = 0.5. Scaled among the four colours alone, key would fill its
  // bar.
  const InkMap map{
      {Channel::cyan, 2e9}, {Channel::magenta, 1e9}, {Channel::yellow, 0}, {Channel::key, 4e9}, {Channel::fifth, 8e9}};
  EXPECT_DOUBLE_EQ(InkAmountRow(map, Channel::cyan, &host.window).fraction(), 0.25);
  EXPECT_DOUBLE_EQ(InkAmountRow(map, Channel::key, &host.window).fraction(), 0.5);
  EXPECT_EQ(InkAmountRow(map, Channel::magenta, &host.window).amountText(), "1.0 ml");
  InkAmountRow fifth(map, Channel::fifth, &host.window);
  EXPECT_FALSE(fifth.isEmptyRow());
  EXPECT_NE(fifth.findChild<InkNeedTable*>(), nullptr);

  const InkMap none{
      {Channel::cyan, 0}, {Channel::magenta, 0}, {Channel::yellow, 0}, {Channel::key, 0}, {Channel::fifth, 0}};
  // Here the largest amount is 0, so the fraction has to be set to 0 without dividing; 0 / 0 would
  // give a NaN as the bar's length.
  EXPECT_EQ(InkAmountRow(none, Channel::cyan, &host.window).fraction(), 0) << "no ink: empty bars";
  InkAmountRow noFifth(none, Channel::fifth, &host.window);
  EXPECT_TRUE(noFifth.isEmptyRow());
  // The empty fifth row builds no label at all, so nothing of it can show.
  EXPECT_EQ(noFifth.findChild<QLabel*>(), nullptr);
}

// A bar fills from the start side of its row: from the right in a right-to-left window.
TEST(InkAmounts, ABarFillsFromTheStartSide) {
  // Cyan is a quarter of key, the largest amount, so its bar is filled at one end and empty at the
  // other. A full or empty bar would look the same in both directions.
  const InkMap map{
      {Channel::cyan, 1e9}, {Channel::magenta, 0}, {Channel::yellow, 0}, {Channel::key, 4e9}, {Channel::fifth, 0}};
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    Host host;
    host.window.setLayoutDirection(direction);
    auto* row = new InkAmountRow(map, Channel::cyan, &host.window);
    row->resize(400, row->sizeHint().height());
    host.window.show();
    QWidget* bar = nullptr;
    for (QWidget* child : row->findChildren<QWidget*>()) {
      // The bar has no object name, so it is found by its height of 15 among the children that are
      // not labels. A change to that height, or another child of the same height, breaks this
      // search.
      if (child->height() == 15 && qobject_cast<QLabel*>(child) == nullptr) bar = child;
    }
    ASSERT_NE(bar, nullptr);
    QImage image(bar->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before rendering. White differs from
    // the grey of the bar's empty part, which keeps unpainted pixels from passing as that grey.
    image.fill(Qt::white);
    bar->render(&image);
    const QColor grey(0xFF9E9E9E);
    const int y = bar->height() / 2;
    // The two samples mirror each other, each with six pixels between it and its end of the bar.
    // That is well inside the filled quarter on one side and the empty part on the other.
    const QColor left = image.pixelColor(6, y);
    const QColor right = image.pixelColor(bar->width() - 7, y);
    if (direction == Qt::LeftToRight) {
      EXPECT_NE(left, grey);
      EXPECT_EQ(right, grey);
    } else {
      EXPECT_EQ(left, grey);
      EXPECT_NE(right, grey);
    }
  }
}

// The white row's label is followed by ":" at once in every language ("Blanc:" in French).
TEST(InkAmounts, TheWhiteLabelTakesTheSameColonInEveryLanguage) {
  // The map leaves out three channels, and the fifth has ink, without which its row would have no
  // label to check.
  const InkMap map{{Channel::cyan, 1e9}, {Channel::fifth, 2e9}};
  for (const QString& code : translatedLanguageCodes()) {
    SCOPED_TRACE(code.toStdString());
    QWidget window;
    new AppLocalizationsScope(code, &window);
    InkAmountRow fifth(map, Channel::fifth, &window);
    const QString white = lookupAppLocalizations(code)->general_color_channel_fifth();
    const QLabel* label = fifth.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), white + u':');
  }
}

}  // namespace
}  // namespace kv::test
