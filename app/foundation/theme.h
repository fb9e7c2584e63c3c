#pragma once
// The application's light and dark themes: colour schemes, text styles and component styles.
// Every screen takes its colours and text styles from the current theme.
#include "foundation/theme_mode.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <array>
#include <map>
#include <optional>

class QApplication;
class QVariant;
class QWidget;

namespace kv {

enum class Brightness { light, dark };

// A base colour and its ten shades 50..900.
struct MaterialSwatch {
  QColor value;
  std::map<int, QColor> shades;
  QColor shade(int key) const;
};
MaterialSwatch materialSwatchOf(QColor color);

struct ColorScheme {
  Brightness brightness = Brightness::light;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor background, onBackground, surface, onSurface, surfaceVariant, onSurfaceVariant;
  QColor outline, outlineVariant, shadow, scrim;
  QColor inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
};
ColorScheme lightColorScheme();
ColorScheme darkColorScheme();

enum class TextRole {
  displayLarge,
  displayMedium,
  displaySmall,
  headlineLarge,
  headlineMedium,
  headlineSmall,
  titleLarge,
  titleMedium,
  titleSmall,
  bodyLarge,
  bodyMedium,
  bodySmall,
  labelLarge,
  labelMedium,
  labelSmall,
};
inline constexpr int kTextRoleCount = 15;

struct TextStyle {
  int weight = 400;             // 100..900
  double size = 14;             // logical pixels
  std::optional<QColor> color;  // none: the surface's text colour
  QFont font(const QString& family) const;
};

struct TextTheme {
  std::array<TextStyle, kTextRoleCount> styles;
  const TextStyle& operator[](TextRole role) const { return styles[static_cast<int>(role)]; }
  TextStyle& operator[](TextRole role) { return styles[static_cast<int>(role)]; }
};
// The toolkit's default text theme with the application's weights, sizes and greys.
TextTheme buildAppTheme(Brightness brightness);

inline constexpr QRgb kBrandColor = 0xFFCEDC00;
inline constexpr QRgb kButtonColor = 0xFFBFD730;
// The buttons' foreground on that face, in either theme.
inline constexpr QRgb kButtonTextColor = 0xFF000000;
inline constexpr QRgb kButtonDisabledColor = 0xFFC9C9C9;
inline constexpr QRgb kSliderTrackColor = 0xFFDDF45C;
// The fill of a progress bar that follows an upload.
inline constexpr QRgb kUploadProgressColor = 0xFF2196F3;
// Marks a setting that differs from its default.
inline constexpr QRgb kChangedSettingColor = 0xFFFCCD32;

// A disabled button's fill and label: the theme's grey on the light surface; on the dark surface a
// fill near it, since the light grey stood out brighter than the enabled buttons.
QColor disabledButtonColor(const ColorScheme& scheme);
QColor disabledButtonTextColor(const ColorScheme& scheme);

// Colours for text and thin icons, each readable against the fill it is drawn on (at least
// 4.5:1). The palette's accent and error colours are fills: the accent on white and the error red
// on the dark surface fall far below that, so text takes these instead.
struct ReadableColors {
  QColor accent;            // the accent as text or a thin icon on the surface: a selected tab, a chosen file
  QColor error;             // error texts on the surface
  QColor disabled;          // disabled entries and tabs, still readable on the surface
  QColor onError;           // text and icons on the error colour used as a fill (the red banners)
  QColor onErrorContainer;  // text and icons on the error container
};
ReadableColors readableColors(const ColorScheme& scheme);

// The focus ring on the surface: the secondary colour in the light scheme, the primary (lime)
// in the dark one, where each reads against the surface.
QColor focusRingColor(const ColorScheme& scheme);

// The value of a field that cannot be edited: the text colour at half opacity.
QColor disabledValueColor(const ColorScheme& scheme);
// Its outline: the outline colour at 38 %, as faded as the other disabled controls.
QColor disabledOutlineColor(const ColorScheme& scheme);

// The fill of a selected entry or choice and the text on it, standing out at least 3:1 from the
// surface in both schemes.
struct SelectionColors {
  QColor fill;
  QColor onFill;
};
SelectionColors selectionColors(const ColorScheme& scheme);

// A widget drawing the selected entry of a menu or list of its own sets this property to true,
// so that checks read it like a list's selected row.
inline constexpr const char* kSelectedEntryProperty = "selectedEntry";
// Set (true) on a widget that lays a dark surface under its children in both themes (the top
// bar), or on a tool button on a dark or coloured ground: the focus rings of the tool buttons
// there are white.
inline constexpr const char* kDarkSurfaceProperty = "darkSurface";
// Set (a QColor) on checkable push buttons, or a widget holding them, whose style sheet gives a
// checked button its own label colour: the focus ring of a checked one takes it.
inline constexpr const char* kCheckedLabelColorProperty = "checkedLabelColor";

// No text is drawn smaller than the body text; a widget whose size is fixed smaller by design
// names the reason in this property, and checks let it pass.
inline constexpr const char* kSmallTextReasonProperty = "smallTextReason";
// A text drawn faded on purpose while it reads as inactive (a print option at its default, at
// 38 % of the text colour) names the reason here; the contrast check lets it pass, as it passes
// disabled texts.
inline constexpr const char* kFadedTextReasonProperty = "fadedTextReason";

// A widget that draws a row of tabs itself (the step bar) lists them in this property, so that
// checks can tell an elided title from a whole one: a list of maps with "text", "width" (the room
// the tab has for it) and "needed" (what it needs whole).
inline constexpr const char* kTabTitlesProperty = "tabTitles";

// Radio buttons, check boxes and switches: each state's outline reads at least 3:1 on the
// surface, and the tick on the set fill.
struct IndicatorColors {
  QColor unchecked;  // the outline of an unset indicator, and an unset switch's outline and thumb
  QColor checked;    // the outline and fill of a set indicator
  QColor mark;       // the tick or dot drawn on the set fill
};
IndicatorColors indicatorColors(const ColorScheme& scheme);

// WCAG contrast ratio of two opaque colours, 1..21.
double contrastRatio(const QColor& a, const QColor& b);
inline constexpr double kMinTextContrast = 4.5;
inline constexpr double kMinIconContrast = 3.0;

class AppTheme {
 public:
  static AppTheme light();
  static AppTheme dark();
  static AppTheme forBrightness(Brightness b) { return b == Brightness::light ? light() : dark(); }

  const ColorScheme& colors() const { return colors_; }
  const TextTheme& text() const { return text_; }
  const ReadableColors& readable() const { return readable_; }
  // "Barlow" in the light theme; empty (the platform font) in the dark theme.
  const QString& fontFamily() const { return fontFamily_; }
  QFont font(TextRole role) const { return text_[role].font(fontFamily_); }
  QColor textColor(TextRole role) const { return text_[role].color.value_or(colors_.onSurface); }
  TextStyle buttonTextStyle() const;

  QPalette palette() const;
  QString styleSheet() const;
  // Installs palette, font and style sheet on the application.
  void apply(QApplication* app) const;

  // The theme most recently applied.
  static const AppTheme& current();

 private:
  ColorScheme colors_;
  ReadableColors readable_;
  TextTheme text_;
  QString fontFamily_;
};

// Sets a property that the theme's rules select on and, when it changed, polishes the widget and
// its descendants again: a rule is matched when a widget is polished.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

// The brightness a theme mode stands for; `platformIsDark` answers for "system".
Brightness brightnessFor(ThemeMode mode, bool platformIsDark);
bool platformPrefersDark();

}  // namespace kv
