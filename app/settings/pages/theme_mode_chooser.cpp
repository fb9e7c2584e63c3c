/*
 * Shows the theme modes as cards with a preview, a label and a radio button, and writes the chosen
 * mode to the settings. Clicks and keys on a card arrive through the event filter, a click on the
 * radio through its toggled signal, and both end in choose(). That goes through setSelected(),
 * which brings the radios in line under the updating_ flag so that their signals don't choose
 * again. The previews come from image resources or, where one can't be loaded, are painted from
 * the colour schemes.
 */
#include "settings/pages/theme_mode_chooser.h"

#include "foundation/widgets/label.h"
#include "foundation/app_settings.h"
#include "foundation/theme.h"
#include "foundation/widgets/flow_layout.h"
#include "l10n/app_localizations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr QSize kPreviewSize(200, 125);
// The order of the cards. The modes' integer values also index cards_ and radios_ and end the
// object names, so they must stay within those arrays.
constexpr std::array<ThemeMode, 3> kModes{ThemeMode::system, ThemeMode::light, ThemeMode::dark};

// A miniature of a page in one scheme: surface, a top bar in the primary colour, two text lines.
void paintMiniature(QPainter& p, const QRectF& area, const ColorScheme& colors) {
  // The measures are fractions of the area: at 200 by 125 the bar is 22.5 high, and the first line
  // starts at 20, 43.75 and is 120 by 10.
  p.fillRect(area, colors.surface);
  const QRectF bar(area.left(), area.top(), area.width(), area.height() * 0.18);
  p.fillRect(bar, colors.primary);
  p.setPen(Qt::NoPen);
  p.setBrush(colors.onSurface);
  const double x = area.left() + area.width() * 0.1;
  p.drawRoundedRect(QRectF(x, area.top() + area.height() * 0.35, area.width() * 0.6, area.height() * 0.08), 2, 2);
  p.drawRoundedRect(QRectF(x, area.top() + area.height() * 0.52, area.width() * 0.4, area.height() * 0.08), 2, 2);
  // The button's colour is the same in both schemes, unlike the surface, bar and text.
  p.setBrush(QColor(kButtonColor));
  p.drawRoundedRect(QRectF(x, area.top() + area.height() * 0.72, area.width() * 0.3, area.height() * 0.14), 3, 3);
}

}  // namespace

QString ThemeModeChooser::screenshotAsset(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::system:
      return QStringLiteral(":/assets/images/screenshot_both.png");
    case ThemeMode::light:
      return QStringLiteral(":/assets/images/screenshot_light.png");
    case ThemeMode::dark:
      return QStringLiteral(":/assets/images/screenshot_dark.png");
  }
  return {};
}

QPixmap ThemeModeChooser::preview(ThemeMode mode, QSize size) {
  QPixmap shot(screenshotAsset(mode));
  // A loaded image keeps its proportions and may come out smaller than asked: a square one becomes
  // 125 by 125 in a box of 200 by 125. The painted preview below fills the size exactly.
  if (!shot.isNull()) return shot.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF all(0, 0, size.width(), size.height());
  if (mode == ThemeMode::system) {
    // Light on the left, dark on the right: the platform decides.
    p.save();
    // Both schemes paint the whole miniature and the clip keeps one half of each, so bar and lines
    // meet at the middle, at 100 of 200.
    p.setClipRect(QRectF(0, 0, size.width() / 2.0, size.height()));
    paintMiniature(p, all, lightColorScheme());
    p.restore();
    p.setClipRect(QRectF(size.width() / 2.0, 0, size.width() / 2.0, size.height()));
    paintMiniature(p, all, darkColorScheme());
    // Without this the outline below would be drawn around the right half alone.
    p.setClipping(false);
  } else {
    paintMiniature(p, all, mode == ThemeMode::light ? lightColorScheme() : darkColorScheme());
  }
  p.setPen(QPen(QColor(0xFF707070), 1));
  p.setBrush(Qt::NoBrush);
  // Half a pixel inwards puts the pen, 1 wide, fully on the outermost pixels; on the edge itself
  // half of it would be cut off.
  p.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
  return pixmap;
}

