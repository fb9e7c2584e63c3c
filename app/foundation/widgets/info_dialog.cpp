/*
 * A tool button that keeps a title and a Markdown explanation and shows them in a dialog when it
 * is clicked. Each click builds a new dialog from the stored texts; it is remembered and announced
 * by the signal only when the call that opens it returns true. The icon is painted in code, so a
 * change of colour paints it anew.
 */
#include "foundation/widgets/info_dialog.h"

#include "foundation/theme.h"
#include "foundation/widgets/dialog_actions.h"

#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

namespace {
constexpr int kContentWidth = 500;
constexpr int kMaxContentHeight = 600;
constexpr int kIconSize = 24;

// The info sign, a filled circle with an "i", drawn so that it needs no icon font.
QIcon infoIcon(const QColor& color) {
  const int s = kIconSize * 2;
  QPixmap pixmap(s, s);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QRectF(s * 0.09, s * 0.09, s * 0.82, s * 0.82));
  // Clear mode erases the bar and the dot to transparent, so the ground shows through the sign.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.drawRect(QRectF(s * 0.455, s * 0.44, s * 0.09, s * 0.3));
  p.drawEllipse(QRectF(s * 0.45, s * 0.26, s * 0.1, s * 0.1));
  p.end();
  // Set only after painting, as the painter would otherwise scale the coordinates above by two.
  // The 48 pixels then show as 24.
  pixmap.setDevicePixelRatio(2);
  return QIcon(pixmap);
}
}  // namespace

InfoDialog::InfoDialog(const QString& title, const QString& explanation, QWidget* parent)
    : MarkdownDialog(
          QStringLiteral("infoDialog"), title, explanation, true, CloseAt::end,
          [](MarkdownView* view) { view->fitToWidth(kContentWidth, kMaxContentHeight); }, parent) {}

InfoButton::InfoButton(QString title, QString explanation, QWidget* parent)
    : QToolButton(parent), title_(std::move(title)), explanation_(std::move(explanation)) {
  setObjectName(QStringLiteral("infoButton"));
  setIcon(infoIcon(AppTheme::current().colors().onSurface));
  setIconSize(QSize(kIconSize, kIconSize));
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  setToolTip(title_);
  connect(this, &QToolButton::clicked, this, &InfoButton::showDialog);
}

void InfoButton::setIconColor(const QColor& color) {
  setIcon(infoIcon(color));
  // A light icon lies on a dark or coloured ground: the focus ring takes the light colour too.
  const bool light = contrastRatio(color, Qt::white) < contrastRatio(color, Qt::black);
  // An unset property reads as false, so a dark first colour ends here without restyling.
  if (property(kDarkSurfaceProperty).toBool() == light) return;
  setProperty(kDarkSurfaceProperty, light);
  // Style sheet rules that select on a property are not matched again when it changes, until the
  // widget is polished anew.
  style()->unpolish(this);
  style()->polish(this);
}

void InfoButton::showDialog() {
  auto* dialog = new InfoDialog(title_, explanation_, window());
  if (!closeText_.isEmpty()) dialog->setCloseText(closeText_);
  if (!openDialogFrom(this, dialog, navigator_)) return;
  dialog_ = dialog;
  emit dialogOpened(dialog);
}

}  // namespace kv
