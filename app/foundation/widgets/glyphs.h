/*
 * Compile-time names for font families and code points, which the icon helpers turn into drawn
 * icons or button texts.
 */
#pragma once
// The shipped icon fonts and the icons the screens draw from them, each named as the font names
// it. Both fonts keep an icon of the same name at the same code point, so one table serves both;
// "photoPrints" is found in the symbols font only.

namespace kv {

// These must match the family names inside the fonts: glyphFont looks a font up by this text, and
// Qt quietly substitutes another font for a name it does not find.
inline constexpr const char* kIconsFontFamily = "Material Icons";
inline constexpr const char* kSymbolsFontFamily = "Material Symbols Outlined";

namespace glyph {
// The entries are sorted by name. Their values lie in Unicode's private use area, 0xE000 to
// 0xF8FF, so one char16_t holds each, and it widens without loss to the char32_t that the drawing
// functions take.
inline constexpr char16_t add = 0xE145;
// A glyph that points along the reading direction is stored in one orientation; the caller asks
// for the mirrored drawing in a right-to-left layout.
inline constexpr char16_t arrowBack = 0xE5C4;
inline constexpr char16_t arrowDownward = 0xE5DB;
inline constexpr char16_t arrowDropDown = 0xE5C5;
inline constexpr char16_t arrowForward = 0xE5C8;
// With arrowDropDown, one of the two states of setExpanderArrow: this one is the closed state.
inline constexpr char16_t arrowRight = 0xE5DF;
inline constexpr char16_t arrowRightAlt = 0xE941;
inline constexpr char16_t arrowUpward = 0xE5D8;
inline constexpr char16_t avTimer = 0xE01B;
inline constexpr char16_t build = 0xE869;
inline constexpr char16_t check = 0xE5CA;
inline constexpr char16_t chevronLeft = 0xE5CB;
inline constexpr char16_t chevronRight = 0xE5CC;
inline constexpr char16_t close = 0xE5CD;
inline constexpr char16_t controlCamera = 0xE074;
inline constexpr char16_t delete_ = 0xE872;  // "delete", a keyword here
inline constexpr char16_t description = 0xE873;
inline constexpr char16_t directionsRun = 0xE566;
inline constexpr char16_t directionsWalk = 0xE536;
// Not the same code point as fileDownload, so the two names are not interchangeable.
inline constexpr char16_t download = 0xF090;
inline constexpr char16_t edit = 0xE3C9;
inline constexpr char16_t error = 0xE000;
inline constexpr char16_t fileDownload = 0xE2C4;
inline constexpr char16_t folderOpen = 0xE2C8;
inline constexpr char16_t grain = 0xE3EA;
inline constexpr char16_t help = 0xE887;
inline constexpr char16_t home = 0xE88A;
inline constexpr char16_t image = 0xE3F4;
inline constexpr char16_t info = 0xE88E;
inline constexpr char16_t keyboardArrowUp = 0xE316;
inline constexpr char16_t link = 0xE157;
inline constexpr char16_t linkOff = 0xE16F;
inline constexpr char16_t menu = 0xE5D2;
inline constexpr char16_t moreVert = 0xE5D4;
inline constexpr char16_t myLocation = 0xE55C;
inline constexpr char16_t opacity = 0xE91C;
inline constexpr char16_t openWith = 0xE89F;
inline constexpr char16_t palette = 0xE40A;
inline constexpr char16_t pause = 0xE034;
// Needs kSymbolsFontFamily passed along. IconButtonOptions defaults to the icons font and
// glyphToolButton always uses it, so neither finds this glyph by itself.
inline constexpr char16_t photoPrints = 0xEFB2;
inline constexpr char16_t photoSizeSelectLarge = 0xE433;
inline constexpr char16_t playArrow = 0xE037;
inline constexpr char16_t print = 0xE8AD;
inline constexpr char16_t refresh = 0xE5D5;
inline constexpr char16_t save = 0xE161;
inline constexpr char16_t settings = 0xE8B8;
inline constexpr char16_t settingsApplications = 0xE8B9;
inline constexpr char16_t settingsBackupRestore = 0xE8BA;
inline constexpr char16_t straighten = 0xE41C;
inline constexpr char16_t thermostat = 0xF076;
inline constexpr char16_t timer = 0xE425;
inline constexpr char16_t tune = 0xE429;
inline constexpr char16_t verticalAlignBottom = 0xE258;
inline constexpr char16_t verticalAlignTop = 0xE25A;
inline constexpr char16_t volumeUp = 0xE050;
inline constexpr char16_t warning = 0xE002;
inline constexpr char16_t wbSunny = 0xE430;
inline constexpr char16_t whatshot = 0xE80E;
inline constexpr char16_t wifi = 0xE63E;
inline constexpr char16_t wifiOff = 0xE648;
}  // namespace glyph

}  // namespace kv
