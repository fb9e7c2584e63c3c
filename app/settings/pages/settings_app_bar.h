#pragma once
// The top bar of the settings page: the back button, when the page is narrow the button that
// opens the menu drawer, the title; then the refresh of the printer link and the logs.
#include <QWidget>

class QLabel;
class QToolButton;

namespace kv {

class PrinterModel;

class SettingsAppBar : public QWidget {
  Q_OBJECT
 public:
  // `printer` null: the registered printer model.
  SettingsAppBar(bool narrow, PrinterModel* printer = nullptr, QWidget* parent = nullptr);

  bool narrow() const { return narrow_; }
  void setNarrow(bool narrow);
  QLabel* title() const { return title_; }
  QToolButton* backButton() const { return back_; }
  QToolButton* drawerButton() const { return drawer_; }
  QToolButton* refreshButton() const { return refresh_; }
  QToolButton* logsButton() const { return logs_; }

 signals:
  void backRequested();
  void drawerRequested();

 private:
  bool narrow_;
  PrinterModel* printer_;
  QLabel* title_;
  QToolButton* back_;
  QToolButton* drawer_;
  QToolButton* refresh_;
  QToolButton* logs_;
};

}  // namespace kv
