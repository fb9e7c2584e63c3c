// The picture comparison of the alone-and-in-sequence test: what it takes as equal and what not.
#include "image_compare.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

QImage filled(QSize size, QRgb colour) {
  QImage image(size, QImage::Format_RGB32);
  // A QImage made from a size has undefined pixels until it is filled.
  image.fill(colour);
  return image;
}

TEST(ImageCompare, FindsEveryPixelBeyondTheToleranceAndWhereTheyLie) {
  const QImage base = filled({40, 30}, qRgb(200, 200, 200));
  struct Case {
    const char* what;
    int tolerance;
    int shade;  // the changed pixels' red, against 200
    int pixels;
  };
  // Against 200, a red of 206 is 6 off and passes a tolerance of 8, while 240 is 40 off and counts
  // at both changed pixels.
  for (const Case& c :
       {Case{"identical", 0, 200, 0}, Case{"one step off, nothing tolerated", 0, 201, 2},
        Case{"antialias noise within the tolerance", 8, 206, 0}, Case{"beyond the tolerance", 8, 240, 2}}) {
    // The copy shares its pixels with `base` until the first setPixel() detaches it, so `base`
    // stays plain.
    QImage other = base;
    other.setPixel(3, 4, qRgb(c.shade, 200, 200));
    other.setPixel(20, 25, qRgb(c.shade, 200, 200));
    const gallery::ImageDifference d = gallery::compareImages(base, other, c.tolerance);
    EXPECT_EQ(d.pixels, c.pixels) << c.what;
    EXPECT_EQ(d.same(), c.pixels == 0) << c.what;
    if (c.pixels > 0) {
      // Both corners belong to the rectangle: 18 x 22 pixels.
      EXPECT_EQ(d.area, QRect(QPoint(3, 4), QPoint(20, 25))) << c.what;
      // The full step, 1 or 40, without the tolerance taken off.
      EXPECT_EQ(d.largest, c.shade - 200) << c.what;
    }
  }
}

TEST(ImageCompare, PicturesOfAnotherSizeDiffer) {
  // Equal colour and equal pixel count, 1200 each: only the shape differs.
  const gallery::ImageDifference d =
      gallery::compareImages(filled({40, 30}, qRgb(1, 2, 3)), filled({30, 40}, qRgb(1, 2, 3)));
  EXPECT_FALSE(d.same());
  EXPECT_FALSE(d.sameSize);
}

}  // namespace
}  // namespace kv::test
