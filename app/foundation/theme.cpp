#include "foundation/theme.h"

#include "foundation/bidi_text.h"
#include "foundation/fonts.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/focus_ring.h"
#include "foundation/widgets/page_keys.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// c + (255 - c) * tenths / 10, the added amount rounded half away from zero.
int tint(int c, int tenths) {
  const int added = ((255 - c) * tenths * 2 + 10) / 20;
  return std::clamp(c + added, 0, 255);
}

int shade(int c, int tenths) {
  const int removed = (c * tenths * 2 + 10) / 20;
  return std::clamp(c - removed, 0, 255);
}

QColor rgb(QRgb value) { return QColor::fromRgba(value); }

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// The dialogs' button set (see dialog_style.h): the plain QPushButton rule is the primary one;
// the other roles change only the colours (the confirmation trades its padding for an outline of
// the same width), so all four share shape and size.
QString buttonRoleStyleSheet(const ColorScheme& c) {
  const bool light = c.brightness == Brightness::light;
  const QColor grey = QColor::fromRgba(light ? 0xFFE0E0E0 : 0xFF54585B);
  const QColor onGrey = light ? QColor::fromRgba(0xFF000000) : QColor::fromRgba(0xFFFFFFFF);
  QColor disabledText = c.onSurface;
  disabledText.setAlphaF(0.5);
  // The grey button is outlined while enabled: its fill alone was near the disabled grey. The
  // outline takes the place of padding, so that all roles keep one size; disabled, it takes the fill.
  const QColor edge = QColor::fromRgba(light ? 0xFF707070 : 0xFFC9C9C9);
  return QStringLiteral(
             "QPushButton[role=\"secondary\"] { background-color: %1; color: %2; border: 2px solid %7;"
             " padding: 14px; }\n"
             "QPushButton[role=\"destructive\"] { background-color: %3; color: %4; }\n"
             // A harmless confirmation: outlined on the surface, the same size as its neighbours.
             "QPushButton[role=\"confirm\"] { background-color: %8; color: %9; border: 2px solid %9;"
             " padding: 14px; }\n"
             "QPushButton[role=\"secondary\"]:disabled, QPushButton[role=\"destructive\"]:disabled,"
             " QPushButton[role=\"confirm\"]:disabled { background-color: %5; color: %6; border-color: %5; }\n"
             // Button boxes put cancel before confirm, as the dialogs that lay out their own row
             // do, whatever order the platform prefers (3: the reject role before the accept role).
             "QDialogButtonBox { button-layout: 3; }\n")
      .arg(css(grey), css(onGrey), css(c.error), css(c.onError), css(disabledButtonColor(c)),
           css(light ? disabledText : disabledButtonTextColor(c)), css(edge), css(c.surface), css(c.onSurface));
}

// The print progress page's actions keep the button face's corners, each in its own colour, at
// the height of the row they stand in; the amber "save" tone keeps the default size. Disabled,
// they all take the disabled button's colours.
QString actionButtonStyleSheet(const ColorScheme& c) {
  const QColor dark = rgb(0xFF2F3234);
  return QStringLiteral(
             "QPushButton[action] { padding: 8px 20px; min-height: 24px; }\n"
             "QPushButton[action=\"brand\"] { background-color: %1; color: %2; }\n"
             "QPushButton[action=\"dark\"] { background-color: %2; color: %3; border: 1px solid %4;"
             " padding: 7px 19px; }\n"
             "QPushButton[action=\"stop\"] { background-color: %5; color: %6; }\n"
             "QPushButton[tone=\"amber\"] { background-color: %7; color: %2; }\n"
             "QPushButton[action]:disabled, QPushButton[tone]:disabled { background-color: %8; color: %9;"
             " border-color: %8; }\n")
      .arg(css(rgb(kButtonColor)), css(dark), css(rgb(0xFFFFFFFF)), css(c.outline), css(c.error), css(c.onError),
           css(rgb(0xFFFCCD32)), css(disabledButtonColor(c)), css(disabledButtonTextColor(c)));
}

// The kit's progress bar: framed with rounded corners on the surface variant, or a thin strip
// without a frame; the fill in the primary colour, an upload's in blue.
QString progressBarStyleSheet(const ColorScheme& c) {
  return QStringLiteral(
             "kv--ProgressBar { border: 1px solid %1; border-radius: 6px; background-color: %2; }\n"
             "kv--ProgressBar::chunk { background-color: %3; border-radius: 5px; }\n"
             "kv--ProgressBar[tone=\"upload\"]::chunk { background-color: %4; }\n"
             "kv--ProgressBar[shape=\"strip\"] { border: none; border-radius: 0; }\n"
             "kv--ProgressBar[shape=\"strip\"]::chunk { border-radius: 0; }\n")
      .arg(css(c.outline), css(c.surfaceVariant), css(c.primary), css(rgb(kUploadProgressColor)));
}

// The kit's roles (widgets/roles.h), never a screen's object names: those stay for tests and
// accessibility. A role's rule keeps its type, so that it outweighs the plain rules of that type.
// Pictures, shades and small pieces: the image frames, the black outline of a print's preview,
// the shade over a page, the white text on a dark bar, the rounded icon, a list's entry buttons,
// the status card's icon button.
QString screenPiecesStyleSheet(const ColorScheme& c) {
  return QStringLiteral(
             "QFrame[kvRole=\"imageFrame\"] { background: %1; border: 1px solid %2;"
             " border-radius: 10px; }\n"
             "QLabel[kvRole=\"imagePlaceholder\"] { border: none; background: transparent; }\n"
             "QFrame[kvRole=\"blackOutline\"] { border: 1px solid black; border-radius: 8px; }\n"
             "QWidget[kvRole=\"shade\"] { background-color: rgba(0, 0, 0, 128); }\n"
             "QLabel[kvRole=\"whiteText\"] { color: white; }\n"
             "[kvRole=\"roundedIcon\"] { border-radius: 6px; }\n"
             "QPushButton[kvRole=\"entryButton\"] { text-align: left; padding: 10px 8px; }\n"
             "QToolButton[kvRole=\"cardIconButton\"], QToolButton[kvRole=\"cardIconButton\"]:hover"
             " { background: transparent; border: none; padding: 2px; }\n"
             // Its own rule took the ring of the other tool buttons: the ring in the glyph's colour.
             "QToolButton[kvRole=\"cardIconButton\"]:focus { border: 2px solid %3; border-radius: 4px;"
             " padding: 0px; }\n")
      .arg(css(c.surfaceVariant), css(c.outlineVariant), css(c.onTertiary));
}

