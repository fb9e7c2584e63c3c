// The named glyph table draws, in the shipped icon fonts, the icon each name says: the glyph of
// the code point is the one the font's ligature of the name gives.
#include "foundation/fonts.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/glyphs.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kv::test {
namespace {

// One icon reached by two routes: `name` is shaped through the font's ligatures, `glyph` is looked
// up directly, and the test expects both to end at the same glyph index.
struct Named {
  const char* name;  // as the icon fonts name it
  char16_t glyph;
  // Rows that leave this out get false and are checked in both families; a true row is skipped
  // unless the symbols family is under test.
  bool symbolsOnly = false;
};

// The list is built on the first call and shared by the runs for both families, so the reference
// stays valid between them.
const std::vector<Named>& table() {
  static const std::vector<Named> all = {
      {"add", glyph::add},
      {"arrow_back", glyph::arrowBack},
      {"arrow_downward", glyph::arrowDownward},
      {"arrow_drop_down", glyph::arrowDropDown},
      {"arrow_forward", glyph::arrowForward},
      {"arrow_right", glyph::arrowRight},
      {"arrow_right_alt", glyph::arrowRightAlt},
      {"arrow_upward", glyph::arrowUpward},
      {"av_timer", glyph::avTimer},
      {"build", glyph::build},
      {"check", glyph::check},
      {"chevron_left", glyph::chevronLeft},
      {"chevron_right", glyph::chevronRight},
      {"close", glyph::close},
      {"control_camera", glyph::controlCamera},
      {"delete", glyph::delete_},
      {"description", glyph::description},
      {"directions_run", glyph::directionsRun},
      {"directions_walk", glyph::directionsWalk},
      {"download", glyph::download},
      {"edit", glyph::edit},
      {"error", glyph::error},
      {"file_download", glyph::fileDownload},
      {"folder_open", glyph::folderOpen},
      {"grain", glyph::grain},
      {"help", glyph::help},
      {"home", glyph::home},
      {"image", glyph::image},
      {"info", glyph::info},
      {"keyboard_arrow_up", glyph::keyboardArrowUp},
      {"link", glyph::link},
      {"link_off", glyph::linkOff},
      {"menu", glyph::menu},
      {"more_vert", glyph::moreVert},
      {"my_location", glyph::myLocation},
      {"opacity", glyph::opacity},
      {"open_with", glyph::openWith},
      {"palette", glyph::palette},
      {"pause", glyph::pause},
      {"photo_prints", glyph::photoPrints, true},
      {"photo_size_select_large", glyph::photoSizeSelectLarge},
      {"play_arrow", glyph::playArrow},
      {"print", glyph::print},
      {"refresh", glyph::refresh},
      {"save", glyph::save},
      {"settings", glyph::settings},
      {"settings_applications", glyph::settingsApplications},
      {"settings_backup_restore", glyph::settingsBackupRestore},
      {"straighten", glyph::straighten},
      {"thermostat", glyph::thermostat},
      {"timer", glyph::timer},
      {"tune", glyph::tune},
      {"vertical_align_bottom", glyph::verticalAlignBottom},
      {"vertical_align_top", glyph::verticalAlignTop},
      {"volume_up", glyph::volumeUp},
      {"warning", glyph::warning},
      {"wb_sunny", glyph::wbSunny},
      {"whatshot", glyph::whatshot},
      {"wifi", glyph::wifi},
      {"wifi_off", glyph::wifiOff},
  };
  return all;
}

// The glyph indexes the font shapes `text` into.
std::vector<quint32> shaped(const QString& text, const QFont& font) {
  // Shaping is what applies the ligatures: the three letters of "add" come out as one index if the
  // font joins them, and as three if it does not.
  QTextLayout layout(text, font);
  layout.beginLayout();
  // A layout without a line yields no glyph runs. The huge width keeps a long name from being
  // broken across lines.
  layout.createLine().setLineWidth(1e6);
  layout.endLayout();
  std::vector<quint32> out;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (quint32 index : run.glyphIndexes()) out.push_back(index);
  }
  return out;
}

// The parameter is a family name, so the whole table is checked once for each font.
class GlyphTable : public ::testing::TestWithParam<const char*> {
 protected:
  // Runs once before the first test of the suite, because the families must be registered before
  // they can be looked up.
  static void SetUpTestSuite() { loadApplicationFonts(); }
};

TEST_P(GlyphTable, EveryNameDrawsItsIcon) {
  const char* family = GetParam();
  // Qt quietly substitutes another font for an unknown family, and the comparisons below would
  // then describe the wrong font.
  ASSERT_TRUE(QFontDatabase::hasFamily(QString::fromLatin1(family))) << family;
  const QFont font = glyphFont(family, 24);
  const QRawFont raw = QRawFont::fromFont(font);
  // The raw font is the one Qt really resolved, so its name shows whether a substitution took
  // place.
  ASSERT_EQ(raw.familyName(), QString::fromLatin1(family));
  const bool symbols = QLatin1String(family) == QLatin1String(kSymbolsFontFamily);
  for (const Named& entry : table()) {
    if (entry.symbolsOnly && !symbols) continue;
    const QChar code(entry.glyph);
    quint32 index = 0;
    // Room for one index on the way in, the number written on the way out; a single UTF-16 unit
    // needs no more than one.
    int count = 1;
    ASSERT_TRUE(raw.glyphIndexesForChars(&code, 1, &index, &count));
    // Index 0 is the font's missing-glyph shape, which a successful lookup can still return.
    EXPECT_NE(index, 0u) << entry.name << " has no glyph in " << family;
    // The whole vector is compared, so a name that falls apart into letters fails even if its
    // first index happened to match.
    EXPECT_EQ(shaped(QString::fromLatin1(entry.name), font), std::vector<quint32>{index})
        << entry.name << " in " << family << " is not U+" << QString::number(entry.glyph, 16).toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(BothIconFonts, GlyphTable, ::testing::Values(kIconsFontFamily, kSymbolsFontFamily));

TEST(GlyphToolButton, ShowsTheGlyphAsFlatText) {
  QWidget parent;
  QToolButton* button = glyphToolButton(glyph::add, QStringLiteral("addButton"), QStringLiteral("Add"), &parent, 28);
  EXPECT_EQ(button->parent(), &parent);
  EXPECT_EQ(button->objectName(), QStringLiteral("addButton"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Add"));
  // The code point is written out here instead of taken from `glyph::add`, so a changed constant
  // fails too.
  EXPECT_EQ(button->text(), QString(QChar(0xE145)));
  EXPECT_EQ(button->font().family(), QString::fromLatin1(kIconsFontFamily));
  EXPECT_EQ(button->font().pixelSize(), 28);
  EXPECT_TRUE(button->autoRaise());
}

TEST(GlyphText, IsTheOneCodePoint) {
  EXPECT_EQ(glyphText(glyph::arrowUpward), QString(QChar(0xE5D8)));
  EXPECT_EQ(glyphFont(kSymbolsFontFamily, 20).pixelSize(), 20);
}

}  // namespace
}  // namespace kv::test
