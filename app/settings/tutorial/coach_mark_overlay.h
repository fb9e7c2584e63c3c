#pragma once
// The tutorial's coach marks: everything but the highlighted control is shaded, the step's text
// stands above or below it, and a press on the control runs the step and moves on. A press on
// the shade does nothing. The overlay lies over the window that holds the control (the main
// window, a dialog, a menu); when that window is too small to hold the text beside the control,
// the text stands in the main window, outside it. A step whose control is not on screen yet
// waits for it a moment, and while a question that the previous step raised is open, the next
// step waits until it is answered.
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
  // Done runs when the step's work has finished: the overlay then moves on, or, when the work
  // did not happen (the print step refused to open), shows the same step again.
  using Done = std::function<void(bool happened)>;
  using Action = std::function<void(QWidget* target, Done done)>;

  TutorialTarget key{};
  std::function<QString()> text{};
  Action action{};  // empty: nothing to do
  // The skip button's corner; left and right mirror in a right-to-left window, as the controls do.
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

  // How long a step waits for its control to appear, and for the previous step's work to end,
  // before it is passed over.
  static constexpr int kTargetWaitMs = 1500;
  static constexpr int kActionWaitMs = 3000;

  // `onFinish` learns whether the last step was shown; false: the tutorial ended because the
  // controls of the remaining steps did not come on screen.
  CoachMarkOverlay(std::vector<TutorialStep> steps, const Logger& logger, std::function<void(bool)> onFinish,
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
  // Where the step's text stands, in the overlay's coordinates; empty while it stands in the
  // main window (calloutBox()).
  QRect textBox() const;
  // The widget in the main window that holds the text when the control's window has no room for
  // it, and where the text stands there; null and empty otherwise.
  QWidget* callout() const;
  QRect calloutBox() const;
  // A step waits for a question (a modal window) that its control does not lie in.
  bool waitingForQuestion() const { return waitingForQuestion_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show(int index);
  // Shows step `index`, passing over controls that are not on screen once `deadline` (ms since
  // the step began waiting) is reached.
  void showWhenReady(int index, int waitedMs);
  void place();
  void finish(bool complete);
  void moveOn(int next);
  // The text's box beside the hole inside `area`, above or below as the step asks, else on the
  // other side; nullopt when neither side holds it without covering `avoid`.
  std::optional<QRect> boxBeside(const QRect& spot, const QRect& area, const QRect& avoid) const;
  QSize textSize(int maxWidth) const;

  std::vector<TutorialStep> steps_;
  const Logger& logger_;
  std::function<void(bool)> onFinish_;
  std::function<void()> onSkip_;
  int index_ = -1;
  bool busy_ = false;
  bool waitingForQuestion_ = false;
  int generation_ = 0;  // counts the moves; a late wake-up of an earlier one does nothing
  QPointer<QWidget> target_;
  QRect box_;  // the text's place in this overlay; empty while it stands in the callout
  QPushButton* skip_;
  class Callout;
  QPointer<Callout> callout_;
};

}  // namespace kv
