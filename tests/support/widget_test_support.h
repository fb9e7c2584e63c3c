#pragma once
// Shared pieces of the widget tests: English texts on the application object and helpers to
// find dialogs.
#include "foundation/widgets/route_navigator.h"
#include "support/recording_printer_model.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <optional>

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

}  // namespace kv::test
