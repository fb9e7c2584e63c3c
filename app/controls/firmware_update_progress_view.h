#pragma once
// The full page shown instead of the main page's content while the printer installs an
// update: a spinner until the printer reports progress, then the title, the stage text with a
// small spinner, and a bar.
#include "foundation/widgets/progress_bar.h"

#include <QString>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace k5::update {
class UpdateProgress;
}

namespace kv {

class AppLocalizations;
class BusySpinner;
class PrinterModel;

struct UpdateProgressDisplay {
  QString text;
  double fraction = 0;  // within 0..1
};

// Type 1 reports install stages by code; any other type a percentage and its own message.
UpdateProgressDisplay updateProgressDisplay(const k5::update::UpdateProgress& progress, const AppLocalizations& texts);

class FirmwareUpdateProgressView : public QWidget {
  Q_OBJECT
 public:
  explicit FirmwareUpdateProgressView(PrinterModel* printer = nullptr, QWidget* parent = nullptr);

  bool showsProgress() const;
  QLabel* stageLabel() const { return stage_; }
  ProgressBar* bar() const { return bar_; }

 private:
  void refresh();

  PrinterModel& printer_;
  QStackedLayout* stack_;
  QWidget* content_;
  QLabel* title_;
  QLabel* stage_;
  ProgressBar* bar_;
};

}  // namespace kv
