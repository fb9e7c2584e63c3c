#pragma once
// A child shown in luminance greyscale at a quarter opacity while busy. Busy, it is disabled as a
// whole: neither pointer nor keyboard reaches it, and a held control inside stops as it would
// when disabled.
#include <QGraphicsEffect>
#include <QWidget>

namespace kv {

class GreyscaleEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit GreyscaleEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
  static constexpr qreal kOpacity = 0.25;
  // 0.2126 R + 0.7152 G + 0.0722 B in each channel, alpha kept.
  static QImage greyscale(const QImage& image);

 protected:
  void draw(QPainter* painter) override;
};

class BusyGreyscale : public QWidget {
  Q_OBJECT
 public:
  BusyGreyscale(bool busy, QWidget* child, QWidget* parent = nullptr);

  bool busy() const { return busy_; }
  void setBusy(bool busy);
  QWidget* child() const { return child_; }

 private:
  QWidget* child_;
  bool busy_ = false;
};

}  // namespace kv