// Surfaces by role: notices, banners, cards and panels, with the texts on them.
QString surfacesStyleSheet(const ColorScheme& c, const ReadableColors& r) {
  QColor scrim = c.scrim;
  scrim.setAlphaF(0.32);
  QColor selectedTile = c.primary;
  selectedTile.setAlphaF(0.10);
  return QStringLiteral(
             "QFrame[kvRole=\"notice\"] { background-color: %1; border-radius: 28px; }\n"
             "QFrame[kvRole=\"inlineDialog\"] { background-color: %1; border-radius: %2px; }\n"
             "QWidget[kvRole=\"drawer\"] { background: %1; }\n"
             "QWidget[kvRole=\"scrim\"] { background: %3; }\n"
             "QFrame[kvRole=\"messageBar\"] { background-color: %4; border-radius: 4px; }\n"
             "QFrame[kvRole=\"messageBar\"] QLabel { color: %5; }\n"
             "QFrame[kvRole=\"infoBar\"] { background: %6; border-bottom-left-radius: 8px; }\n"
             "QWidget[kvRole=\"statusCard\"] { background: %7; border-bottom-left-radius: 8px;"
             " border-bottom-right-radius: 8px; }\n"
             "QFrame[kvRole=\"selectableTile\"][selected=\"true\"] { background: %8; border-radius: 8px; }\n"
             "QFrame[kvRole=\"selectableTile\"][selected=\"true\"] QLabel[kvRole=\"tileTitle\"] { color: %9; }\n")
             .arg(css(c.surface))
             .arg(kDialogCornerRadius)
             .arg(css(scrim), css(c.inverseSurface), css(c.onInverseSurface), css(c.surfaceVariant), css(c.tertiary),
                  css(selectedTile), css(r.accent)) +
         QStringLiteral(
             // The red banners and notices carry their texts in the colour that reads on red.
             "QWidget[kvRole=\"dangerBanner\"] { background-color: %1; border-radius: 6px; }\n"
             "QWidget[kvRole=\"dangerBanner\"] QLabel { color: %2; }\n"
             "QFrame[kvRole=\"dangerTopBanner\"] { background-color: %1; border-bottom-left-radius: 8px;"
             " border-bottom-right-radius: 8px; }\n"
             "QFrame[kvRole=\"dangerTopBanner\"] QLabel { color: %3; }\n"
             "QFrame[kvRole=\"dangerSideNotice\"] { background-color: %1; border-top-left-radius: 8px;"
             " border-bottom-left-radius: 8px; }\n"
             "QFrame[kvRole=\"dangerSideNotice\"] QLabel { color: %3; }\n"
             "QLabel[kvRole=\"textOnDanger\"] { color: %2; }\n"
             "QLabel[kvRole=\"tag\"] { background-color: #e0e0e0; color: black; padding: 2px 8px;"
             " border-top-right-radius: 8px; border-bottom-right-radius: 8px; }\n"
             "QFrame[kvRole=\"markerLine\"] { background-color: %4; }\n"
             "QFrame[kvRole=\"outlinedGroup\"] { border: 1px solid %5; border-radius: 6px; }\n"
             // An update in progress on the primary container, a failed one on the error container.
             "QFrame[kvRole=\"chip\"] { background: %6; border-radius: 12px; }\n"
             "QFrame[kvRole=\"chip\"] QLabel { color: %7; background: transparent; }\n"
             "QFrame[kvRole=\"chip\"][failed=\"true\"] { background: %8; }\n"
             "QFrame[kvRole=\"chip\"][failed=\"true\"] QLabel { color: %9; }\n")
             .arg(css(c.error), css(r.onError), css(c.onError), css(c.onSurface), css(c.outline),
                  css(c.primaryContainer), css(c.onPrimaryContainer), css(c.errorContainer), css(r.onErrorContainer));
}

// Texts by role, coloured alike on every page.
QString namedTextsStyleSheet(const ColorScheme& c, const ReadableColors& r) {
  return QStringLiteral(
             "QLabel[kvRole=\"mutedText\"] { color: %1; }\n"
             "QLabel[kvRole=\"boldMutedText\"] { color: %1; font-weight: bold; }\n"
             "QLabel[kvRole=\"accentText\"] { color: %2; }\n"
             // A name already in use, in the error colour that reads on the dialog's surface.
             "QLabel[kvRole=\"fieldError\"] { color: %3; }\n"
             // A size that differs from the image's own.
             "QLineEdit[highlighted=\"true\"] { color: %4; font-weight: bold; }\n"
             "kv--NumberField QLineEdit[invalid=\"true\"] { border: 2px solid %5; border-radius: 4px; }\n"
             "QWidget[kvRole=\"transparentLayers\"], QWidget[kvRole=\"transparentLayers\"] *"
             " { background: transparent; border: none; }\n")
      .arg(css(c.onSurfaceVariant), css(r.accent), css(c.brightness == Brightness::dark ? c.onError : c.error),
           css(c.brightness == Brightness::light ? c.tertiary : c.primary), css(r.error));
}

