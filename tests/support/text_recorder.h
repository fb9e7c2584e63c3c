#pragma once
// A paint device that keeps each run of text drawn on it with its place, as a reader sees it:
// a right-to-left run in visual order, without the invisible direction isolates.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <vector>

namespace kv::test {

class TextRecorder : public QPaintDevice {
 public:
  struct Item {
    qreal x;
    qreal y;
    QString text;
  };

  explicit TextRecorder(int width = 1600, int height = 200) : width_(width), height_(height) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const std::vector<Item>& items() const { return engine_.items; }

  // The drawn texts in the order they stand from left to right.
  QString visual() const {
    std::vector<Item> items = engine_.items;
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.x < b.x; });
    QString out;
    for (const Item& item : items) out += item.text;
    return out;
  }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return width_;
      case PdmHeight:
        return height_;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return 1;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    Engine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
      if (state.state() & DirtyTransform) transform_ = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      // Text items hold their characters in logical order; a right-to-left run reads reversed.
      QString text = item.text();
      if (item.renderFlags() & QTextItem::RightToLeft) std::reverse(text.begin(), text.end());
      for (char16_t isolate : {u'\u2066', u'\u2067', u'\u2068', u'\u2069'}) text.remove(QChar(isolate));
      const QPointF at = transform_.map(p);
      items.push_back({at.x(), at.y(), text});
    }
    Type type() const override { return User; }

    std::vector<Item> items;

   private:
    QTransform transform_;
  };

  int width_;
  int height_;
  mutable Engine engine_;
};

}  // namespace kv::test
