#pragma once
// A small rounded label that marks a count or a state (a new update, a changed setting).
#include <QColor>
#include <QLabel>

namespace kv {

class Badge : public QLabel {
  Q_OBJECT
 public:
  // Colours default to the theme's primary and on-primary.
  explicit Badge(const QString& text = {}, QWidget* parent = nullptr);
  void setColors(const QColor& background, const QColor& foreground);
  QColor backgroundColor() const { return background_; }
  QColor foregroundColor() const { return foreground_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor background_;
  QColor foreground_;
};

}  // namespace kv