// Buttons whose look belongs to the place they stand in.
QString placedButtonsStyleSheet(const ColorScheme& c, const ReadableColors& r) {
  const SelectionColors selection = selectionColors(c);
  QColor openArrow = c.primary;
  openArrow.setAlphaF(0.3f);
  // The split button's label: black on the button colour; faded, the theme's disabled label,
  // which on the dark theme's dark fill is a light grey.
  QColor faded = c.onSurface;
  faded.setAlphaF(0.38);
  QColor fadedLabel = disabledButtonTextColor(c);
  if (c.brightness == Brightness::light) fadedLabel.setAlphaF(0.38f);
  return QStringLiteral(
             "QPushButton[kvRole=\"buttonOnShade\"] { color: white; background: rgba(0,0,0,123); font-weight: bold;"
             " padding: 8px 16px; border: none; border-radius: 4px; }\n"
             "QPushButton[kvRole=\"compactButton\"] { padding: 4px 12px; }\n"
             "QPushButton[kvRole=\"slimButton\"] { padding: 0px 16px; }\n"
             // Focused too: the tool buttons' focus outline would take the place of its own edge.
             "QToolButton[kvRole=\"tonalButton\"], QToolButton[kvRole=\"tonalButton\"]:focus"
             " { background: %1; color: %2; border: none; border-radius: 4px; }\n"
             "QToolButton[kvRole=\"tonalButton\"]:hover { background: %3; }\n"
             // The theme's error red is too dark to read on the dark surface.
             "QToolButton[tone=\"danger\"] { color: %4; }\n"
             "QPushButton[axisToggle=\"true\"] { background-color: %5; color: %6; border: 1px solid %7;"
             " border-radius: 4px; padding: 8px 16px; }\n"
             "QPushButton[axisToggle=\"true\"]:checked { background-color: %8; color: %9; border-color: %8; }\n")
             .arg(css(c.primaryContainer), css(c.onPrimaryContainer), css(c.primaryContainer.darker(110)),
                  css(c.brightness == Brightness::light ? c.error : rgb(0xFFE57373)), css(c.surface), css(c.onSurface),
                  css(c.outline), css(selection.fill), css(selection.onFill)) +
         QStringLiteral(
             // By the kit's class and its parts' roles: the screens that place the button give it names of their own.
             "kv--SplitButton { background-color: %1; border-radius: 4px; }\n"
             "kv--SplitButton[faded=\"true\"] { background-color: %2; }\n"
             "kv--SplitButton QPushButton[kvRole=\"splitButtonMain\"] { color: black; background: transparent;"
             " border: none; padding: 0; }\n"
             "kv--SplitButton[faded=\"true\"] QPushButton[kvRole=\"splitButtonMain\"] { color: %3; }\n"
             "kv--SplitButton QToolButton[kvRole=\"splitButtonArrow\"] { background: transparent; border: none; }\n"
             "kv--SplitButton QToolButton[kvRole=\"splitButtonArrow\"][pointsUp=\"true\"] { background-color: %4; }\n"
             // The arrow's focus in the label's colour, which reads on the button's face, apart from its edge.
             "kv--SplitButton QToolButton[kvRole=\"splitButtonArrow\"]:focus { border: 2px solid black;"
             " border-radius: 4px; margin: 3px; }\n"
             "kv--SplitButton[faded=\"true\"] QToolButton[kvRole=\"splitButtonArrow\"]:focus { border-color: %6; }\n"
             // The simulate and start buttons keep their own colours; on a dark surface the start
             // button's own colour barely differs from the dialog's, so an outline keeps it visible.
             "QPushButton[kvRole=\"amberButton\"] { background-color: #fffccd32; color: #ff2f3234; }\n"
             "QPushButton[kvRole=\"darkButton\"] { background-color: #ff2f3234; color: #ffffffff;"
             " border: 1px solid %5; }\n")
             .arg(css(rgb(kButtonColor)), css(disabledButtonColor(c)), css(fadedLabel), css(openArrow), css(c.outline),
                  disabledButtonTextColor(c).name()) +
         QStringLiteral(
             // The top bar menu's rows, not the theme's filled buttons. A disabled row is not
             // highlighted under the pointer and keeps a grey that reads on the menu.
             "QPushButton[menuRow=\"true\"] { text-align: left; padding: 0 16px; background: transparent;"
             " border: none; color: %1; }\n"
             "QPushButton[menuRow=\"true\"]:hover { background: rgba(128,128,128,48); }\n"
             "QPushButton[menuRow=\"true\"]:disabled, QPushButton[menuRow=\"true\"]:disabled:hover"
             " { background: transparent; color: %2; }\n"
             "QFrame[kvRole=\"divider\"] { color: rgba(128,128,128,128); }\n"
             // The print options' rows: at their default the variant surface with the texts faded to
             // 38 % of the text colour (as while disabled); otherwise full black on the buttons' colour.
             "[optionRow=\"true\"] { background-color: %4; border: none; border-radius: 6px; }\n"
             "[optionRow=\"true\"] QLabel { color: %5; }\n"
             "[optionRow=\"true\"][set=\"true\"] { background-color: %6; }\n"
             "[optionRow=\"true\"][set=\"true\"] QLabel { color: %7; }\n"
             "[optionRow=\"true\"] QLabel:disabled { color: %5; }\n"
             // The intensity tiles: amber for a changed setting (on its dark band in the light theme).
             "[kvRole=\"menuTile\"] QLabel { color: %1; background: transparent; }\n"
             "[kvRole=\"menuTile\"][amber=\"true\"] QLabel { color: %3; }\n"
             "[kvRole=\"menuTile\"] QLabel:disabled { color: %2; }\n"
             // A slider's value in the text colour, also in a print option's row.
             "QLabel[kvRole=\"sliderValue\"], [optionRow=\"true\"] QLabel[kvRole=\"sliderValue\"] { color: %1; }\n")
             .arg(css(c.onSurface), css(r.disabled), css(rgb(kChangedSettingColor)), css(c.surfaceVariant), css(faded),
                  css(rgb(kButtonColor)), css(rgb(0xFF000000))) +
         QStringLiteral(
             // The print options' toggles, in the kit's button shape, their text one size below the
             // buttons'. Disabled, the outline fades with the text; the checked one keeps an accent
             // outline around a readable grey text, which on the lime fill read 1.2:1.
             "[toggleRow=\"true\"] QPushButton { border: 1px solid %1; border-radius: 4px; padding: 4px 6px;"
             " font-size: 16px; background-color: %2; color: %3; }\n"
             "[toggleRow=\"true\"] QPushButton:checked { background-color: %4; color: %5; border-color: %4; }\n"
             "[toggleRow=\"true\"] QPushButton:disabled { color: %6; border-color: %6; }\n"
             "[toggleRow=\"true\"] QPushButton:checked:disabled { background-color: %2; color: %7;"
             " border: 2px solid %8; padding: 3px 5px; }\n")
             .arg(css(c.outline), css(c.surface), css(c.onSurface), css(c.primary), css(c.onPrimary), css(faded),
                  css(r.disabled), css(r.accent));
}

