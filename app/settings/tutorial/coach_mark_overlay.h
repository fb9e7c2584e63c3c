#pragma once
// The tutorial's coach marks: everything but the highlighted control is shaded, the step's text
// stands above or below it, and a press on the control runs the step and moves on. A press on
// the shade does nothing. The overlay lies over the window that holds the control (the main
// window, a dialog, a menu).
#include "foundation/tutorial_target.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;

namespace kv {

class Logger;

struct TutorialStep {
  enum class TextPosition { above, below };
  enum class Shape { circle, roundedRectangle };
  // Done runs when the step's work has finished; the overlay then moves on.
  using Action = std::function<void(QWidget* target, std::function<void()> done)>;

  TutorialTarget key{};
  std::function<QString()> text{};
  Action action{};  // empty: nothing to do
  Qt::Alignment skipAlignment = Qt::AlignBottom | Qt::AlignRight;
  TextPosition textPosition = TextPosition::below;
  Qt::Alignment textAlignment = Qt::AlignRight | Qt::AlignVCenter;
  QMargins padding{8, 8, 8, 8};
  std::optional<int> width{};
  Shape shape = Shape::circle;
};

class CoachMarkOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kShade = 0x80FF0000;  // red at 50 %
  // Nearly opaque: what lies under a callout (a list's title, its tabs) does not show through
  // its text.
  static constexpr QRgb kTextBox = 0xE6000000;

  CoachMarkOverlay(std::vector<TutorialStep> steps, const Logger& logger, std::function<void()> onFinish,
                   std::function<void()> onSkip);
  ~CoachMarkOverlay() override;

  // Shows the first step whose control is on screen.
  void begin();
  void skip();
  int currentStep() const { return index_; }  // -1 before and after
  QWidget* target() const { return target_; }
  QPushButton* skipButton() const { return skip_; }
  QRect hole() const;
  bool running() const { return index_ >= 0; }
  // Where the step's text stands, in the overlay's coordinates.
  QRect textBox() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show(int index);
  void place();
  void finish();

  std::vector<TutorialStep> steps_;
  const Logger& logger_;
  std::function<void()> onFinish_;
  std::function<void()> onSkip_;
  int index_ = -1;
  bool busy_ = false;
  QPointer<QWidget> target_;
  QPushButton* skip_;
};

}  // namespace kv
