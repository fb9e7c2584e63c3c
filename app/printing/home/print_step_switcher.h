#pragma once
// The print step's body: the print options, or the print progress while `printProgressShown`
// holds, switched with a horizontal slide.
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace kv {

class AppState;

// The two pages of the print step; the features that own them register their builders.
struct PrintStepPages {
  Q_GADGET

 public:
  std::function<QWidget*(QWidget* parent)> options;
  std::function<QWidget*(QWidget* parent)> progress;
};

struct PrintStepSwitcherStores {
  AppState* appState = nullptr;
  PrintStepPages* pages = nullptr;
};

class PrintStepSwitcher : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSwitchMs = 300;

  explicit PrintStepSwitcher(PrintStepSwitcherStores stores = {}, QWidget* parent = nullptr);

  QWidget* current() const { return showsProgress_ ? progress_ : options_; }
  bool showsProgress() const { return showsProgress_; }
  bool isSwitching() const { return animation_.state() == QAbstractAnimation::Running; }
  QWidget* optionsPage() const { return options_; }
  QWidget* progressPage() const { return progress_; }
  // Zero switches at once.
  void setSwitchMs(int ms) { switchMs_ = ms; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow();
  void place(double t);

  AppState* state_;
  QPointer<QWidget> options_;
  QPointer<QWidget> progress_;
  bool showsProgress_ = false;
  int switchMs_ = kSwitchMs;
  // 0: options in place, 1: progress in place.
  QVariantAnimation animation_;
  double t_ = 0;
};

}  // namespace kv