// Draws the check box and radio button indicators from the current theme: the platform style's
// thin grey outlines vanish on both surfaces, so only a set tick or dot showed.
class ThemeStyle : public QProxyStyle {
 public:
  explicit ThemeStyle(QStyle* base) : QProxyStyle(base) {}

  // A scroll area shows no focus: it is no Tab stop, the stops inside it scroll it into view.
  void polish(QWidget* widget) override {
    QProxyStyle::polish(widget);
    if (qobject_cast<QScrollArea*>(widget) != nullptr) widget->setFocusPolicy(Qt::NoFocus);
  }
  using QProxyStyle::polish;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_FrameFocusRect && painter != nullptr && option != nullptr) {
      if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        drawButtonFocusRing(option, painter, button);
      } else {
        drawFocusRing(option, painter);
      }
      return;
    }
    if (painter == nullptr || option == nullptr ||
        (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const IndicatorColors colors = indicatorColors(AppTheme::current().colors());
    const bool on = (option->state & State_On) != 0;
    const bool partial = (option->state & State_NoChange) != 0;
    QColor edge = on || partial ? colors.checked : colors.unchecked;
    QColor mark = colors.mark;
    if ((option->state & State_Enabled) == 0) {
      edge.setAlphaF(0.38f);
      mark.setAlphaF(0.38f);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const double side = std::min(option->rect.width(), option->rect.height());
    const QRectF box =
        QRectF(0, 0, side, side)
            .translated(QPointF(option->rect.center()) - QPointF(side / 2, side / 2) + QPointF(0.5, 0.5));
    const double pen = std::max(2.0, std::round(side / 8));
    const QRectF outline = box.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    if (element == PE_IndicatorRadioButton) {
      painter->setPen(QPen(edge, pen));
      painter->setBrush(Qt::NoBrush);
      painter->drawEllipse(outline);
      if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(edge);
        const double inset = side * 0.28;
        painter->drawEllipse(box.adjusted(inset, inset, -inset, -inset));
      }
    } else if (on || partial) {
      painter->setPen(QPen(edge, pen));
      painter->setBrush(edge);
      painter->drawRoundedRect(outline, 2, 2);
      painter->setPen(QPen(mark, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      if (partial) {
        painter->drawLine(QPointF(box.left() + side * 0.25, box.center().y()),
                          QPointF(box.right() - side * 0.25, box.center().y()));
      } else {
        QPainterPath tick;
        tick.moveTo(box.left() + side * 0.22, box.top() + side * 0.52);
        tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.72);
        tick.lineTo(box.left() + side * 0.78, box.top() + side * 0.30);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
      }
    } else {
      painter->setPen(QPen(edge, pen));
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(outline, 2, 2);
    }
    painter->restore();
  }

 private:
  // A push button's ring lies inside its face, in its label's colour: on the button's edge it
  // also met the surface around it, and no one colour reads on both lime and the dark surface.
  static void drawButtonFocusRing(const QStyleOption* option, QPainter* painter, const QPushButton* button) {
    const QColor face = option->palette.color(QPalette::Button);
    QColor ring = option->palette.color(QPalette::ButtonText);
    // A flat button's label reads on what lies behind it: so does its ring.
    if (face.alpha() == 255 && contrastRatio(ring, face) < kMinIconContrast) ring = focusRingOn(face);
    // The style sheet's colours of a checked button do not reach the focus ring's option.
    if (button->isChecked()) {
      for (const QWidget* w = button; w != nullptr; w = w->parentWidget()) {
        const QVariant checked = w->property(kCheckedLabelColorProperty);
        if (!checked.isValid()) continue;
        ring = checked.value<QColor>();
        break;
      }
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(ring, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(button->rect()).adjusted(5, 5, -5, -5), 2, 2);
    painter->restore();
  }

  // The focus of a list's current row or a check box's text: a solid ring in the colour of the
  // other focus rings, instead of the platform's faint tint, which read 1.0:1 on the surface.
  static void drawFocusRing(const QStyleOption* option, QPainter* painter) {
    if ((option->state & State_KeyboardFocusChange) == 0) return;
    const ColorScheme& c = AppTheme::current().colors();
    QColor behind = c.surface;
    if (const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option)) {
      if (focus->backgroundColor.isValid() && focus->backgroundColor.alpha() == 255) behind = focus->backgroundColor;
    }
    // On a selected row the accent lies behind: take whichever colour stands out more there.
    QColor ring = focusRingColor(c);
    if (contrastRatio(ring, behind) < kMinIconContrast) {
      ring = contrastRatio(c.onSurface, behind) >= contrastRatio(c.onPrimary, behind) ? c.onSurface : c.onPrimary;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(ring, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option->rect).adjusted(1, 1, -1, -1));
    painter->restore();
  }
};

// One title size for every dialog: the headline style of the text theme.
QString dialogTitleStyleSheet(const TextTheme& text) {
  const TextStyle& title = text[TextRole::headlineSmall];
  return QStringLiteral("QLabel[role=\"dialogTitle\"] { font-size: %1px; font-weight: %2; }\n")
      .arg(title.size)
      .arg(title.weight);
}

// The toolkit's defaults for the text styles (size, weight), in TextRole order.
constexpr std::array<std::pair<double, int>, kTextRoleCount> kDefaultStyles = {{
    {57, 400},
    {45, 400},
    {36, 400},
    {32, 400},
    {28, 400},
    {24, 400},
    {22, 400},
    {16, 500},
    {14, 500},
    {16, 400},
    {14, 400},
    {12, 400},
    {14, 500},
    {12, 500},
    {11, 500},
}};

QFont::Weight toQtWeight(int weight) { return static_cast<QFont::Weight>(std::clamp(weight, 100, 900)); }

AppTheme g_current = AppTheme::light();

}  // namespace

