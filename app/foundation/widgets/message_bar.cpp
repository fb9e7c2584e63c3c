/*
 * Shows a short text over the bottom of a window and hides it again after a time. showMessageBar
 * finds or creates the window's bar; showMessage sets the text, places the bar and starts the
 * timer, whose timeout runs dismiss. The bar joins no layout of its window, so place works out its
 * geometry, again whenever the parent is resized.
 */
#include "foundation/widgets/message_bar.h"

#include "foundation/theme.h"
#include "foundation/widgets/roles.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace kv {

MessageBar::MessageBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("messageBar"));
  setRole(this, roles::messageBar);
  const AppTheme& theme = AppTheme::current();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  text_ = new QLabel(this);
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setFont(theme.font(TextRole::bodyMedium));
  layout->addWidget(text_);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &MessageBar::dismiss);
  if (parent != nullptr) parent->installEventFilter(this);
  hide();
}

MessageBar* MessageBar::of(QWidget* context) {
  QWidget* window = context != nullptr ? context->window() : nullptr;
  if (window == nullptr) return nullptr;
  // The object name set in the constructor is the key here; if the two differed, each call would
  // add another bar.
  if (auto* bar = window->findChild<MessageBar*>(QStringLiteral("messageBar"), Qt::FindDirectChildrenOnly)) return bar;
  return new MessageBar(window);
}

bool showMessageBar(QWidget* context, const QString& text, int durationMs) {
  MessageBar* bar = MessageBar::of(context);
  if (bar == nullptr) return false;
  bar->showMessage(text, durationMs);
  return true;
}

void MessageBar::showMessage(const QString& text, int durationMs) {
  text_->setText(text);
  place();
  show();
  raise();
  // Starting a running timer again gives a replacing message its full time; a negative duration
  // counts as 0.
  timer_.start(std::max(0, durationMs));
}

void MessageBar::dismiss() {
  timer_.stop();
  if (isHidden()) return;
  hide();
  emit dismissed();
}

QString MessageBar::message() const { return isShowing() ? text_->text() : QString(); }

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isShowing()) place();
  return QFrame::eventFilter(watched, event);
}

void MessageBar::place() {
  QWidget* host = parentWidget();
  if (host == nullptr) {
    adjustSize();
    return;
  }
  const int margin = 12;
  const int width = std::max(0, host->width() - 2 * margin);
  setFixedWidth(width);
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  QRect area(margin, host->height() - height - margin, width, height);
  // Above the buttons along the window's bottom ("Load image", "Save"): the message is often
  // what tells the user to press one of them next.
  const QList<QAbstractButton*> buttons = host->findChildren<QAbstractButton*>();
  // Lifting the bar above one button may put it over another, so the scan repeats until nothing
  // overlaps or the top margin is reached. In a host 600 high, a bar 48 high starts at top 540; a
  // button with its top at 550 moves the bar's bottom to 538 and so its top to 491.
  for (bool moved = true; moved && area.top() > margin;) {
    moved = false;
    for (QAbstractButton* button : buttons) {
      if (!button->isVisible() || !button->isEnabled() || isAncestorOf(button)) continue;
      // Buttons of a page below the shown one or outside a scrolled view are not in sight.
      if (button->visibleRegion().isEmpty()) continue;
      const QRect at(button->mapTo(host, QPoint(0, 0)), button->size());
      if (!at.intersects(area)) continue;
      area.moveBottom(at.top() - margin);
      moved = true;
    }
  }
  if (area.top() < margin) area.moveTop(margin);
  setGeometry(area);
}

}  // namespace kv
