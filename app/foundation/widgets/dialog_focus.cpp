#include "foundation/widgets/dialog_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace kv {

namespace {

constexpr auto kName = "dialogFocus";
constexpr auto kChoicesName = "dialogKeyChoices";

// What a dialog chose for its keys, kept until it opens.
class DialogChoices : public QObject {
 public:
  explicit DialogChoices(QDialog* dialog) : QObject(dialog) { setObjectName(QLatin1String(kChoicesName)); }
  QPointer<QWidget> safeFocus;
  QPointer<QAbstractButton> cancel;
  bool dismissible = true;
};

DialogChoices* choicesOf(const QDialog* dialog) {
  return dialog == nullptr ? nullptr
                           : dialog->findChild<DialogChoices*>(QLatin1String(kChoicesName), Qt::FindDirectChildrenOnly);
}

DialogChoices* makeChoices(QDialog* dialog) {
  if (DialogChoices* choices = choicesOf(dialog)) return choices;
  return new DialogChoices(dialog);
}

// A button that acts when pressed: push and tool buttons (check boxes and radio buttons only choose).
bool isActionButton(const QWidget* w) {
  return qobject_cast<const QPushButton*>(w) != nullptr || qobject_cast<const QToolButton*>(w) != nullptr;
}

bool isCancel(QPushButton* button) {
  if (button->property("role").toString() == QLatin1String("secondary")) return true;
  for (QWidget* w = button->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* box = qobject_cast<QDialogButtonBox*>(w)) {
      const QDialogButtonBox::ButtonRole role = box->buttonRole(button);
      return role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::NoRole;
    }
  }
  return false;
}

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
    if (watched != dialog_) return false;
    if (event->type() == QEvent::Show) {
      keepDefaultOn(dialogFocusTarget(dialog_));
      // After the platform has shown the window: an activation that comes later would move the
      // focus again.
      QTimer::singleShot(0, this, [this] { take(); });
    }
    if (event->type() == QEvent::KeyPress) return key(static_cast<QKeyEvent*>(event));
    return false;
  }

 private:
  void take() {
    if (!dialog_->isVisible()) return;
    if (dialog_->isWindow()) dialog_->activateWindow();
    if (keyboard_) dialog_->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    QWidget* target = dialogFocusTarget(dialog_);
    keepDefaultOn(target);
    // A button box or the platform may have put the focus on an action as the dialog appeared.
    QWidget* focus = QApplication::focusWidget();
    const bool inside = focus != nullptr && (focus == dialog_ || dialog_->isAncestorOf(focus));
    if (inside && (focus == target || !isActionButton(focus))) return;
    if (target != nullptr) target->setFocus(Qt::ActiveWindowFocusReason);
  }

  // No button but the safe one the focus opens on stays the default; the toolkit gives the
  // first one a default of its own choice as the dialog appears.
  void keepDefaultOn(QWidget* target) {
    auto* safe = qobject_cast<QPushButton*>(target);
    if (safe != nullptr) safe->setDefault(true);
    for (QPushButton* button : dialog_->findChildren<QPushButton*>()) {
      if (button != safe && button->isDefault()) button->setDefault(false);
    }
  }

  // Keys that no control in the dialog took.
  bool key(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
      const DialogChoices* choices = choicesOf(dialog_);
      if (choices == nullptr) return false;
      if (!choices->dismissible) return true;
      QAbstractButton* cancel = choices->cancel;
      if (cancel == nullptr) return false;
      if (cancel->isVisibleTo(dialog_) && cancel->isEnabled()) cancel->click();
      return true;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    // Enter presses the focused button, as Space does, and never a default the user did not move to.
    QWidget* focus = QApplication::focusWidget();
    // A key that comes before the focus has moved in goes where the focus is going.
    if (focus == nullptr || !dialog_->isAncestorOf(focus)) focus = dialogFocusTarget(dialog_);
    if (focus != nullptr && focus != dialog_ && isActionButton(focus) && focus->isEnabled() && !event->isAutoRepeat()) {
      static_cast<QAbstractButton*>(focus)->click();
    }
    return true;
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
  const DialogChoices* choices = choicesOf(dialog);
  if (choices != nullptr && choices->safeFocus != nullptr) {
    if (choices->safeFocus == dialog || canTakeFocus(choices->safeFocus, dialog)) return choices->safeFocus;
  }
  if (QWidget* chosen = dialog->focusWidget(); canTakeFocus(chosen, dialog) && !isActionButton(chosen)) return chosen;
  for (QWidget* w = dialog->nextInFocusChain(); w != nullptr && w != dialog; w = w->nextInFocusChain()) {
    // A field takes what is typed and does nothing by itself.
    if (canTakeFocus(w, dialog) && qobject_cast<QAbstractButton*>(w) == nullptr) return w;
  }
  if (choices != nullptr && canTakeFocus(choices->cancel, dialog)) return choices->cancel;
  const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
  for (QPushButton* button : buttons) {
    if (canTakeFocus(button, dialog) && isCancel(button)) return button;
  }
  // A notice's default is its OK or Close.
  for (QPushButton* button : buttons) {
    if (button->isDefault() && canTakeFocus(button, dialog)) return button;
  }
  // A notice's one OK closes it and does nothing else.
  QList<QPushButton*> shown;
  for (QPushButton* button : buttons) {
    if (canTakeFocus(button, dialog)) shown.append(button);
  }
  if (shown.size() == 1) {
    QPushButton* only = shown.front();
    const bool accepts = [only] {
      for (QWidget* w = only->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* box = qobject_cast<QDialogButtonBox*>(w))
          return box->buttonRole(only) == QDialogButtonBox::AcceptRole;
      }
      return false;
    }();
    if (only->property("role").toString() == QLatin1String("confirm") || accepts) return only;
  }
  return dialog;
}

void setDialogSafeFocus(QDialog* dialog, QWidget* target) {
  if (dialog != nullptr) makeChoices(dialog)->safeFocus = target;
}

void setDialogCancel(QDialog* dialog, QAbstractButton* cancel) {
  if (dialog != nullptr) makeChoices(dialog)->cancel = cancel;
}

void setDialogDismissible(QDialog* dialog, bool dismissible) {
  if (dialog != nullptr) makeChoices(dialog)->dismissible = dismissible;
}

void keepDialogFocus(QDialog* dialog, QWidget* opener) {
  if (dialog == nullptr) return;
  if (dialog->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly) != nullptr) return;
  if (opener == nullptr) opener = QApplication::focusWidget();
  if (opener != nullptr && (opener == dialog || dialog->isAncestorOf(opener))) opener = nullptr;
  new DialogFocus(dialog, opener);
}

}  // namespace kv
