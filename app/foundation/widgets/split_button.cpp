#include "foundation/widgets/split_button.h"

#include "foundation/theme.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/popup_placement.h"
#include "foundation/widgets/roles.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kv {

namespace {
constexpr int kArrowWidth = 50;
constexpr int kIconSize = 24;

// A drop-down triangle, drawn so that it needs no icon font.
QIcon arrowIcon(bool up, const QColor& color) {
  QPixmap pixmap(kIconSize * 2, kIconSize * 2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const double s = kIconSize * 2;
  QPolygonF triangle;
  if (up) {
    triangle << QPointF(s * 0.29, s * 0.58) << QPointF(s * 0.5, s * 0.38) << QPointF(s * 0.71, s * 0.58);
  } else {
    triangle << QPointF(s * 0.29, s * 0.42) << QPointF(s * 0.5, s * 0.62) << QPointF(s * 0.71, s * 0.42);
  }
  p.drawPolygon(triangle);
  p.end();
  pixmap.setDevicePixelRatio(2);
  return QIcon(pixmap);
}
}  // namespace

SplitButton::SplitButton(SplitButtonOptions options, QWidget* parent) : QFrame(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("splitButton"));
  setFixedSize(options_.width, options_.height);
  // Its two parts are the Tab stops; the frame around them would show no focus of its own.
  setFocusPolicy(Qt::NoFocus);
  for (int i = 0; i < static_cast<int>(options_.entries.size()); ++i) {
    if (options_.entries[static_cast<size_t>(i)].value == options_.initialValue) {
      current_ = i;
      controller_.setText(options_.entries[static_cast<size_t>(i)].label);
      break;
    }
  }

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  main_ = new QPushButton(this);
  main_->setObjectName(QStringLiteral("splitButtonMain"));
  setRole(main_, roles::splitButtonMain);
  main_->setFlat(true);
  main_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  main_->installEventFilter(this);
  row->addWidget(main_, 1);
  divider_ = new QFrame(this);
  divider_->setFrameShape(QFrame::VLine);
  divider_->setFixedWidth(1);
  row->addWidget(divider_);
  arrow_ = new QToolButton(this);
  arrow_->setObjectName(QStringLiteral("splitButtonArrow"));
  setRole(arrow_, roles::splitButtonArrow);
  arrow_->setFixedWidth(kArrowWidth);
  arrow_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  arrow_->setAutoRaise(true);
  arrow_->setIconSize(QSize(kIconSize, kIconSize));
  row->addWidget(arrow_);

  menu_ = new QFrame(this, Qt::Popup);
  menu_->setObjectName(QStringLiteral("splitButtonMenu"));
  menu_->setFrameShape(QFrame::StyledPanel);
  auto* menuLayout = new QVBoxLayout(menu_);
  menuLayout->setContentsMargins(0, 4, 0, 4);
  list_ = new QListWidget(menu_);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  const QFontMetrics metrics(list_->font());
  for (const SplitButtonItem& entry : options_.entries) {
    auto* item = new QListWidgetItem(metrics.elidedText(entry.label, Qt::ElideRight, options_.width - 24), list_);
    item->setToolTip(entry.label);
    item->setSizeHint(QSize(options_.width, 40));
  }
  menuLayout->addWidget(list_);
  menu_->setMinimumWidth(options_.width);
  menu_->installEventFilter(this);
  list_->installEventFilter(this);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });

  connect(main_, &QPushButton::clicked, this, [this] {
    if (!options_.enabled) return;
    emit pressed();
    if (options_.onPressed) options_.onPressed();
  });
  connect(arrow_, &QToolButton::clicked, this, &SplitButton::toggleMenu);

  shadow_ = new QGraphicsDropShadowEffect(this);
  shadow_->setOffset(0, 1);
  shadow_->setColor(QColor(0, 0, 0, 90));
  setGraphicsEffect(shadow_);
  elevation_ = new QVariantAnimation(this);
  elevation_->setDuration(200);
  connect(elevation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { shadow_->setBlurRadius(v.toDouble() * 2); });
  shadow_->setBlurRadius(options_.enabled ? 4 : 0);
  refresh();
}

SplitButton::~SplitButton() = default;

void SplitButton::setEnabledState(bool enabled) {
  if (options_.enabled == enabled) return;
  options_.enabled = enabled;
  refresh();
}

int SplitButton::shownIndex() const { return current_.value_or(0); }

QString SplitButton::shownLabel() const {
  if (options_.entries.empty()) return {};
  return options_.entries[static_cast<size_t>(shownIndex())].label;
}

bool SplitButton::isMenuOpen() const { return menu_->isVisible(); }