QColor MaterialSwatch::shade(int key) const {
  auto it = shades.find(key);
  return it == shades.end() ? value : it->second;
}

MaterialSwatch materialSwatchOf(QColor color) {
  MaterialSwatch swatch;
  swatch.value = color;
  const int r = color.red(), g = color.green(), b = color.blue();
  auto tinted = [&](int tenths) { return QColor(tint(r, tenths), tint(g, tenths), tint(b, tenths)); };
  auto shaded = [&](int tenths) { return QColor(shade(r, tenths), shade(g, tenths), shade(b, tenths)); };
  swatch.shades = {
      {50, tinted(9)},        {100, tinted(8)}, {200, tinted(6)}, {300, tinted(4)}, {400, tinted(2)},
      {500, QColor(r, g, b)}, {600, shaded(1)}, {700, shaded(2)}, {800, shaded(3)}, {900, shaded(4)},
  };
  return swatch;
}

// The roles both schemes share.
static ColorScheme sharedColorScheme() {
  ColorScheme s;
  s.primary = materialSwatchOf(rgb(kBrandColor)).value;
  s.primaryContainer = materialSwatchOf(rgb(0xFFFCFFD4)).value;
  s.onPrimaryContainer = rgb(0xFF000000);
  s.secondary = s.secondaryContainer = s.tertiary = s.tertiaryContainer = rgb(0xFF323E48);
  s.onSecondary = s.onSecondaryContainer = s.onTertiary = s.onTertiaryContainer = rgb(0xFFFFFFFF);
  s.error = rgb(0xFF9F2D2D);
  s.onError = rgb(0xFFF8D4D4);
  s.inversePrimary = rgb(0xFF000000);
  s.surfaceTint = s.primary;
  s.background = rgb(0xFFBFD730);
  return s;
}

ColorScheme lightColorScheme() {
  ColorScheme s = sharedColorScheme();
  s.brightness = Brightness::light;
  s.onPrimary = rgb(0xFF000000);
  s.errorContainer = rgb(0xFFF8D4D4);
  s.onErrorContainer = s.onError;  // unset: falls back to the colour on error
  s.surface = rgb(0xFFFFFFFF);
  s.onSurface = rgb(0xFF000000);
  s.surfaceVariant = rgb(0xFFEDEDED);
  s.onSurfaceVariant = rgb(0xFF000000);
  s.outline = s.outlineVariant = s.shadow = rgb(0xFF000000);
  s.scrim = rgb(0x00000000);
  s.inverseSurface = rgb(0xFF424242);
  s.onInverseSurface = rgb(0xFFFFFFFF);
  s.onBackground = rgb(0xFF000000);
  return s;
}

ColorScheme darkColorScheme() {
  ColorScheme s = sharedColorScheme();
  s.brightness = Brightness::dark;
  s.onPrimary = rgb(0xFF323E48);
  s.errorContainer = rgb(0xFFD32F2F);
  s.onErrorContainer = rgb(0xFF000000);
  s.surface = rgb(0xFF2F3234);
  s.onSurface = rgb(0xFFFFFFFF);
  s.surfaceVariant = rgb(0xFF424242);
  s.onSurfaceVariant = rgb(0xFFFFFFFF);
  s.onBackground = rgb(0xFFFFFFFF);
  // Unset roles: outlines follow the text on the background, shadow and scrim are black.
  s.outline = s.outlineVariant = s.onBackground;
  s.shadow = s.scrim = rgb(0xFF000000);
  s.inverseSurface = rgb(0xFFFFFFFF);
  s.onInverseSurface = rgb(0xFF494D50);
  return s;
}

// A disabled button recedes into the surface: the light grey fill stood out brighter than the
// enabled buttons on the dark surface and read as the highlighted one.
QColor disabledButtonColor(const ColorScheme& c) {
  return c.brightness == Brightness::light ? QColor::fromRgba(kButtonDisabledColor) : c.surfaceVariant;
}
QColor disabledButtonTextColor(const ColorScheme& c) {
  return c.brightness == Brightness::light ? QColor::fromRgba(0xFF000000) : QColor::fromRgba(0xFFB0B0B0);
}

QColor disabledValueColor(const ColorScheme& scheme) {
  QColor faded = scheme.onSurface;
  faded.setAlphaF(0.5);
  return faded;
}

QColor disabledOutlineColor(const ColorScheme& scheme) {
  QColor faded = scheme.outline;
  faded.setAlphaF(0.38);
  return faded;
}

SelectionColors selectionColors(const ColorScheme& scheme) {
  // The secondary container is too close to the dark surface: there the primary colour fills.
  if (scheme.brightness == Brightness::light) return {scheme.secondaryContainer, scheme.onSecondaryContainer};
  return {scheme.primary, scheme.onPrimary};
}

QColor focusRingColor(const ColorScheme& scheme) {
  return scheme.brightness == Brightness::light ? scheme.secondary : scheme.primary;
}

