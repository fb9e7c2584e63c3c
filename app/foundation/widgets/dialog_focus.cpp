#include "foundation/widgets/dialog_focus.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace kv {

namespace {

constexpr auto kName = "dialogFocus";

bool canTakeFocus(const QWidget* w, const QDialog* dialog) {
  return w != nullptr && w != dialog && dialog->isAncestorOf(w) && w->isVisibleTo(dialog) && w->isEnabled() &&
         (w->focusPolicy() & Qt::TabFocus) != 0;
}

// The first widget of `window` that Tab would reach.
QWidget* firstTabStop(QWidget* window) {
  for (QWidget* w = window->nextInFocusChain(); w != nullptr && w != window; w = w->nextInFocusChain()) {
    if (w->window() == window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0) return w;
  }
  return nullptr;
}

class DialogFocus : public QObject {
 public:
  DialogFocus(QDialog* dialog, QWidget* opener)
      : QObject(dialog),
        dialog_(dialog),
        opener_(opener),
        openerWindow_(opener != nullptr ? opener->window() : nullptr),
        // Opened while the keys lead, or on its own while nothing had the focus yet (a found
        // update at the start): the focus shows where it lands in the dialog.
        keyboard_(opener != nullptr ? opener->window()->testAttribute(Qt::WA_KeyboardFocusChange)
                                    : QApplication::focusWidget() == nullptr) {
    setObjectName(QLatin1String(kName));
    dialog->installEventFilter(this);
    connect(dialog, &QDialog::finished, this, [this] { handBack(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_ && event->type() == QEvent::Show) {
      // After the platform has shown the window: an activation that comes later would move the
      // focus again.
      QTimer::singleShot(0, this, [this] { take(); });
    }
    return false;
  }

 private:
  void take() {
    if (!dialog_->isVisible()) return;
    if (dialog_->isWindow()) dialog_->activateWindow();
    if (keyboard_) dialog_->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && (focus == dialog_ || dialog_->isAncestorOf(focus))) return;
    if (QWidget* target = dialogFocusTarget(dialog_)) target->setFocus(Qt::ActiveWindowFocusReason);
  }

  // Also when the dialog closes while another dialog opened from it (a document from the about
  // dialog) took the window's activation with it.
  void handBack() {
    QPointer<QWidget> opener = opener_;
    QPointer<QWidget> window = openerWindow_;
    if (window.isNull()) return;
    const auto restore = [opener, window] {
      if (window.isNull() || !window->isVisible()) return;
      // The dialog's action may have taken its opener away (the print button, once the print
      // started): the next Tab stop after it takes the focus, never nothing.
      QWidget* target = opener;
      if (target == nullptr || !target->isVisible() || !target->isEnabled()) {
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && focus->window() == window && focus->isVisible()) return;
        target = firstTabStop(window);
      }
      if (target == nullptr) return;
      if (window->isWindow() && !window->isActiveWindow()) window->activateWindow();
      target->setFocus(Qt::OtherFocusReason);
    };
    restore();
    // The platform hands the activation back to a window of its choice once the dialog is hidden.
    QTimer::singleShot(0, window, restore);
  }

  QDialog* dialog_;
  QPointer<QWidget> opener_;
  QPointer<QWidget> openerWindow_;
  bool keyboard_;
};

}  // namespace

QWidget* dialogFocusTarget(QDialog* dialog) {
  if (dialog == nullptr) return nullptr;
  if (QWidget* chosen = dialog->focusWidget(); canTakeFocus(chosen, dialog)) return chosen;
  QWidget* firstStop = nullptr;
  for (QWidget* w = dialog->nextInFocusChain(); w != nullptr && w != dialog; w = w->nextInFocusChain()) {
    if (!canTakeFocus(w, dialog)) continue;
    if (firstStop == nullptr) firstStop = w;
    // A field takes what is typed; Enter there still presses the default button.
    if (qobject_cast<QPushButton*>(w) == nullptr) return w;
  }
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->isDefault() && canTakeFocus(button, dialog)) return button;
  }
  return firstStop != nullptr ? firstStop : dialog;
}

void keepDialogFocus(QDialog* dialog, QWidget* opener) {
  if (dialog == nullptr) return;
  if (dialog->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly) != nullptr) return;
  if (opener == nullptr) opener = QApplication::focusWidget();
  if (opener != nullptr && (opener == dialog || dialog->isAncestorOf(opener))) opener = nullptr;
  new DialogFocus(dialog, opener);
}

}  // namespace kv