void SplitButton::toggleMenu() {
  if (isMenuOpen()) {
    highlighted_.reset();
    menu_->hide();
  } else {
    // The chooser never filters; with a chosen entry, the menu opens with it highlighted.
    if (!controller_.text().isEmpty()) highlighted_ = current_;
    const int rows = static_cast<int>(options_.entries.size());
    const int listHeight = std::min(rows * 40, 8 * 40);
    list_->setFixedHeight(listHeight + 2);
    const int menuWidth = std::max(options_.width, menu_->sizeHint().width());
    // Its final height (list, margins and frame), so that it is placed by the size it shows.
    menu_->layout()->activate();
    menu_->resize(menuWidth, std::max(listHeight + 12, menu_->sizeHint().height()));
    // Below the button, flush with its start edge (the right one in a right-to-left layout), or
    // above it when the screen has no room below: the button sits at the window's bottom.
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    menu_->move(popupPosition(anchor, menu_->size(), availableScreenArea(this), rtl));
    menu_->show();
    // Placed again by the size it has once shown (its frame and margins are settled then).
    menu_->move(popupPosition(anchor, menu_->frameGeometry().size(), availableScreenArea(this), rtl));
    menu_->setFocus(Qt::PopupFocusReason);
  }
  refresh();
}

void SplitButton::choose(int index) {
  if (index < 0 || index >= static_cast<int>(options_.entries.size())) return;
  const SplitButtonItem& entry = options_.entries[static_cast<size_t>(index)];
  controller_.setText(entry.label);
  current_ = index;
  highlighted_ = index;
  if (options_.onSelected) options_.onSelected(entry.value);
  emit selected(entry.value);
  menu_->hide();
  refresh();
}

void SplitButton::moveHighlight(int step) {
  const int count = static_cast<int>(options_.entries.size());
  if (count == 0) return;
  int next;
  if (!highlighted_) {
    next = step > 0 ? 0 : count - 1;
  } else {
    next = (*highlighted_ + step + count) % count;
  }
  highlighted_ = next;
  current_ = next;
  controller_.setText(options_.entries[static_cast<size_t>(next)].label);
  refresh();
}

bool SplitButton::handleMenuKey(QKeyEvent* event) {
  if (!isMenuOpen() || options_.entries.empty()) return false;
  switch (event->key()) {
    case Qt::Key_Down:
      moveHighlight(1);
      return true;
    case Qt::Key_Up:
      moveHighlight(-1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (highlighted_) choose(*highlighted_);
      return true;
    case Qt::Key_Escape:
      toggleMenu();
      return true;
    default:
      return false;
  }
}

void SplitButton::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) refresh();
}

void SplitButton::keyPressEvent(QKeyEvent* event) {
  if (!handleMenuKey(event)) QFrame::keyPressEvent(event);
}

bool SplitButton::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == menu_ || watched == list_) && event->type() == QEvent::KeyPress) {
    if (handleMenuKey(static_cast<QKeyEvent*>(event))) return true;
  }
  if (watched == menu_ && event->type() == QEvent::Hide) {
    // Closed by a click outside: the arrow points down again.
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
  }
  if (watched == main_) {
    if (event->type() == QEvent::Enter) {
      hovering_ = true;
      refresh();
    } else if (event->type() == QEvent::Leave) {
      hovering_ = false;
      refresh();
    }
  }
  return QFrame::eventFilter(watched, event);
}

void SplitButton::setElevation(double elevation) {
  const double now = shadow_->blurRadius() / 2;
  if (qFuzzyCompare(now + 1, elevation + 1) && elevation_->state() != QAbstractAnimation::Running) return;
  elevation_->stop();
  elevation_->setStartValue(now);
  elevation_->setEndValue(elevation);
  elevation_->start();
}

void SplitButton::refresh() {
  const AppTheme& theme = AppTheme::current();
  const bool open = isMenuOpen();
  // A side bar that blocks its input disables the whole button; it then looks disabled too.
  const bool enabled = options_.enabled && isEnabled();
  // The surface takes the theme's button colours, so the black label reads in both themes; a
  // disabled one, the theme's disabled fill and label.
  setStyleProperty(this, "faded", !enabled);
  main_->setText(escapeMnemonics(shownLabel()));
  main_->setEnabled(options_.enabled);
  // The menu stays usable while the main part is disabled, so its arrow keeps full black; only a
  // disabled button as a whole greys it.
  const bool dark = theme.colors().brightness == Brightness::dark;
  QColor arrowColor = enabled || !dark ? QColor(Qt::black) : theme.colors().onSurface;
  if (!isEnabled()) {
    if (dark) {
      arrowColor = disabledButtonTextColor(theme.colors());
    } else {
      arrowColor.setAlphaF(0.38f);
    }
  }
  arrow_->setIcon(arrowIcon(open, arrowColor));
  // Open, the theme tints the arrow's part.
  setStyleProperty(arrow_, "pointsUp", open);
  setElevation(!enabled ? 0 : hovering_ ? 4 : 2);

  QColor itemHighlight = theme.colors().onSurface;
  itemHighlight.setAlphaF(0.12f);
  for (int i = 0; i < list_->count(); ++i) {
    list_->item(i)->setBackground(highlighted_ == i ? QBrush(itemHighlight) : QBrush());
  }
  if (highlighted_ && open) list_->scrollToItem(list_->item(*highlighted_));
}

}  // namespace kv
