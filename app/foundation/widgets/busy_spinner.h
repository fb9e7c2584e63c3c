#pragma once
// An indeterminate progress spinner in the theme's primary colour; it animates only while shown
// and in sight.
#include <QTimer>
#include <QWidget>

namespace kv {

class BusySpinner : public QWidget {
  Q_OBJECT
 public:
  explicit BusySpinner(QWidget* parent = nullptr, int diameter = 36);

  bool isSpinning() const { return timer_.isActive(); }
  int angle() const { return angle_; }
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int diameter_;
  int angle_ = 0;
};

}  // namespace kv
