#pragma once
// A slider from -1 to +1 that springs back to 0 and drives one axis while it is held: the value
// goes out as a datagram on every 100 ms tick and on drag events more than 100 ms apart; letting
// go sends 0 over the WebSocket (and the next tick once more as a datagram).
//
// A hold also ends when the slider is hidden, disabled, destroyed, loses the focus, its window
// is deactivated or blocked, the mouse grab is lost or the printer disconnects: then 0 goes out
// at once on both channels and the timer stops, so a jog never keeps running unattended.
#include "controls/printer_stores.h"
#include "printing/machine/axis.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kv {

// The track geometry of every continuous slider: with `fullWidth` as long as the whole slider
// (no inset for the thumb), as thick as the track height, centred across; otherwise the standard
// track, inset by the thumb's radius at both ends. Horizontal geometry; a vertical slider turns it.
struct FullWidthTrackShape {
  static constexpr qreal kDefaultTrackHeight = 8;
  bool fullWidth = true;
  QRectF trackRect(const QRectF& slider, qreal thumbRadius, std::optional<qreal> trackHeight = std::nullopt) const;
};

class ContinuousAxisSlider : public QWidget {
  Q_OBJECT
 public:
  static constexpr UiMilliseconds kResendInterval{100};
  static constexpr qreal kThumbRadius = 10;
  using CanMove = std::function<bool(double proposed)>;

  // An empty canMove allows every value. Vertical sliders have +1 at the top.
  ContinuousAxisSlider(Axis axis, bool enabled, CanMove canMove, Qt::Orientation orientation, PrinterStores stores = {},
                       QWidget* parent = nullptr);
  ~ContinuousAxisSlider() override;

  Axis axis() const { return axis_; }
  // The `enabled` setting: a disabled slider ignores dragging. Turning it off ends a hold.
  void setDragEnabled(bool enabled);
  bool dragEnabled() const { return dragEnabled_; }

  double value() const { return value_; }
  double lastSentValue() const { return lastSentValue_; }
  std::optional<UiMilliseconds> lastSendTime() const { return lastSendTime_; }
  bool held() const { return held_; }
  // False while the printer's fast channel has nowhere to send (shown greyed, with a tooltip).
  bool available() const;
  bool timerActive() const;
  // The widget position of a value (the thumb's centre), for tests and drawing.
  QPointF positionOf(double value) const;
  QRectF trackRect() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  double valueAt(const QPointF& position) const;
  void propose(double value);
  void tick();
  void send(double value, bool fast);
  void startTimer();
  // Ends a hold without the user letting go.
  void stopHold();
  void watchWindow();
  void showAvailability();

  Axis axis_;
  bool dragEnabled_;
  CanMove canMove_;
  Qt::Orientation orientation_;
  QPointer<PrinterModel> printer_;
  UiTime* time_;
  std::unique_ptr<UiTimer> timer_;
  QPointer<QWidget> watchedWindow_;
  double value_ = 0;
  double lastSentValue_ = 0;
  std::optional<UiMilliseconds> lastSendTime_;
  bool held_ = false;
  bool sentThisHold_ = false;
  bool shownAvailable_ = true;
};

}  // namespace kv
