/*
 * A label that paints itself as a pill: a filled rounded rectangle with its text centred on top.
 * Text and font stay in QLabel, while the size and the painting are computed here from both.
 */
#include "foundation/widgets/badge.h"

#include "foundation/bidi_text.h"
#include "foundation/theme.h"

#include <QPainter>

namespace kv {

Badge::Badge(const QString& text, QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("badge"));
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const AppTheme& theme = AppTheme::current();
  QFont f = theme.font(TextRole::labelMedium);
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  setFont(f);
  setColors(theme.colors().primary, theme.colors().onPrimary);
  setText(text);
}

void Badge::setColors(const QColor& background, const QColor& foreground) {
  background_ = background;
  foreground_ = foreground;
  update();
}

QSize Badge::sizeHint() const {
  const QFontMetrics m(font());
  const int height = m.height() + 4;
  // The width never drops below the height, so a single narrow digit sits in a circle and longer
  // text stretches it into a pill.
  return {std::max(height, m.horizontalAdvance(text()) + 12), height};
}

void Badge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(background_);
  // Half a pixel of inset keeps the smoothed edge inside the widget instead of being cut off.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setPen(foreground_);
  p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, bidi::paintedText(text(), layoutDirection()));
}

}  // namespace kv
