/*
 * Checks the light and dark themes twice: as values, by comparing colours, text styles and
 * contrast ratios, and as drawn, by showing widgets, grabbing them and measuring their pixels. The
 * value tests read the schemes and the AppTheme objects directly; pairsOf turns a theme into a
 * list of foregrounds and backgrounds with the contrast they need. The drawn tests apply a theme
 * to the running QApplication, let events run and then grab. Applying a theme changes the palette,
 * font and style sheet of the whole process, so tests that apply the dark theme end by applying
 * the light one.
 */
#include "foundation/theme.h"
#include "foundation/widgets/toggle_switch.h"
#include "support/widget_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QWidget>

#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// The brand colour is (206, 220, 0) and stands unchanged at 500. Lower keys mix in white: 50 takes
// 90 % of the way, so red goes from 206 to 206 + 0.9 * 49 = 250.1, kept as 250. Higher keys
// darken: 900 keeps 60 %, so red becomes 123.6, kept as 124. Keys 400 and 600 lie 20 % towards
// white and 10 % towards black.
TEST(MaterialSwatch, ShadesOfTheBrandColour) {
  const kv::MaterialSwatch swatch = kv::materialSwatchOf(QColor::fromRgba(0xFFCEDC00));
  EXPECT_EQ(swatch.value.rgba(), 0xFFCEDC00u);
  EXPECT_EQ(swatch.shade(500).rgba(), 0xFFCEDC00u);
  EXPECT_EQ(swatch.shade(50), QColor(250, 252, 230));
  EXPECT_EQ(swatch.shade(900), QColor(124, 132, 0));
  EXPECT_EQ(swatch.shade(400), QColor(216, 227, 51));
  EXPECT_EQ(swatch.shade(600), QColor(185, 198, 0));
  // Mixing must not touch the alpha: a translucent shade would look different on each background
  // it is drawn on.
  for (const auto& [key, colour] : swatch.shades) EXPECT_EQ(colour.alpha(), 255) << key;
  EXPECT_EQ(swatch.shades.size(), 10u);
}

// The numbers are ARGB with alpha first, so the light scrim of all zeros is fully transparent, not
// black. The dark background role holds a bright green while the dark surface is the near-black
// grey; code that fills a window has to take surface, not background.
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

// Only the roles marked grey carry a colour of their own. The others must leave it unset, which
// lets a text take the colour of the place where it is drawn.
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
  // Weights and sizes are the same in both brightnesses; only the grey differs, darker on the
  // light surface and lighter on the dark one.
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
  // The dark theme's button text uses the light theme's grey, 0xFF707070, and not the dark grey
  // 0xFFC9C9C9 checked above.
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
  // The cast gives null when the running application is only a QCoreApplication, which has no
  // palette, font or style sheet to theme.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  // The widget is shown before any theme is applied, so the palette checks prove that a change
  // reaches windows that are already open.
  QWidget open;
  open.show();
  kv::AppTheme::light().apply(app);
  EXPECT_EQ(open.palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xFF));
  kv::AppTheme::dark().apply(app);
  EXPECT_EQ(open.palette().color(QPalette::Window).rgba(), 0xFF2F3234u);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF2F3234u);
  EXPECT_EQ(kv::AppTheme::current().colors().brightness, Brightness::dark);
  // The style sheet writes colours as #AARRGGBB; this one is the dark scheme's background role,
  // which shows that the sheet was rebuilt for the dark theme.
  EXPECT_TRUE(app->styleSheet().contains("#ffbfd730"));
  ASSERT_FALSE(QApplication::font().families().isEmpty());
  EXPECT_EQ(QApplication::font().families().first(), QStringLiteral("Barlow"));
  // Later tests in the same process would otherwise start with the dark theme.
  kv::AppTheme::light().apply(app);
}

// A property the theme's rules select on restyles the widget and what lies in it, as a style
// sheet of its own did: a drop-down inside measures itself again (the print options' mode
// chooser kept the width of its old look and cut "Custom").
TEST(AppTheme, AStylePropertyRestylesTheWidgetAndWhatLiesInIt) {
  ScopedTheme theme;
  // The extra rule matches a combo box only inside a widget whose roomy property is true. It is
  // added before the row is shown, so the first measurement already includes it as a rule that
  // does not match.
  qApp->setStyleSheet(qApp->styleSheet() + QStringLiteral("QWidget[roomy=\"true\"] QComboBox { padding-left: 60px; }"));
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  auto* chooser = new QComboBox(&row);
  chooser->addItems({QStringLiteral("CMYK"), QStringLiteral("Custom")});
  layout->addWidget(chooser);
  row.show();
  const int narrow = chooser->sizeHint().width();
  // Qt does not look at property selectors again when a property merely changes. The helper
  // therefore has to make the style treat the row and its descendants anew, because the padding
  // lands on the combo box and not on the row itself.
  setStyleProperty(&row, "roomy", true);
  EXPECT_EQ(row.property("roomy"), QVariant(true));
  // The rule's 60 px replace whatever left padding the combo box had, so the width may grow by
  // somewhat less; 50 px leaves room for that. Going back must also work, to within 10 px of the
  // first width.
  EXPECT_GE(chooser->sizeHint().width(), narrow + 50);
  setStyleProperty(&row, "roomy", false);
  EXPECT_LT(chooser->sizeHint().width(), narrow + 10);
}

