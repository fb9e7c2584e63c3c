#pragma once
// Gives a control a tooltip without changing it: the child stays fully usable, the tooltip
// shows on hover, and on touch input after a long press.
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kv {

class LongPressTooltip : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `child`.
  LongPressTooltip(QString message, QWidget* child, QWidget* parent = nullptr);

  const QString& message() const { return message_; }
  QWidget* child() const { return child_; }
  void setLongPressMs(int ms) { longPress_.setInterval(ms); }
  bool isLongPressPending() const { return longPress_.isActive(); }

 signals:
  // The tooltip was shown for a long press.
  void longPressed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QObject* object);
  void showTooltip();

  QString message_;
  QPointer<QWidget> child_;
  QTimer longPress_;
  QPoint pressPos_;
};

}  // namespace kv
