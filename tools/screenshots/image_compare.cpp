/*
 * Walks two equally sized images pixel by pixel and gathers those beyond the tolerance into a
 * count, a largest channel difference and a bounding box, which describe() puts into words.
 */
#include "image_compare.h"

#include <algorithm>
#include <cstdlib>

namespace kv::gallery {

QString ImageDifference::describe() const {
  if (!sameSize) return QStringLiteral("the sizes differ");
  if (pixels == 0) return QStringLiteral("the same");
  return QStringLiteral("%1 pixels differ (by up to %2) in %3,%4 %5 x %6")
      .arg(pixels)
      .arg(largest)
      .arg(area.x())
      .arg(area.y())
      .arg(area.width())
      .arg(area.height());
}

ImageDifference compareImages(const QImage& expected, const QImage& actual, int tolerance) {
  ImageDifference d;
  if (expected.size() != actual.size()) {
    // The pixel count stays 0 here, so this flag alone keeps same() from returning true.
    d.sameSize = false;
    return d;
  }
  // The loop reads scan lines as QRgb, which needs 32 bits per pixel.
  const QImage a = expected.convertToFormat(QImage::Format_ARGB32);
  const QImage b = actual.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (ra[x] == rb[x]) continue;
      // Channel differences of 1, 0, 3 and 0 give 3, which a tolerance of 2 counts.
      const int most = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                 std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
      if (most <= tolerance) continue;
      ++d.pixels;
      d.largest = std::max(d.largest, most);
      // The area starts null, which adds nothing to the union.
      d.area |= QRect(x, y, 1, 1);
    }
  }
  return d;
}

}  // namespace kv::gallery