IndicatorColors indicatorColors(const ColorScheme& scheme) {
  const bool light = scheme.brightness == Brightness::light;
  IndicatorColors i;
  // Unset: the grey of the body text; set: the focus ring's colour, with the tick in the colour
  // that goes on it.
  i.unchecked = rgb(light ? 0xFF707070 : 0xFFC9C9C9);
  i.checked = focusRingColor(scheme);
  i.mark = light ? scheme.onSecondary : scheme.onPrimary;
  return i;
}

ReadableColors readableColors(const ColorScheme& scheme) {
  ReadableColors r;
  const bool light = scheme.brightness == Brightness::light;
  // Light: the accent darkened by half (5.5:1 on white); dark: the accent itself (8.5:1).
  r.accent = light ? rgb(0xFF676E00) : scheme.primary;
  r.error = light ? scheme.error : rgb(0xFFEF9A9A);
  r.disabled = rgb(light ? 0xFF757575 : 0xFFA0A0A0);
  // White on the red fill: the pale red read 4.4:1 in the thin text weight.
  r.onError = rgb(0xFFFFFFFF);
  r.onErrorContainer = rgb(light ? 0xFF000000 : 0xFFFFFFFF);
  return r;
}

double contrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QFont TextStyle::font(const QString& family) const {
  QFont f = appFont(family);
  f.setPixelSize(std::max(1, static_cast<int>(size + 0.5)));
  f.setWeight(toQtWeight(weight));
  return f;
}

TextTheme buildAppTheme(Brightness brightness) {
  TextTheme theme;
  for (int i = 0; i < kTextRoleCount; ++i) {
    theme.styles[i].size = kDefaultStyles[i].first;
    theme.styles[i].weight = kDefaultStyles[i].second;
  }
  const QColor grey = rgb(brightness == Brightness::light ? 0xFF707070 : 0xFFC9C9C9);
  auto set = [&](TextRole role, int weight, std::optional<double> size = {}, std::optional<QColor> color = {}) {
    TextStyle& s = theme[role];
    s.weight = weight;
    if (size) s.size = *size;
    s.color = color;
  };
  for (TextRole role : {TextRole::displayLarge, TextRole::displayMedium, TextRole::displaySmall,
                        TextRole::headlineLarge, TextRole::headlineMedium}) {
    set(role, 300);
  }
  set(TextRole::headlineSmall, 500, 25);
  set(TextRole::titleLarge, 500);
  set(TextRole::titleMedium, 300);
  set(TextRole::titleSmall, 300);
  set(TextRole::bodyLarge, 400, 21, grey);
  set(TextRole::bodyMedium, 300, {}, grey);
  set(TextRole::bodySmall, 400);
  set(TextRole::labelLarge, 300);
  set(TextRole::labelMedium, 300);
  set(TextRole::labelSmall, 400, 18, grey);
  return theme;
}

AppTheme AppTheme::light() {
  AppTheme t;
  t.colors_ = lightColorScheme();
  t.readable_ = readableColors(t.colors_);
  t.text_ = buildAppTheme(Brightness::light);
  t.fontFamily_ = QStringLiteral("Barlow");
  return t;
}

AppTheme AppTheme::dark() {
  AppTheme t;
  t.colors_ = darkColorScheme();
  t.readable_ = readableColors(t.colors_);
  t.text_ = buildAppTheme(Brightness::dark);
  // One typeface in both themes: with the platform's sans the dark texts ran wider and were cut.
  t.fontFamily_ = QStringLiteral("Barlow");
  return t;
}

TextStyle AppTheme::buttonTextStyle() const {
  TextStyle style = buildAppTheme(Brightness::light)[TextRole::bodyMedium];
  style.size = 18;
  style.weight = 400;
  return style;
}

QPalette AppTheme::palette() const {
  const ColorScheme& c = colors_;
  QPalette p;
  p.setColor(QPalette::Window, c.surface);
  p.setColor(QPalette::WindowText, c.onSurface);
  p.setColor(QPalette::Base, c.surface);
  p.setColor(QPalette::AlternateBase, c.surfaceVariant);
  p.setColor(QPalette::Text, c.onSurface);
  p.setColor(QPalette::PlaceholderText, textColor(TextRole::bodyMedium));
  p.setColor(QPalette::Button, rgb(kButtonColor));
  p.setColor(QPalette::ButtonText, rgb(0xFF000000));
  p.setColor(QPalette::Highlight, c.primary);
  p.setColor(QPalette::HighlightedText, c.onPrimary);
  p.setColor(QPalette::ToolTipBase, c.inverseSurface);
  p.setColor(QPalette::ToolTipText, c.onInverseSurface);
  // Documents take their link colour from here when they are read: the dark secondary colour
  // would vanish on the dark surface, where links take the primary colour.
  p.setColor(QPalette::Link, c.brightness == Brightness::dark ? c.primary : c.secondary);
  p.setColor(QPalette::Disabled, QPalette::Button, rgb(kButtonDisabledColor));
  p.setColor(QPalette::Disabled, QPalette::Text, textColor(TextRole::bodyMedium));
  p.setColor(QPalette::Disabled, QPalette::WindowText, textColor(TextRole::bodyMedium));
  return p;
}

