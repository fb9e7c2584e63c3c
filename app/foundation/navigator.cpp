#include "foundation/navigator.h"

#include <QDialog>
#include <QTimer>

namespace kv {

void RootNavigator::setContext(QWidget* context) {
  if (context_ == context) return;
  context_ = context;
  emit contextChanged();
}

bool RootNavigator::openDialog(QDialog* dialog) {
  if (dialog == nullptr) return false;
  if (!hasContext()) {
    delete dialog;
    return false;
  }
  if (dialog->parentWidget() != context_) dialog->setParent(context_, dialog->windowFlags() | Qt::Dialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return true;
}

void RootNavigator::whenContextReady(std::function<void(QWidget*)> action, int initialDelayMs, int intervalMs) {
  QTimer::singleShot(initialDelayMs, this,
                     [this, action = std::move(action), intervalMs]() mutable { poll(std::move(action), intervalMs); });
}

void RootNavigator::poll(std::function<void(QWidget*)> action, int intervalMs) {
  if (hasContext()) {
    action(context());
    return;
  }
  QTimer::singleShot(intervalMs, this,
                     [this, action = std::move(action), intervalMs]() mutable { poll(std::move(action), intervalMs); });
}

RootNavigator& navigatorKey() {
  static auto* navigator = new RootNavigator;
  return *navigator;
}

}  // namespace kv
