#include "foundation/navigator.h"

#include "foundation/widgets/dialog_style.h"

#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QPointer>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace kv {

namespace {

constexpr int kTurnPollMs = 60;

// Rejects its dialog on a press in the dialog's parent window.
class OutsidePressCloser : public QObject {
 public:
  OutsidePressCloser(QDialog* dialog, QWidget* window) : QObject(dialog), dialog_(dialog), window_(window) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType() || !window_) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() == window_ && !dialog_->isAncestorOf(widget) && widget != dialog_) {
      QTimer::singleShot(0, dialog_, [dialog = dialog_] { dialog->reject(); });
      return true;
    }
    return false;
  }

 private:
  QDialog* dialog_;
  QPointer<QWidget> window_;
};

// Keeps its dialog inside the window: never wider or taller than the window less a margin, and
// as tall as its content needs at that width, also when the content changes while it is open
// (an error line shown under a field). Wrapping labels and rows then wrap instead of the dialog
// growing past the window.
class WindowFit : public QObject {
 public:
  WindowFit(QDialog* dialog, QWidget* window) : QObject(dialog), dialog_(dialog), window_(window) {
    setObjectName(QStringLiteral("windowFit"));
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != dialog_) return false;
    if (event->type() == QEvent::Show) {
      // At once, so that it is never seen larger than the window.
      centre_ = true;
      fit();
    } else if (event->type() == QEvent::LayoutRequest) {
      if (!pending_) {
        pending_ = true;
        // After the layout has taken the request.
        QTimer::singleShot(0, this, [this] { fit(); });
      }
    }
    return false;
  }

 private:
  static constexpr int kMargin = 16;

  void fit() {
    pending_ = false;
    if (!window_ || !dialog_->isVisible()) return;
    const QSize room = (window_->size() - QSize(2 * kMargin, 2 * kMargin)).expandedTo(QSize(160, 120));
    dialog_->setMaximumSize(room);
    QLayout* layout = dialog_->layout();
    if (layout == nullptr) return;
    layout->activate();
    const QSize least = layout->totalMinimumSize();
    const int width = std::max(least.width(), std::min(layout->totalSizeHint().width(), room.width()));
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    height = std::max(least.height(), std::min(height, room.height()));
    const QSize size(width, height);
    if (dialog_->size() != size) dialog_->resize(size);
    if (centre_) {
      centre_ = false;
      const QRect frame = window_->geometry();
      if (dialog_->isWindow()) dialog_->move(frame.center() - QPoint(size.width() / 2, size.height() / 2));
    }
  }

  QDialog* dialog_;
  QPointer<QWidget> window_;
  bool pending_ = false;
  bool centre_ = false;
};

}  // namespace

void RootNavigator::setContext(QWidget* context) {
  if (context_ == context) return;
  context_ = context;
  emit contextChanged();
}

bool RootNavigator::adopt(QDialog* dialog) {
  if (dialog == nullptr) return false;
  if (!hasContext()) {
    delete dialog;
    return false;
  }
  if (dialog->parentWidget() != context_) dialog->setParent(context_, dialog->windowFlags() | Qt::Dialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  applyDialogConventions(dialog);
  if (dialog->findChild<QObject*>(QStringLiteral("windowFit"), Qt::FindDirectChildrenOnly) == nullptr) {
    new WindowFit(dialog, context_->window());
  }
  return true;
}

bool RootNavigator::openDialog(QDialog* dialog) {
  if (!adopt(dialog)) return false;
  dialog->open();
  return true;
}

bool RootNavigator::openDismissibleDialog(QDialog* dialog) {
  if (!adopt(dialog)) return false;
  dialog->setWindowModality(Qt::NonModal);
  new OutsidePressCloser(dialog, context_->window());
  dialog->show();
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

void RootNavigator::openInTurn(Turn turn, int delayMs) {
  if (!turn) return;
  turns_.push_back(std::move(turn));
  if (delayMs <= 0 && turns_.size() == 1 && !turnDialog_ && hasContext()) {
    runTurns();
  } else {
    scheduleTurn(std::max(delayMs, kTurnPollMs));
  }
}

void RootNavigator::scheduleTurn(int delayMs) {
  if (turnScheduled_) return;
  turnScheduled_ = true;
  QTimer::singleShot(delayMs, this, [this] {
    turnScheduled_ = false;
    runTurns();
  });
}

void RootNavigator::runTurns() {
  if (turnDialog_) return;  // its end runs the next turn
  if (!hasContext()) {
    if (!turns_.empty()) scheduleTurn(kTurnPollMs);
    return;
  }
  while (!turns_.empty() && !turnDialog_) {
    Turn turn = std::move(turns_.front());
    turns_.pop_front();
    QDialog* dialog = turn(context());
    if (dialog == nullptr) continue;
    turnDialog_ = dialog;
    // finished: closed by its buttons; destroyed: deleted without closing.
    auto next = [this, dialog] {
      if (turnDialog_ != dialog && turnDialog_) return;
      turnDialog_.clear();
      scheduleTurn(0);
    };
    connect(dialog, &QDialog::finished, this, next);
    connect(dialog, &QObject::destroyed, this, next);
  }
}

RootNavigator& navigatorKey() {
  static auto* navigator = new RootNavigator;
  return *navigator;
}

}  // namespace kv