namespace {

// The buttons of the default role.
QString pushButtonStyleSheet(const ColorScheme& c, const TextStyle& button) {
  return QStringLiteral(
             "QPushButton { font-size: %1px; font-weight: %2; background-color: %3; color: %4;"
             " padding: 16px; border: none; border-radius: 4px; }\n"
             "QPushButton:disabled { background-color: %5; color: %6; }\n")
      .arg(button.size)
      .arg(button.weight)
      .arg(css(rgb(kButtonColor)), css(rgb(0xFF000000)), css(disabledButtonColor(c)), css(disabledButtonTextColor(c)));
}

// Text fields and the drop-down frame are outlined in the scheme's outline colour.
QString fieldStyleSheet(const ColorScheme& c, const TextStyle& label) {
  return QStringLiteral(
             "QLineEdit, QSpinBox, QDoubleSpinBox { border: 1px solid %1; border-radius: 4px; padding: 6px;"
             " background-color: %2; color: %3; }\n"
             "QLabel[role=\"fieldLabel\"] { font-size: %4px; font-weight: %5; color: %6; }\n"
             "kv--DropdownField { border: 1px solid %1; border-radius: 4px; background-color: %2; }\n"
             "kv--DropdownField QComboBox { border: none; background-color: transparent; color: %3; padding: 4px; }\n"
             // A value that cannot be edited fades to half the text colour, its outline with it:
             // a full outline around a faded value still looked like a field to type in.
             "QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled { color: %7; border-color: %8; }\n"
             "kv--DropdownField:disabled { border-color: %8; }\n"
             "kv--DropdownField QComboBox:disabled { color: %7; }\n")
      .arg(css(c.outline), css(c.surface), css(c.onSurface))
      .arg(label.size)
      .arg(label.weight)
      .arg(css(c.onSurface), css(disabledValueColor(c)), css(disabledOutlineColor(c)));
}

// Spin boxes: one style for every one of them. A style sheet that gives the box a border
// takes over its buttons too, so the buttons and their arrows are drawn here; a field never
// sets a sheet of its own (its look goes through the properties below).
QString spinBoxStyleSheet(const ColorScheme& c) {
  const QString arrows = c.brightness == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
  return QStringLiteral(
             "QSpinBox, QDoubleSpinBox { padding-right: 28px; }\n"
             "QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-origin: border;"
             " subcontrol-position: top right; width: 24px; border: none; border-left: 1px solid %1;"
             " border-top-right-radius: 4px; background-color: transparent; }\n"
             "QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: border;"
             " subcontrol-position: bottom right; width: 24px; border: none; border-left: 1px solid %1;"
             " border-bottom-right-radius: 4px; background-color: transparent; }\n"
             "QSpinBox::up-button:hover, QSpinBox::down-button:hover, QDoubleSpinBox::up-button:hover,"
             " QDoubleSpinBox::down-button:hover { background-color: %2; }\n"
             "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(:/assets/images/spin/up-%3.png);"
             " width: 10px; height: 6px; }\n"
             "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(:/assets/images/spin/down-%3.png);"
             " width: 10px; height: 6px; }\n"
             "QSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off, QDoubleSpinBox::up-arrow:disabled,"
             " QDoubleSpinBox::up-arrow:off { image: url(:/assets/images/spin/up-disabled.png); }\n"
             "QSpinBox::down-arrow:disabled, QSpinBox::down-arrow:off, QDoubleSpinBox::down-arrow:disabled,"
             " QDoubleSpinBox::down-arrow:off { image: url(:/assets/images/spin/down-disabled.png); }\n"
             // The intensity fields: no outline at 100 %, otherwise the highlight and the error look
             // (the scheme's error colour, in both themes).
             "QSpinBox[outline=\"none\"] { border-color: transparent; }\n"
             "QSpinBox[outline=\"warning\"] { border-color: %4; color: %5; }\n")
      .arg(css(c.outline), css(c.surfaceVariant), arrows,
           css(c.brightness == Brightness::light ? c.tertiary : c.primary), css(c.error));
}

// Icons and texts of tool buttons sit on the surface; the checked step sits on the primary
// colour. Focus rings on the surface take the colour that stands out from it in each scheme;
// push buttons draw theirs inside their face (ThemeStyle).
QString toolButtonAndFocusStyleSheet(const ColorScheme& c) {
  const QColor ring = focusRingColor(c);
  return QStringLiteral(
             "QToolButton { color: %1; background-color: transparent; border: 2px solid transparent;"
             " border-radius: 4px; }\n"
             "QToolButton:hover { background-color: %2; }\n"
             "QToolButton[role=\"step\"] { border: 2px solid transparent; border-radius: 4px; padding: 6px 12px;"
             " background-color: transparent; }\n"
             "QToolButton[role=\"step\"]:hover { background-color: %2; }\n"
             "QToolButton[role=\"step\"]:checked { background-color: %3; color: %4; }\n"
             "QToolButton:focus { border: 2px solid %5; border-radius: 4px; }\n"
             // Apart from the button's edge: the light owner icon box may lie beside it.
             "*[darkSurface=\"true\"] QToolButton:focus, QToolButton[darkSurface=\"true\"]:focus"
             " { border-color: #ffffff; margin: 2px; }\n"
             // On the dark ground the hover lightens it a little, so that the white ring still reads.
             "*[darkSurface=\"true\"] QToolButton:hover, QToolButton[darkSurface=\"true\"]:hover"
             " { background-color: rgba(255, 255, 255, 31); }\n"
             "QLineEdit:focus { border: 2px solid %5; padding: 5px; }\n"
             "QSpinBox:focus, QDoubleSpinBox:focus { border: 2px solid %5; padding: 5px 27px 5px 5px; }\n"
             "QRadioButton, QCheckBox { color: %1; }\n"
             // A card chosen as a whole: its ring is wider than the outline it takes the place of.
             "QFrame[role=\"choiceCard\"] { border: 1px solid %6; padding: 2px; }\n"
             "QFrame[role=\"choiceCard\"]:focus { border: 3px solid %5; padding: 0px; }\n")
      .arg(css(c.onSurface), css(c.surfaceVariant), css(c.primary), css(c.onPrimary), css(ring), css(c.outline));
}

// Open menus and drop-down lists: the highlighted entry in the selection colours (the lime on
// white read 1.5:1).
QString menuStyleSheet(const ColorScheme& c, const QColor& disabled) {
  const SelectionColors selection = selectionColors(c);
  return QStringLiteral(
             "QMenu, QComboBox QAbstractItemView { background-color: %1; color: %2; border: 1px solid %5;"
             " selection-background-color: %3; selection-color: %4; outline: none; }\n"
             "QMenu::item { padding: 8px 24px; }\n"
             "QMenu::item:selected { background-color: %3; color: %4; }\n"
             "QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover"
             " { background-color: %3; color: %4; }\n"
             // A drop-down whose own box is styled draws its list's entries in its own colours.
             "QComboBox { selection-background-color: %3; selection-color: %4; }\n"
             // A disabled entry is never highlighted: its grey would not read on the selection fill.
             "QMenu::item:disabled, QMenu::item:disabled:selected { background-color: transparent; color: %6; }\n"
             "QComboBox QAbstractItemView::item:disabled, QComboBox QAbstractItemView::item:disabled:selected,"
             " QComboBox QAbstractItemView::item:disabled:hover { background-color: transparent; color: %6; }\n")
      .arg(css(c.surface), css(c.onSurface), css(selection.fill), css(selection.onFill), css(c.outline), css(disabled));
}

// Scroll bars: a handle in the grey text colour on a groove of the surface variant.
QString scrollBarStyleSheet(const ColorScheme& c, const QColor& handle) {
  return QStringLiteral(
             "QScrollBar:vertical { background: %1; width: 12px; margin: 0; }\n"
             "QScrollBar:horizontal { background: %1; height: 12px; margin: 0; }\n"
             "QScrollBar::handle:vertical { background: %2; min-height: 32px; border-radius: 4px; margin: 2px; }\n"
             "QScrollBar::handle:horizontal { background: %2; min-width: 32px; border-radius: 4px; margin: 2px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
      .arg(css(c.surfaceVariant), css(handle));
}

QString sliderStyleSheet(const ColorScheme& c) {
  return QStringLiteral(
             // The focus rings the slider on the surface: on the handle no one colour reads on both
             // the lime and the surface around it.
             "QSlider { border: 2px solid transparent; border-radius: 4px; }\n"
             "QSlider:focus { border-color: %3; }\n"
             "QSlider::groove:horizontal { height: 10px; background: %1; border-radius: 5px; }\n"
             "QSlider::sub-page:horizontal { background: %1; border-radius: 5px; }\n"
             "QSlider::handle:horizontal { background: %2; width: 28px; height: 28px; margin: -9px 0;"
             " border-radius: 14px; }\n"
             "QSlider::groove:vertical { width: 10px; background: %1; border-radius: 5px; }\n"
             "QSlider::handle:vertical { background: %2; width: 28px; height: 28px; margin: 0 -9px;"
             " border-radius: 14px; }\n")
      .arg(css(rgb(kSliderTrackColor)), css(rgb(kButtonColor)), css(focusRingColor(c)));
}

QString toolTipStyleSheet(const ColorScheme& c) {
  return QStringLiteral("QToolTip { background-color: %1; color: %2; border: none; padding: 4px; }\n")
      .arg(css(c.inverseSurface), css(c.onInverseSurface));
}

}  // namespace

QString AppTheme::styleSheet() const {
  const ColorScheme& c = colors_;
  // Field labels read like the body text around them, on every page, in the regular weight and
  // the text colour: the light grey in the thin weight read about 3.5:1 as drawn.
  TextStyle label = text_[TextRole::bodyMedium];
  label.weight = 400;
  QString s;
  s += pushButtonStyleSheet(c, buttonTextStyle());
  s += buttonRoleStyleSheet(c);
  s += actionButtonStyleSheet(c);
  s += progressBarStyleSheet(c);
  s += screenPiecesStyleSheet(c);
  s += surfacesStyleSheet(c, readable_);
  s += namedTextsStyleSheet(c, readable_);
  s += placedButtonsStyleSheet(c, readable_);
  s += dialogTitleStyleSheet(text_);
  s += fieldStyleSheet(c, label);
  s += spinBoxStyleSheet(c);
  s += toolButtonAndFocusStyleSheet(c);
  s += menuStyleSheet(c, readable_.disabled);
  s += scrollBarStyleSheet(c, textColor(TextRole::labelSmall));
  s += sliderStyleSheet(c);
  s += toolTipStyleSheet(c);
  return s;
}

void AppTheme::apply(QApplication* app) const {
  g_current = *this;
  if (app == nullptr) return;
  // Installed once: setting a style again would re-polish every widget on each theme change.
  static QPointer<QStyle> appStyle;
  if (appStyle.isNull()) {
    appStyle = new ThemeStyle(bidi::createAppStyle());
    app->setStyle(appStyle);
  }
  installPageKeys(app);
  app->setPalette(palette());
  app->setFont(font(TextRole::bodyMedium));
  app->setStyleSheet(styleSheet());
}

const AppTheme& AppTheme::current() { return g_current; }

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
  if (widget == nullptr || widget->property(name) == value) return;
  widget->setProperty(name, value);
  // As a new style sheet would: polished again, and told, so that a size a widget keeps (a
  // drop-down's width) is measured again in the new look.
  const auto restyle = [](QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(w, &changed);
  };
  restyle(widget);
  for (QWidget* child : widget->findChildren<QWidget*>()) restyle(child);
  widget->update();
}

Brightness brightnessFor(ThemeMode mode, bool platformIsDark) {
  switch (mode) {
    case ThemeMode::light:
      return Brightness::light;
    case ThemeMode::dark:
      return Brightness::dark;
    case ThemeMode::system:
      return platformIsDark ? Brightness::dark : Brightness::light;
  }
  return Brightness::light;
}

bool platformPrefersDark() {
  // Qt 6.4 has no colour-scheme hint: judge by the platform palette's window colour.
  const QStyle* style = QApplication::style();
  const QPalette platform = style ? style->standardPalette() : QPalette();
  return platform.color(QPalette::Window).lightness() < 128;
}

}  // namespace kv
