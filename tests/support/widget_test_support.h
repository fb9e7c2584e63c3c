#pragma once
// Shared pieces of the widget tests: English texts on the application object and helpers to
// find dialogs.
#include "support/deadline.h"

#include "foundation/navigator.h"
#include "foundation/theme.h"
#include "foundation/widgets/route_navigator.h"
#include "support/recording_printer_model.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <optional>

class QPushButton;

namespace kv::test {

// A page that hosts named routes and remembers what was pushed.
class RecordingRouteHost : public QWidget, public RouteHost {
 public:
  using QWidget::QWidget;
  bool pushNamed(const QString& route) override {
    pushed.push_back(route);
    return true;
  }
  std::vector<QString> pushed;
};

// The visible top-level dialog with this object name, or null.
QDialog* visibleDialog(const QString& objectName);
// Runs pending deferred deletions.
void flushDeletes();
// Presses `key` where the keyboard reaches `dialog` once it is the active window: its focus
// widget, or the dialog when nothing in it holds the focus. False when it never becomes active.
bool pressWhenActive(QDialog* dialog, Qt::Key key);

// Turns the event loop until the layouts in `widget` have settled: a few turns in a row in which
// nothing in it is resized, moved, shown, hidden, polished, asked to lay out again or given a
// queued call (a dialog's fit, a page placing a card). Layouts settle in turns of the event loop,
// not in time: on a loaded machine they take longer, never differently. False when they still
// run at the deadline.
bool waitForLayouts(QWidget* widget, int timeoutMs = kConditionDeadlineMs);

// The colour of a button's face beside its label, as drawn.
QColor buttonFace(QPushButton* button);
// The colour a widget's text is drawn in, in its current state, once the style has polished it.
QColor shownTextColour(QWidget* widget);
// Whether two colours differ by at most `tolerance` summed over red, green and blue.
bool closeColours(const QColor& a, const QColor& b, int tolerance = 6);
// Whether `dialog`'s outer layout keeps the dialogs' padding on every side.
bool hasDialogPadding(const QDialog* dialog);
// Whether `dialog` lays its buttons out in the kit's button row.
bool hasKitButtonRow(const QDialog* dialog);
// Whether `dialog` keeps the dialogs' padding and has the buttons of these object names in the
// kit's row, in this order from the row's start (the right in a right-to-left dialog).
bool hasKitFrame(const QDialog* dialog, const QStringList& buttonsInOrder);

// A shown window that the root navigator opens its dialogs over.
struct NavigatorWindow {
  QWidget window;
  RootNavigator navigator;
  explicit NavigatorWindow(QSize size = QSize(800, 600)) {
    window.resize(size);
    window.show();
    navigator.setContext(&window);
  }
};

// The application's theme (and a layout direction) for one test; the look and direction the
// application had before come back afterwards.
class ScopedTheme {
 public:
  explicit ScopedTheme(Brightness brightness = Brightness::light, Qt::LayoutDirection direction = Qt::LeftToRight);
  ~ScopedTheme();
  ScopedTheme(const ScopedTheme&) = delete;
  ScopedTheme& operator=(const ScopedTheme&) = delete;

 private:
  AppTheme previous_;
  QPalette palette_;
  QFont font_;
  QString styleSheet_;
  Qt::LayoutDirection direction_;
};

}  // namespace kv::test
