#pragma once
// The looks the theme draws by role. A screen marks a widget with the role it plays (setRole)
// and the theme's style sheet selects on that role, never on a screen's object names: those stay
// for tests and accessibility, and renaming one keeps the look. A role says what the widget is,
// not which screen it belongs to; docs/ARCHITECTURE.md shows the table of roles and their looks.
#include <array>
#include <string_view>

class QString;
class QWidget;

namespace kv {

// The dynamic property that carries a widget's role; the theme's rules read `[kvRole="..."]`.
inline constexpr char kRoleProperty[] = "kvRole";

namespace roles {

// Pictures and the frames around them.
inline constexpr char imageFrame[] = "imageFrame";                // a picture's frame on the variant surface, rounded
inline constexpr char imagePlaceholder[] = "imagePlaceholder";    // the text in an image frame that has no picture
inline constexpr char blackOutline[] = "blackOutline";            // a frame with a thin black outline, rounded
inline constexpr char transparentLayers[] = "transparentLayers";  // stacked layers that let the frame show through
inline constexpr char roundedIcon[] = "roundedIcon";              // a small picture with rounded corners

// Surfaces: panels, cards, banners and notices (the texts on them take the surface's text colour).
inline constexpr char shade[] = "shade";                // a half-transparent black over a page
inline constexpr char scrim[] = "scrim";                // the dimmed page behind an open drawer
inline constexpr char drawer[] = "drawer";              // a panel that slides over the page, on the surface
inline constexpr char inlineDialog[] = "inlineDialog";  // a dialog drawn inside a page, in the dialogs' look
inline constexpr char notice[] = "notice";              // a notice on the surface with round ends
inline constexpr char messageBar[] = "messageBar";      // a short message on the inverse surface
inline constexpr char infoBar[] = "infoBar";            // a bar on the variant surface, its bottom-left corner rounded
inline constexpr char statusCard[] = "statusCard";      // a card in the tertiary colour hanging from a bar
inline constexpr char selectableTile[] = "selectableTile";    // a tile of a list, tinted while its `selected` is set
inline constexpr char tileTitle[] = "tileTitle";              // a selectable tile's title, in the accent while selected
inline constexpr char dangerBanner[] = "dangerBanner";        // a rounded banner in the error colour
inline constexpr char dangerTopBanner[] = "dangerTopBanner";  // an error banner hanging from the top edge
inline constexpr char dangerSideNotice[] = "dangerSideNotice";  // an error notice standing at the right edge
inline constexpr char textOnDanger[] = "textOnDanger";          // a text on an error-coloured ground
inline constexpr char tag[] = "tag";                            // a small grey tag, its right corners rounded
inline constexpr char markerLine[] = "markerLine";              // a thin line in the text colour marking a position
inline constexpr char outlinedGroup[] = "outlinedGroup";        // a group of controls in a thin rounded outline
inline constexpr char chip[] = "chip";        // a rounded chip on the primary container; with `failed` on the error one
inline constexpr char divider[] = "divider";  // a thin grey rule between a menu's groups

// Texts.
inline constexpr char whiteText[] = "whiteText";          // a text on a dark ground in both themes
inline constexpr char mutedText[] = "mutedText";          // a quiet note in the variant text colour
inline constexpr char boldMutedText[] = "boldMutedText";  // a name in bold, in the variant text colour
inline constexpr char accentText[] = "accentText";        // a text in the readable accent colour
inline constexpr char fieldError[] = "fieldError";        // what is wrong with a field's value, under the field
inline constexpr char sliderValue[] = "sliderValue";      // a slider's value in the text colour

// Buttons.
inline constexpr char entryButton[] = "entryButton";        // a button that is a row of a list, its text not centred
inline constexpr char compactButton[] = "compactButton";    // a button with a narrow padding beside a small control
inline constexpr char slimButton[] = "slimButton";          // a button of a fixed height: its padding only at the sides
inline constexpr char tonalButton[] = "tonalButton";        // a tool button on the primary container
inline constexpr char buttonOnShade[] = "buttonOnShade";    // a bold white button on a dark translucent ground
inline constexpr char amberButton[] = "amberButton";        // a button in amber, whatever its state
inline constexpr char darkButton[] = "darkButton";          // a button in near-black with a thin outline
inline constexpr char cardIconButton[] = "cardIconButton";  // an icon button on a status card
inline constexpr char splitButtonMain[] = "splitButtonMain";    // the split button's label part
inline constexpr char splitButtonArrow[] = "splitButtonArrow";  // the split button's arrow part
inline constexpr char menuTile[] = "menuTile";  // a menu entry's icon and text; amber while `amber` is set

// Every role above, for the checks that the theme draws only these.
inline constexpr auto all = std::to_array<std::string_view>({
    imageFrame,
    imagePlaceholder,
    blackOutline,
    transparentLayers,
    roundedIcon,
    shade,
    scrim,
    drawer,
    inlineDialog,
    notice,
    messageBar,
    infoBar,
    statusCard,
    selectableTile,
    tileTitle,
    dangerBanner,
    dangerTopBanner,
    dangerSideNotice,
    textOnDanger,
    tag,
    markerLine,
    outlinedGroup,
    chip,
    divider,
    whiteText,
    mutedText,
    boldMutedText,
    accentText,
    fieldError,
    sliderValue,
    entryButton,
    compactButton,
    slimButton,
    tonalButton,
    buttonOnShade,
    amberButton,
    darkButton,
    cardIconButton,
    splitButtonMain,
    splitButtonArrow,
    menuTile,
});

}  // namespace roles

// Marks `widget` with `role` and, when that changed its role, polishes it and what lies in it
// again, so that the theme's rule for the role applies also to a widget already shown.
void setRole(QWidget* widget, const char* role);

// The role `widget` was given, or an empty text.
QString roleOf(const QWidget* widget);

}  // namespace kv
