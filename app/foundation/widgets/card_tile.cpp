#include "foundation/widgets/card_tile.h"

#include "foundation/theme.h"
#include "foundation/widgets/route_navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace kv {

namespace {
constexpr int kIconSize = 24;
constexpr int kGap = 16;
}  // namespace

CardTile::CardTile(QString route, const QString& label, const QIcon& icon, QWidget* parent)
    : QAbstractButton(parent), route_(std::move(route)) {
  setObjectName(QStringLiteral("cardTile"));
  // As tall as its title's lines at the width it gets: a fixed height would hold it to one line
  // and cut the foot of a wrapped second one.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setCursor(Qt::PointingHandCursor);
  setText(label);
  const AppTheme& theme = AppTheme::current();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(kGap);
  icon_ = new QLabel(this);
  icon_->setPixmap(icon.pixmap(kIconSize, kIconSize));
  icon_->setFixedSize(kIconSize, kIconSize);
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(icon_);
  label_ = new QLabel(label, this);
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setWordWrap(true);
  label_->setFont(theme.font(TextRole::titleMedium));
  QPalette p = label_->palette();
  p.setColor(QPalette::WindowText, theme.colors().onSurface);
  label_->setPalette(p);
  // A button's child would draw in the button text colour, which is meant for the filled buttons.
  label_->setForegroundRole(QPalette::WindowText);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(label_, 1);
  connect(this, &QAbstractButton::clicked, this, [this] {
    emit routeRequested(route_);
    pushNamedRoute(this, route_);
  });
}

QSize CardTile::sizeHint() const {
  // As wide as the title on one line.
  const QMargins m = layout()->contentsMargins();
  const int width =
      m.left() + kIconSize + kGap + label_->fontMetrics().horizontalAdvance(label_->text()) + m.right() + 2;
  return QSize(width, heightForWidth(width)).expandedTo(QSize(200, 48));
}

QSize CardTile::minimumSizeHint() const {
  const QSize least = layout()->minimumSize();
  return QSize(least.width(), 48);
}

int CardTile::heightForWidth(int width) const { return std::max(48, layout()->totalHeightForWidth(width)); }

void CardTile::paintEvent(QPaintEvent*) {
  if (!isDown() && !underMouse()) return;
  QPainter p(this);
  QColor overlay = AppTheme::current().colors().onSurface;
  overlay.setAlphaF(isDown() ? 0.12f : 0.08f);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(overlay);
  p.drawRoundedRect(rect(), 4, 4);
}

}  // namespace kv
