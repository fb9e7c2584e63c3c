#include "foundation/navigator.h"

#include "foundation/widgets/dialog_focus.h"
#include "foundation/widgets/dialog_style.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QTableView>
#include <QDialog>
#include <QGraphicsView>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QPointer>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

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
// growing past the window. A scroll area's size hint is capped well below a window's size, so
// the dialog also grows by what its scroll areas would scroll, as far as the window lets it.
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
    const QSize hint = layout->totalSizeHint();
    // The fitting's own resizing asks for layouts again: with the same content and room, the
    // size found last time stands, unless its scroll areas have since found that they scroll (a
    // scroll area learns its range only once it is laid out, after the first fit) and the
    // window leaves room to grow.
    const std::array<QSize, 3> key{least, hint, room};
    const bool refit = key == fittedFor_ && dialog_->size() == fitted_;
    if (refit) {
      const QSize more = wanted();
      const bool wider = more.width() > 0 && more.width() != futileWidth_ && fitted_.width() < room.width();
      const bool taller = more.height() > 0 && fitted_.height() < room.height();
      if (!wider && !taller) return;
    }
    int width = refit ? fitted_.width() : std::max(least.width(), std::min(hint.width(), room.width()));
    const auto heightAt = [&](int w) {
      const int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : hint.height();
      return std::max(least.height(), std::min(h, room.height()));
    };
    QSize size = refit ? fitted_ : QSize(width, heightAt(width));
    if (dialog_->size() != size) dialog_->resize(size);
    // Wider first (a wrapped text then needs fewer lines), then taller; each step may take a
    // scroll bar away the other way, so a few rounds settle it. A text in a column of fixed
    // width wants the same however wide the dialog grows: then the dialog goes back to its
    // width and grows taller instead.
    QSize narrower;
    int widenedFor = -1;
    for (int round = 0; round < 8; ++round) {
      const QSize more = wanted();
      if (widenedFor >= 0 && more.width() >= widenedFor) {
        futileWidth_ = more.width();
        widenedFor = -1;
        size = narrower;
        dialog_->resize(size);
        continue;
      }
      widenedFor = -1;
      QSize grown = size;
      if (more.width() > 0 && more.width() != futileWidth_ && size.width() < room.width()) {
        narrower = size;
        widenedFor = more.width();
        width = std::min(room.width(), size.width() + more.width());
        grown = QSize(width, heightAt(width));
      } else if (more.height() > 0) {
        grown.setHeight(std::min(room.height(), size.height() + more.height()));
      }
      if (grown == size) break;
      size = grown;
      dialog_->resize(size);
    }
    fittedFor_ = key;
    fitted_ = dialog_->size();
    if (centre_) {
      centre_ = false;
      const QRect frame = window_->geometry();
      if (dialog_->isWindow()) dialog_->move(frame.center() - QPoint(size.width() / 2, size.height() / 2));
    }
  }

  // How much more room the content would take: what the scroll areas scroll each way (pictures
  // keep their scroll bars), and the width a wrapped text needs to stand on fewer lines, up to a
  // comfortable measure. A wrapped label's own hint is a guess a few words wide.
  QSize wanted() const {
    QSize more(0, 0);
    const auto range = [this](const QScrollBar* bar) {
      return bar != nullptr && bar->isVisibleTo(dialog_) ? bar->maximum() - bar->minimum() : 0;
    };
    for (const QAbstractScrollArea* area : dialog_->findChildren<QAbstractScrollArea*>()) {
      if (!area->isVisibleTo(dialog_) || qobject_cast<const QGraphicsView*>(area) != nullptr) continue;
      QSize scrolled(range(area->horizontalScrollBar()), range(area->verticalScrollBar()));
      // A scroll area of a fixed length scrolls by design: a larger dialog would only pad it.
      if (area->minimumWidth() == area->maximumWidth()) scrolled.setWidth(0);
      if (area->minimumHeight() == area->maximumHeight()) scrolled.setHeight(0);
      // A list or table scrolls by items: its scroll bars count rows, not pixels.
      if (const auto* view = qobject_cast<const QAbstractItemView*>(area)) {
        const auto* table = qobject_cast<const QTableView*>(view);
        if (scrolled.height() > 0 && view->verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
          scrolled.setHeight(
              std::max(scrolled.height(), table ? table->verticalHeader()->length() - view->viewport()->height()
                                                : scrolled.height() * std::max(1, view->sizeHintForRow(0))));
        }
        if (scrolled.width() > 0 && view->horizontalScrollMode() == QAbstractItemView::ScrollPerItem) {
          scrolled.setWidth(
              std::max(scrolled.width(), table ? table->horizontalHeader()->length() - view->viewport()->width()
                                               : scrolled.width() * std::max(1, view->sizeHintForColumn(0))));
        }
      }
      more = more.expandedTo(scrolled);
    }
    for (const QLabel* label : dialog_->findChildren<QLabel*>()) {
      if (!label->wordWrap() || !label->isVisibleTo(dialog_) || label->text().isEmpty()) continue;
      const int margin = 2 * label->margin() + std::max(0, label->indent());
      const int room = label->contentsRect().width() - margin;
      const int wanted = std::min({naturalWidth(label), kReadingWidth, label->maximumWidth() - margin});
      if (wanted > room) more.setWidth(std::max(more.width(), wanted - room));
    }
    return more;
  }

  // The width of a label's text on as few lines as its own line breaks allow.
  static int naturalWidth(const QLabel* label) {
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich) {
      QTextDocument document;
      document.setDefaultFont(label->font());
      document.setHtml(label->text());
      document.setDocumentMargin(0);
      return static_cast<int>(std::ceil(document.idealWidth()));
    }
    int widest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n'))) {
      widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    }
    return widest + 2;
  }

  static constexpr int kReadingWidth = 560;

  QDialog* dialog_;
  QPointer<QWidget> window_;
  bool pending_ = false;
  bool centre_ = false;
  int futileWidth_ = -1;  // the width a text wanted that growing the dialog did not give it
  std::array<QSize, 3> fittedFor_{};
  QSize fitted_;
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
  keepDialogFocus(dialog);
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
