#pragma once
// The main window's message bar: shows one text along the window's bottom for a given time
// (4 seconds unless told otherwise); a new message replaces the shown one.
#include <QFrame>
#include <QTimer>

class QLabel;

namespace kv {

class MessageBar : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kDefaultDurationMs = 4000;

  explicit MessageBar(QWidget* parent = nullptr);

  // The message bar of `context`'s window, created there on first use; null without a context.
  static MessageBar* of(QWidget* context);

  // Shown as plain text.
  void showMessage(const QString& text, int durationMs = kDefaultDurationMs);
  void dismiss();
  bool isShowing() const { return !isHidden(); }
  QString message() const;
  // The time the current message was given; 0 when none is shown.
  int durationMs() const { return timer_.isActive() ? timer_.interval() : 0; }

 signals:
  void dismissed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QLabel* text_;
  QTimer timer_;
};

// Shows `text` in the message bar of `context`'s window; false without a context.
bool showMessageBar(QWidget* context, const QString& text, int durationMs = MessageBar::kDefaultDurationMs);

}  // namespace kv