// The settings are held by reference and must outlive this widget.
ThemeModeChooser::ThemeModeChooser(ThemeMode selected, AppSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings), selected_(selected) {
  setObjectName(QStringLiteral("themeModeChooser"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  auto* flow = new FlowLayout(this, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (ThemeMode mode : kModes) {
    const auto i = static_cast<size_t>(mode);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("themeCard%1").arg(static_cast<int>(mode)));
    card->setFrameShape(QFrame::StyledPanel);
    card->setCursor(Qt::PointingHandCursor);
    // The card is the Tab stop: its ring reads on the surface, a bare radio's lay on its outline.
    card->setProperty("role", QStringLiteral("choiceCard"));
    card->setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    QLabel* shot = makePictureLabel(preview(mode, kPreviewSize), card);
    column->addWidget(shot);
    auto* row = new QHBoxLayout;
    QString label;
    switch (mode) {
      case ThemeMode::system:
        label = texts.settings_app_theme_system();
        break;
      case ThemeMode::light:
        label = texts.settings_app_theme_light();
        break;
      case ThemeMode::dark:
        label = texts.settings_app_theme_dark();
        break;
    }
    QLabel* text = makeLabel(LabelRole::value, label, card);
    row->addWidget(text, 1);
    auto* radio = new QRadioButton(card);
    radio->setObjectName(QStringLiteral("themeRadio%1").arg(static_cast<int>(mode)));
    radio->setAutoExclusive(false);  // the selection is the settings' value, not the buttons'
    radio->setFocusPolicy(Qt::NoFocus);
    row->addWidget(radio);
    column->addLayout(row);
    connect(radio, &QRadioButton::toggled, this, [this, mode](bool on) {
      // Turning a radio off is ignored, and so are the changes setSelected() makes itself.
      if (!updating_ && on) choose(mode);
    });
    // The picture and the label get the filter too, as a click lands on them rather than on the
    // card. The radio doesn't: it handles its own clicks.
    card->installEventFilter(this);
    shot->installEventFilter(this);
    text->installEventFilter(this);
    cards_[i] = card;
    radios_[i] = radio;
    flow->addWidget(card);
  }
  // Runs after the loop because it touches all the radios. It doesn't write to the settings.
  setSelected(selected);
}

void ThemeModeChooser::setSelected(ThemeMode mode) {
  selected_ = mode;
  // The flag must span the whole loop, since setChecked() emits toggled at once and would call
  // choose() from within.
  updating_ = true;
  for (ThemeMode m : kModes) radios_[static_cast<size_t>(m)]->setChecked(m == mode);
  updating_ = false;
}

// The radios are set first and the settings written last, so nothing here touches the widget after
// the pages may have been rebuilt.
void ThemeModeChooser::choose(ThemeMode mode) {
  setSelected(mode);
  settings_.setThemeMode(mode);  // may rebuild the pages; this widget goes later, not now
}

bool ThemeModeChooser::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    for (ThemeMode mode : kModes) {
      if (watched != cards_[static_cast<size_t>(mode)]) continue;
      // Other keys, such as Tab, leave the loop and go on to the default handling, so the focus
      // can still move between cards.
      if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) break;
      choose(mode);
      return true;
    }
  }
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    for (ThemeMode mode : kModes) {
      QFrame* card = cards_[static_cast<size_t>(mode)];
      // The card is compared separately because a widget doesn't count as its own ancestor. The
      // type is checked before the cast, as a watched object need not be a widget.
      if (watched == card || (watched->isWidgetType() && card->isAncestorOf(static_cast<QWidget*>(watched)))) {
        choose(mode);
        // Ends the release here; passed on from a label, it could reach the card and choose a
        // second time.
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kv
