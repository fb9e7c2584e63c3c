#pragma once
// Compares two renderings of one shot pixel by pixel.
#include <QImage>
#include <QRect>
#include <QString>

namespace kv::gallery {

struct ImageDifference {
  bool sameSize = true;
  int pixels = 0;   // pixels where a channel differs by more than the tolerance
  int largest = 0;  // the largest difference of a channel, 0..255
  QRect area;       // the bounding box of those pixels
  bool same() const { return sameSize && pixels == 0; }
  QString describe() const;
};

// Pixels whose channels differ by at most `tolerance` (0..255) count as equal: antialiasing noise.
ImageDifference compareImages(const QImage& expected, const QImage& actual, int tolerance = 0);

}  // namespace kv::gallery
