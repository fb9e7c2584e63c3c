/*
 * Finds dialogs, reads drawn colours, checks dialog layout, waits for layouts to settle and swaps
 * the application's theme for one test. The helpers work on the live application object, so they
 * need a QApplication and run on its thread. Waiting rests on an application-wide event filter
 * that counts layout work while the event loop is turned by hand.
 */
#include "support/widget_test_support.h"

#include "foundation/widgets/dialog_style.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTest>
#include <QGuiApplication>
#include <QPointer>

#include <cstdlib>

namespace kv::test {

QDialog* visibleDialog(const QString& objectName) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    if (dialog != nullptr && dialog->isVisible() && dialog->objectName() == objectName) return dialog;
  }
  return nullptr;
}

// Deferred deletions are sent explicitly because processEvents alone does not deliver those posted
// outside a running event loop. The second call then handles what the destructors posted.
void flushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

QColor buttonFace(QPushButton* button) {
  const QImage image = button->grab().toImage();
  // Inside an outline or a focus ring, beside the label.
  return image.pixelColor(6, image.height() / 2);
}

QColor shownTextColour(QWidget* widget) {
  widget->ensurePolished();
  return widget->palette().color(widget->foregroundRole());
}

// With a tolerance of 6, (10, 20, 30) and (12, 18, 32) are close: 2 + 2 + 2 = 6.
bool closeColours(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

bool hasDialogPadding(const QDialog* dialog) {
  const QLayout* layout = dialog ? dialog->layout() : nullptr;
  return layout != nullptr &&
         layout->contentsMargins() == QMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
}

bool hasKitButtonRow(const QDialog* dialog) {
  return dialog != nullptr && dialog->findChild<QHBoxLayout*>(QStringLiteral("dialogButtonRow")) != nullptr;
}

bool hasKitFrame(const QDialog* dialog, const QStringList& buttonsInOrder) {
  if (!hasDialogPadding(dialog) || !hasKitButtonRow(dialog)) return false;
  std::optional<int> previous;
  for (const QString& name : buttonsInOrder) {
    const auto* button = dialog->findChild<QWidget*>(name);
    if (button == nullptr) return false;
    // Mapped to the dialog, since a button's own x counts from its direct parent.
    const int left = button->mapTo(dialog, QPoint(0, 0)).x();
    // The distance from the row's start.
    const int along = dialog->isRightToLeft() ? dialog->width() - left - button->width() : left;
    // Equal places fail too, so buttons stacked in one column do not count as a row.
    if (previous && along <= *previous) return false;
    previous = along;
  }
  return true;
}

bool pressWhenActive(QDialog* dialog, Qt::Key key) {
  if (dialog == nullptr || !QTest::qWaitForWindowActive(dialog)) return false;
  QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, key);
  return true;
}

namespace {

// Counts the events that lay out `top` or its children, and the queued calls to them.
class LayoutActivity : public QObject {
 public:
  // A filter on the application sees events for every object of its thread, so eventFilter has to
  // pick out those under `top`.
  explicit LayoutActivity(QWidget* top) : top_(top) { QCoreApplication::instance()->installEventFilter(this); }
  ~LayoutActivity() override { QCoreApplication::instance()->removeEventFilter(this); }
  LayoutActivity(const LayoutActivity&) = delete;
  LayoutActivity& operator=(const LayoutActivity&) = delete;

  int events = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Move:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::LayoutRequest:
      case QEvent::Polish:
      case QEvent::PolishRequest:
      case QEvent::StyleChange:
      case QEvent::FontChange:
      case QEvent::MetaCall:
        break;
      default:
        return false;
    }
    for (const QObject* o = watched; o != nullptr; o = o->parent()) {
      if (o == top_) {
        ++events;
        break;
      }
    }
    // False lets the event through: the filter counts and never swallows.
    return false;
  }

 private:
  QPointer<QWidget> top_;
};

}  // namespace

// A turn with activity starts the count again: turns with 5, 0, 0, 2, 0, 0, 0 events end after the
// seventh. The deadline is checked between turns, so one long turn can overrun it.
bool waitForLayouts(QWidget* widget, int timeoutMs) {
  // Each turn delivers what the turn before posted; three quiet ones in a row leave nothing
  // pending that a layout would still act on.
  constexpr int kQuietTurns = 3;
  LayoutActivity activity(widget);
  const QDeadlineTimer deadline(timeoutMs);
  int quiet = 0;
  while (quiet < kQuietTurns) {
    if (deadline.hasExpired()) return false;
    const int before = activity.events;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    quiet = activity.events == before ? quiet + 1 : 0;
  }
  return true;
}

// The initialisers save the old look before the body changes anything.
ScopedTheme::ScopedTheme(Brightness brightness, Qt::LayoutDirection direction)
    : previous_(AppTheme::current()),
      palette_(QApplication::palette()),
      font_(QApplication::font()),
      styleSheet_(qApp->styleSheet()),
      direction_(QGuiApplication::layoutDirection()) {
  QGuiApplication::setLayoutDirection(direction);
  AppTheme::forBrightness(brightness).apply(qApp);
}

// Nested scopes must end in reverse order, as each restores what it found.
ScopedTheme::~ScopedTheme() {
  QGuiApplication::setLayoutDirection(direction_);
  qApp->setStyleSheet(styleSheet_);
  QApplication::setPalette(palette_);
  QApplication::setFont(font_);
  previous_.apply(nullptr);
}

}  // namespace kv::test