// The second argument tells whether the platform is dark and counts only in system mode. The first
// two cases pass the opposite of the fixed mode to show that it is ignored there.
TEST(ThemeMode, BrightnessOfEachMode) {
  EXPECT_EQ(kv::brightnessFor(kv::ThemeMode::light, true), Brightness::light);
  EXPECT_EQ(kv::brightnessFor(kv::ThemeMode::dark, false), Brightness::dark);
  EXPECT_EQ(kv::brightnessFor(kv::ThemeMode::system, true), Brightness::dark);
  EXPECT_EQ(kv::brightnessFor(kv::ThemeMode::system, false), Brightness::light);
}

}  // namespace

namespace {

// One foreground on one background with the least contrast ratio it may have; what names the pair
// in a failure message.
struct Pair {
  const char* what;
  QColor foreground, background;
  double minimum;
};

// The opaque colour that results from painting top at the given alpha over bottom, mixed per
// channel. A contrast ratio needs the colour as seen, not the translucent one. With the brand
// colour at 0.10 on white, red becomes 0.1 * 206 + 0.9 * 255 = 250.1 of 255. Alpha has to lie
// between 0 and 1, or the channels leave the range that fromRgbF accepts.
QColor over(QColor top, double alpha, const QColor& bottom) {
  return QColor::fromRgbF(static_cast<float>(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                          static_cast<float>(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                          static_cast<float>(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

// The text/fill pairs the screens draw, per theme.
std::vector<Pair> pairsOf(const kv::AppTheme& t) {
  const kv::ColorScheme& c = t.colors();
  const kv::ReadableColors& r = t.readable();
  // Text and icons are held to separate minimums; in the list only the two focus rings use the
  // icon one.
  const double text = kv::kMinTextContrast, icon = kv::kMinIconContrast;
  const QColor button = QColor::fromRgba(kv::kButtonColor);
  // The ring's colour depends on the theme: secondary on the light surface, primary on the dark
  // one.
  const QColor ring = c.brightness == Brightness::light ? c.secondary : c.primary;
  return {
      {"text on the surface", c.onSurface, c.surface, text},
      {"text on the surface variant", c.onSurfaceVariant, c.surfaceVariant, text},
      {"grey body text", t.textColor(TextRole::bodyMedium), c.surface, text},
      {"grey large body text", t.textColor(TextRole::bodyLarge), c.surface, text},
      {"grey field label", t.textColor(TextRole::labelSmall), c.surface, text},
      {"placeholder", t.palette().color(QPalette::PlaceholderText), c.surface, text},
      {"link", t.palette().color(QPalette::Link), c.surface, text},
      {"accent text on the surface", r.accent, c.surface, text},
      {"accent text on the surface variant", r.accent, c.surfaceVariant, text},
      {"accent text on a selected tile", r.accent, over(c.primary, 0.10, c.surface), text},
      {"error text on the surface", r.error, c.surface, text},
      {"error text on the surface variant", r.error, c.surfaceVariant, text},
      {"disabled text on the surface", r.disabled, c.surface, text},
      {"text on a red banner", r.onError, c.error, text},
      {"text on the error container", r.onErrorContainer, c.errorContainer, text},
      {"highlighted menu entry", c.onPrimary, c.primary, text},
      {"checked step", c.onPrimary, c.primary, text},
      {"button label", QColor(Qt::black), button, text},
      {"disabled button label", QColor(Qt::black), QColor::fromRgba(kv::kButtonDisabledColor), text},
      {"message bar and tooltip", c.onInverseSurface, c.inverseSurface, text},
      {"primary container", c.onPrimaryContainer, c.primaryContainer, text},
      {"secondary fill", c.onSecondary, c.secondary, text},
      {"focus ring on the surface", ring, c.surface, icon},
      {"focus ring on a button", c.secondary, button, icon},
  };
}

// Runs the same list for both themes. A new colour combination on a screen is covered only once it
// has an entry in pairsOf, and the message gives both colours and the ratio, enough to adjust one
// of them.
TEST(ThemeContrast, EveryTextAndIconPairReadsInBothThemes) {
  for (const kv::AppTheme& theme : {kv::AppTheme::light(), kv::AppTheme::dark()}) {
    const char* name = theme.colors().brightness == Brightness::light ? "light" : "dark";
    for (const Pair& p : pairsOf(theme)) {
      const double ratio = kv::contrastRatio(p.foreground, p.background);
      EXPECT_GE(ratio, p.minimum) << name << ": " << p.what << " " << p.foreground.name().toStdString() << " on "
                                  << p.background.name().toStdString() << " is " << ratio << ":1";
    }
  }
}

// Anchors the formula that the other contrast tests rely on. The ratio is (L1 + 0.05) / (L2 +
// 0.05) with the lighter luminance on top, so black and white give 1.05 / 0.05 = 21 and equal
// colours give 1, the lowest possible value.
TEST(ThemeContrast, RatioOfKnownPairs) {
  EXPECT_NEAR(kv::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(kv::contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
  // The accent on white, as the screens once drew it: about 1.5:1.
  EXPECT_NEAR(kv::contrastRatio(QColor::fromRgba(kv::kBrandColor), Qt::white), 1.51, 0.01);
  EXPECT_NEAR(kv::contrastRatio(QColor(0x70, 0x70, 0x70), Qt::white), 4.95, 0.01);
}

}  // namespace

namespace {

// How an indicator reads as drawn: its outer pixels (a band 3 px inwards) against the colour
// that lies most around it, taking the strongest colour that has a share of the band.
double edgeContrast(const QImage& image, const QRect& r) {
  // Pixels are counted per colour: around holds those within 3 px outside r, edge those within 3
  // px inside its border. What lies deeper, such as a check mark, is not counted.
  std::map<QRgb, int> around;
  std::map<QRgb, int> edge;
  int edgeTotal = 0;
  const QRect outer = r.adjusted(-3, -3, 3, 3);
  const QRect inner = r.adjusted(3, 3, -3, -3);
  for (int y = outer.top(); y <= outer.bottom(); ++y) {
    for (int x = outer.left(); x <= outer.right(); ++x) {
      // The outer rectangle can reach past the image when the indicator sits near its border.
      if (!image.valid(x, y)) continue;
      const QRgb pixel = image.pixel(x, y) | 0xFF000000u;
      if (!r.contains(x, y)) {
        ++around[pixel];
      } else if (!inner.contains(x, y)) {
        ++edge[pixel];
        ++edgeTotal;
      }
    }
  }
  // With nothing to compare, 0 is below any real ratio, so a misplaced rectangle fails the test
  // instead of passing it.
  if (around.empty() || edgeTotal == 0) return 0;
  const QRgb ground =
      std::max_element(around.begin(), around.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  double best = 1;
  for (const auto& [pixel, count] : edge) {
    // Drops colours that cover under 8 % of the band, so that a few stray or blended pixels cannot
    // carry the result. A 16 x 16 indicator has 256 - 100 = 156 band pixels, so a colour needs at
    // least 13 of them.
    if (count < edgeTotal * 0.08) continue;
    best = std::max(best, kv::contrastRatio(QColor(pixel), QColor(ground)));
  }
  return best;
}

// One row of the indicator table: make builds the widget in a given state as a child of the page,
// which then owns it, and indicator returns the part to measure in the widget's own coordinates.
struct Shown {
  const char* what;
  std::function<QWidget*(QWidget*)> make;
  std::function<QRect(QWidget*)> indicator;
};

// Asks the style where it draws the indicator, since that place depends on the style and the
// widget's size. The option takes the widget's current rectangle, so the layout must have run
// before this is called.
QRect buttonIndicator(QWidget* w, QStyle::SubElement element) {
  QStyleOptionButton option;
  option.initFrom(w);
  return w->style()->subElementRect(element, &option, w);
}

// Radio buttons, check boxes and switches, set and unset, read 3:1 against the surface in both
// themes: the platform's grey outlines vanished on both surfaces and the set switch's accent
// track read 1.5:1 on white.
TEST(ThemeIndicators, EveryIndicatorReadsAgainstTheSurfaceInBothThemes) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  // The outer call fixes the state and returns the factory. The inner lambda copies on, because it
  // runs long after the outer call has returned.
  const auto radio = [](bool on) {
    return [on](QWidget* parent) {
      auto* r = new QRadioButton(parent);
      // Lets the button hold the state it is given, independent of other radio buttons under the
      // same parent.
      r->setAutoExclusive(false);
      r->setChecked(on);
      return static_cast<QWidget*>(r);
    };
  };
  const auto box = [](bool on) {
    return [on](QWidget* parent) {
      auto* b = new QCheckBox(QStringLiteral("Save as default"), parent);
      b->setChecked(on);
      return static_cast<QWidget*>(b);
    };
  };
  const auto toggle = [](bool on) {
    return [on](QWidget* parent) {
      auto* t = new kv::ToggleSwitch(parent);
      t->setChecked(on);
      return static_cast<QWidget*>(t);
    };
  };
  const auto radioRect = [](QWidget* w) { return buttonIndicator(w, QStyle::SE_RadioButtonIndicator); };
  const auto boxRect = [](QWidget* w) { return buttonIndicator(w, QStyle::SE_CheckBoxIndicator); };
  // The switch keeps a margin for its focus ring around the track.
  const auto track = [](QWidget* w) { return static_cast<kv::ToggleSwitch*>(w)->trackRect(); };
  const std::vector<Shown> shown = {
      {"unset radio button", radio(false), radioRect},
      {"set radio button", radio(true), radioRect},
      {"unset check box", box(false), boxRect},
      {"set check box", box(true), boxRect},
      {"switch off", toggle(false), track},
      {"switch on", toggle(true), track},
  };
  for (const kv::AppTheme& theme : {kv::AppTheme::light(), kv::AppTheme::dark()}) {
    theme.apply(app);
    const char* name = theme.colors().brightness == Brightness::light ? "light" : "dark";
    for (const Shown& s : shown) {
      // A fresh page for each case keeps earlier widgets out of the picture; leaving the block
      // deletes the page together with its children.
      QWidget page;
      page.setAttribute(Qt::WA_StyledBackground);
      page.setAutoFillBackground(true);
      auto* row = new QHBoxLayout(&page);
      row->setContentsMargins(12, 12, 12, 12);
      QWidget* w = s.make(&page);
      row->addWidget(w);
      page.resize(240, 64);
      page.show();
      // Show and layout events have to run first, or the widget may not have its final place and
      // size when it is grabbed and measured.
      QCoreApplication::processEvents();
      const QImage image = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
      // The indicator's rectangle is relative to the widget, but the image shows the page, so it
      // is moved by the widget's position there.
      const QRect r = s.indicator(w).translated(w->mapTo(&page, QPoint(0, 0)));
      EXPECT_GE(edgeContrast(image, r), kv::kMinIconContrast) << name << ": " << s.what;
    }
  }
  kv::AppTheme::light().apply(app);
}

// A disabled button recedes: on the dark surface its fill is no lighter than an enabled
// button's (the light grey read as the highlighted one), and its label reads weaker.
TEST(ThemeButtons, DisabledButtonIsNotDrawnHighlighted) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  // The ratio to black is (L + 0.05) / 0.05, which grows with the luminance L, so comparing two
  // such ratios compares brightness.
  const auto luminance = [](const QColor& c) { return kv::contrastRatio(c, Qt::black); };
  for (const kv::AppTheme& theme : {kv::AppTheme::light(), kv::AppTheme::dark()}) {
    theme.apply(app);
    const char* name = theme.colors().brightness == Brightness::light ? "light" : "dark";
    QWidget page;
    page.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&page);
    auto* enabled = new QPushButton(QStringLiteral("App change log"), &page);
    auto* disabled = new QPushButton(QStringLiteral("Printer change log"), &page);
    disabled->setEnabled(false);
    row->addWidget(enabled);
    row->addWidget(disabled);
    page.show();
    QCoreApplication::processEvents();
    const QImage on = enabled->grab().toImage();
    const QImage off = disabled->grab().toImage();
    // Six pixels in from the left at half height lies beside the centred label, so the sample is
    // the button's fill.
    const QColor onFill = on.pixelColor(6, on.height() / 2), offFill = off.pixelColor(6, off.height() / 2);
    if (theme.colors().brightness == Brightness::dark) {
      EXPECT_LT(luminance(offFill), luminance(onFill)) << name << ": " << offFill.name().toStdString();
      // Nearer the surface than the enabled fill is.
      EXPECT_LT(kv::contrastRatio(offFill, theme.colors().surface), kv::contrastRatio(onFill, theme.colors().surface))
          << name;
    }
    // The label as drawn: the pixel farthest from the fill.
    const auto labelContrast = [](const QImage& image, const QColor& fill) {
      // Starts at 1, the ratio of the fill to itself, and rises to the strongest contrast found in
      // the image. Smoothed letter edges lie between label and fill, so they do not decide the
      // maximum.
      double best = 1;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) best = std::max(best, kv::contrastRatio(image.pixelColor(x, y), fill));
      }
      return best;
    };
    // Both labels are measured against their own fill, so the comparison holds even where the two
    // fills differ; it runs in both themes, unlike the fill check.
    EXPECT_LT(labelContrast(off, offFill), labelContrast(on, onFill)) << name;
  }
  kv::AppTheme::light().apply(app);
}

}  // namespace
}  // namespace kv::test
