#pragma once
// A slider over a range of real values cut into equal divisions, with a value label over its
// handle. It tells apart the moves of the user (every step while dragging, by keys or by a click
// on the track) from the end of an edit: the end of a drag, or any step that is not a drag.
#include <QSlider>
#include <QWidget>

class QLabel;

namespace kv {

class DividedSlider : public QWidget {
  Q_OBJECT
 public:
  DividedSlider(double minimum, double maximum, int divisions, QWidget* parent = nullptr);

  double minimum() const { return minimum_; }
  double maximum() const { return maximum_; }
  int divisions() const { return divisions_; }
  // The value of a division, 0 to divisions.
  double valueAt(int division) const;

  // A new range of the same divisions; the value is to be set anew.
  void setRange(double minimum, double maximum);
  // Shows `value`, clamped to the range and put on the nearest division; no signal.
  void setValue(double value);
  double value() const;
  int division() const;
  void setValueLabel(const QString& text);
  QString valueLabel() const;

  QSlider* slider() const { return slider_; }
  QLabel* valueLabelWidget() const { return label_; }

 signals:
  // The user moved the slider to `value`.
  void moved(double value);
  // An edit ended at `value`: a drag was released, or a key or click stepped the slider.
  void committed(double value);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeLabel();

  double minimum_;
  double maximum_;
  int divisions_;
  QSlider* slider_;
  QLabel* label_;
  bool updating_ = false;
};

}  // namespace kv
