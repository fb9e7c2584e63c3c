#include "foundation/theme.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using kv::Brightness;
using kv::TextRole;

TEST(MaterialSwatch, ShadesOfTheBrandColour) {
  const kv::MaterialSwatch swatch = kv::materialSwatchOf(QColor::fromRgba(0xFFCEDC00));
  EXPECT_EQ(swatch.value.rgba(), 0xFFCEDC00u);
  EXPECT_EQ(swatch.shade(500).rgba(), 0xFFCEDC00u);
  EXPECT_EQ(swatch.shade(50), QColor(250, 252, 230));
  EXPECT_EQ(swatch.shade(900), QColor(124, 132, 0));
  EXPECT_EQ(swatch.shade(400), QColor(216, 227, 51));
  EXPECT_EQ(swatch.shade(600), QColor(185, 198, 0));
  for (const auto& [key, colour] : swatch.shades) EXPECT_EQ(colour.alpha(), 255) << key;
  EXPECT_EQ(swatch.shades.size(), 10u);
}

TEST(ColorSchemes, RolesOfBothBrightnesses) {
  const kv::ColorScheme light = kv::lightColorScheme();
  const kv::ColorScheme dark = kv::darkColorScheme();
  EXPECT_EQ(light.primary.rgba(), 0xFFCEDC00u);
  EXPECT_EQ(light.onPrimary.rgba(), 0xFF000000u);
  EXPECT_EQ(dark.onPrimary.rgba(), 0xFF323E48u);
  EXPECT_EQ(light.surface.rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(dark.surface.rgba(), 0xFF2F3234u);
  EXPECT_EQ(light.errorContainer.rgba(), 0xFFF8D4D4u);
  EXPECT_EQ(dark.errorContainer.rgba(), 0xFFD32F2Fu);
  EXPECT_EQ(light.scrim.rgba(), 0x00000000u);
  EXPECT_EQ(light.inverseSurface.rgba(), 0xFF424242u);
  EXPECT_EQ(dark.onInverseSurface.rgba(), 0xFF494D50u);
  EXPECT_EQ(dark.background.rgba(), 0xFFBFD730u);
  EXPECT_EQ(dark.onBackground.rgba(), 0xFFFFFFFFu);
}

TEST(BuildAppTheme, WeightsSizesAndGreys) {
  struct Case {
    TextRole role;
    int weight;
    double size;
    bool grey;
  };
  const Case cases[] = {
      {TextRole::displayLarge, 300, 57, false},  {TextRole::headlineMedium, 300, 28, false},
      {TextRole::headlineSmall, 500, 25, false}, {TextRole::titleLarge, 500, 22, false},
      {TextRole::titleMedium, 300, 16, false},   {TextRole::bodyLarge, 400, 21, true},
      {TextRole::bodyMedium, 300, 14, true},     {TextRole::bodySmall, 400, 12, false},
      {TextRole::labelLarge, 300, 14, false},    {TextRole::labelSmall, 400, 18, true},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const kv::TextTheme theme = kv::buildAppTheme(b);
    const QRgb grey = b == Brightness::light ? 0xFF707070 : 0xFFC9C9C9;
    for (const auto& c : cases) {
      const kv::TextStyle& s = theme[c.role];
      EXPECT_EQ(s.weight, c.weight) << static_cast<int>(c.role);
      EXPECT_EQ(s.size, c.size) << static_cast<int>(c.role);
      EXPECT_EQ(s.color.has_value(), c.grey) << static_cast<int>(c.role);
      if (c.grey) {
        EXPECT_EQ(s.color->rgba(), grey);
      }
    }
  }
  const kv::TextStyle button = kv::AppTheme::dark().buttonTextStyle();
  EXPECT_EQ(button.size, 18);
  EXPECT_EQ(button.weight, 400);
  EXPECT_EQ(button.color->rgba(), 0xFF707070u);  // from the light theme's body medium
}

// Both themes draw their texts in Barlow: the dark one fell back to the platform's sans, whose
// wider letters cut file names off.
TEST(AppTheme, BothThemesUseBarlowAndApplyingRestylesOpenWidgets) {
  EXPECT_EQ(kv::AppTheme::light().fontFamily(), QStringLiteral("Barlow"));
  EXPECT_EQ(kv::AppTheme::dark().fontFamily(), QStringLiteral("Barlow"));
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  QWidget open;
  open.show();
  kv::AppTheme::light().apply(app);
  EXPECT_EQ(open.palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xFF));
  kv::AppTheme::dark().apply(app);
  EXPECT_EQ(open.palette().color(QPalette::Window).rgba(), 0xFF2F3234u);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF2F3234u);
  EXPECT_EQ(kv::AppTheme::current().colors().brightness, Brightness::dark);
  EXPECT_TRUE(app->styleSheet().contains("#ffbfd730"));
  ASSERT_FALSE(QApplication::font().families().isEmpty());
  EXPECT_EQ(QApplication::font().families().first(), QStringLiteral("Barlow"));
  kv::AppTheme::light().apply(app);
}

TEST(ThemeMode, BrightnessOfEachMode) {
  EXPECT_EQ(kv::brightnessFor(kv::ThemeMode::light, true), Brightness::light);
  EXPECT_EQ(kv::brightnessFor(kv::ThemeMode::dark, false), Brightness::dark);
  EXPECT_EQ(kv::brightnessFor(kv::ThemeMode::system, true), Brightness::dark);
  EXPECT_EQ(kv::brightnessFor(kv::ThemeMode::system, false), Brightness::light);
}

}  // namespace
