#pragma once
// The print step's page until its options and progress views arrive: a placeholder with the
// print button, which is hidden while a job runs or a start flow is open.
#include <QWidget>

class QPushButton;

namespace kv {

class AppState;
class PrinterModel;
class PrintOptionsModel;

struct PrintStepPageStores {
  AppState* appState = nullptr;
  PrinterModel* printer = nullptr;
  PrintOptionsModel* options = nullptr;
};

class PrintStepPage : public QWidget {
  Q_OBJECT
 public:
  explicit PrintStepPage(PrintStepPageStores stores = {}, QWidget* parent = nullptr);
  QPushButton* printButton() const { return print_; }

 private:
  void refresh();
  PrintStepPageStores stores_;
  QPushButton* print_;
};

}  // namespace kv
