/*
 * Tests Image as a container of ink samples with an optional separate alpha plane. Constructors
 * split interleaved pixels into those two buffers and refuse counts that do not fit the size;
 * scaling, previews and PNG output then read them. Previews are decoded again with libpng so that
 * the tests compare samples and not compressed bytes. The last test changes the public fields by
 * hand to see how each operation meets buffers that no longer match.
 */
#include <gtest/gtest.h>

#include <png.h>

#include "imaging_fixtures.h"
#include "primitive/image.h"

namespace kv::test {

using namespace vintrel;

namespace {

struct Decoded {
  std::uint32_t w = 0, h = 0;
  png_uint_32 format = 0;
  Bytes samples;
};

// Leaves the format as libpng found it in the data, so callers can check whether a preview was
// written as RGB or gray. A failed step is recorded but does not stop the function.
Decoded decode_png(const Bytes& png) {
  png_image img{};
  // libpng's simplified reader rejects the structure unless its version is set before the first
  // call.
  img.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&img, png.data(), png.size()));
  Decoded d{img.width, img.height, img.format, {}};
  d.samples.resize(PNG_IMAGE_SIZE(img));
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, d.samples.data(), 0, nullptr));
  return d;
}

TEST(ImagingImage, ScaleToFollowsTheNearestSampleRule) {
  Image big = Image::from_vec_cmyk(4000, 3000, Samples8(4000u * 3000u * 4u, 7), 300, 150).value();
  const Image small = big.scale_to(2'000'000);
  // The factor is sqrt(2000000 / 12000000), about 0.40825. It gives 1632.99 by 1224.74, and both
  // are cut down, not rounded, so the result stays within the requested pixel count.
  EXPECT_EQ(small.width, 1632u);
  EXPECT_EQ(small.height, 1224u);
  EXPECT_EQ(small.x_dpi, 300u);
  EXPECT_EQ(small.y_dpi, 150u);
  EXPECT_EQ(std::get<Samples8>(small.data).size(), 1632u * 1224u * 4u);

  // 100 × 100 to 40,000 pixels: each source pixel becomes a 2 × 2 block.
  Samples8 src(100 * 100 * 4);
  // All four channels of a pixel share one value. The periods 251 here and 199 for alpha do not
  // divide the row width, so a wrong row or swapped planes would show.
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i / 4 % 251);
  Samples8 alpha(100 * 100);
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint8_t>(i % 199);
  Bytes cmyka(100 * 100 * 5);
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    std::copy_n(&src[i * 4], 4, &cmyka[i * 5]);
    cmyka[i * 5 + 4] = alpha[i];
  }
  const Image img = Image::from_vec_cmyka(100, 100, cmyka, 72, 72).value();
  const Image twice = img.scale_to(40'000);
  ASSERT_EQ(twice.width, 200u);
  ASSERT_EQ(twice.height, 200u);
  const auto& d = std::get<Samples8>(twice.data);
  const auto& a = std::get<Samples8>(*twice.alpha);
  // The odd steps reach both even and odd coordinates. For y = 37 and x = 13 the source pixel is
  // 18 * 100 + 6 = 1806.
  for (std::uint32_t y = 0; y < 200; y += 37)
    for (std::uint32_t x = 0; x < 200; x += 13) {
      const std::size_t s = (y / 2) * 100 + x / 2;
      EXPECT_EQ(d[(y * 200 + x) * 4], src[s * 4]);
      EXPECT_EQ(a[y * 200 + x], alpha[s]);
    }
  EXPECT_EQ(twice.color_type, ColorType::Cmyka);
}

TEST(ImagingImage, ScaleToOfEmptyImagesStaysEmpty) {
  const Image empty = Image::from_vec_cmyk(0, 5, {}, 72, 72).value();
  const Image scaled = empty.scale_to(1000);
  EXPECT_EQ(scaled.pixel_count(), 0u);
  EXPECT_EQ(sample_count(scaled.data), 0u);
  const Image one = Image::from_vec_cmyk(3, 3, Samples8(36, 1), 72, 72).value();
  // A target of zero pixels gives an empty image, which to_rgb accepts as an empty result; the PNG
  // writer reports an error instead.
  const Image none = one.scale_to(0);
  EXPECT_EQ(sample_count(none.data), 0u);
  EXPECT_TRUE(none.to_rgb().value().empty());
  const auto png = none.get_png(false);
  ASSERT_FALSE(png) << "a PNG cannot be empty";
  EXPECT_EQ(png.error().kind(), LoadError::Kind::PngError);
}

TEST(ImagingImage, RgbaPremultipliesInkByAlpha) {
  Bytes rgba;
  for (int i = 0; i < 16; ++i) {
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i * 16), 20, static_cast<std::uint8_t>(255 - i * 9),
                             static_cast<std::uint8_t>(i == 0   ? 0
                                                       : i == 1 ? 128
                                                                : i * 17)});
  }
  const Image plain = Image::from_vec_rgba(4, 4, rgba, 72, 72, false, std::nullopt).value();
  const Image pre = Image::from_vec_rgba(4, 4, rgba, 72, 72, true, std::nullopt).value();
  EXPECT_EQ(pre.color_type, ColorType::Rgba);
  const auto& p = std::get<Samples8>(plain.data);
  const auto& q = std::get<Samples8>(pre.data);
  for (int i = 0; i < 16; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    // Ink is scaled after conversion, with the fraction dropped: 200 at alpha 128 becomes 25600 /
    // 255 = 100. Alpha 255 leaves it unchanged.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(q[i * 4 + c], p[i * 4 + c] * a / 255) << i << "," << c;
  }
  for (int c = 0; c < 4; ++c) EXPECT_EQ(q[c], 0);
  EXPECT_EQ(std::get<Samples8>(*pre.alpha)[1], 128);
}

TEST(ImagingImage, ConstructorsCheckTheSampleCount) {
  // 4000001 is not divisible by four. 3999996 is, but makes 999999 pixels, one fewer than 1000 x
  // 1000, so it passes the first check and fails the second.
  const struct {
    std::size_t samples;
    const char* text;
  } rgba_rows[] = {
      {4'000'001, "not an integer amount of pixels"},
      {3'999'996, "width and height don't match image size"},
  };
  for (const auto& r : rgba_rows) {
    const Bytes b(r.samples, 0);
    const auto img = Image::from_vec_rgba(1000, 1000, b, 72, 72, true, std::nullopt);
    ASSERT_FALSE(img);
    EXPECT_EQ(img.error().message(), std::string("Invalid Image size: ") + r.text);
  }
  EXPECT_FALSE(Image::from_vec_rgb(2, 2, Bytes(11), 72, 72, std::nullopt));
  EXPECT_FALSE(Image::from_vec_cmyka(2, 2, Bytes(19), 72, 72));
  EXPECT_FALSE(Image::from_vec_cmyka16(2, 2, std::vector<std::uint16_t>(25), 72, 72));
  EXPECT_FALSE(Image::from_vec_cmyk(2, 2, Samples8(15), 72, 72));
  // In 32-bit arithmetic this width times height wraps to 1, and four channels would then match
  // the 4 samples given. The size check must not wrap like that.
  EXPECT_FALSE(Image::from_vec_cmyk16(0xffffffffu, 0xffffffffu, Samples16(4), 72, 72));
}

TEST(ImagingImage, CmykaKeepsInkWhateverTheAlpha) {
  const Bytes cmyka = {10, 20, 30, 40, 0, 50, 60, 70, 80, 255};
  const Image img = Image::from_vec_cmyka(2, 1, cmyka, 72, 72).value();
  EXPECT_EQ(std::get<Samples8>(img.data), (Samples8{10, 20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(std::get<Samples8>(*img.alpha), (Samples8{0, 255}));
  const std::vector<std::uint16_t> c16 = {1, 2, 3, 4, 65535, 5, 6, 7, 8, 32767};
  const Image i16 = Image::from_vec_cmyka16(2, 1, c16, 72, 72).value();
  EXPECT_EQ(std::get<Samples16>(i16.data), (Samples16{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(i16.color_type, ColorType::Cmyka16);
}

TEST(ImagingImage, PreviewPngs) {
  const Image rgb = Image::from_vec_rgb(5, 3, noise(45, 9), 72, 72, std::nullopt).value();
  const auto colour = rgb.get_png(false).value();
  // get_png returns a result holding an optional: value() checks for failure, and this checks that
  // there is an image. A missing white layer is therefore not an error.
  ASSERT_TRUE(colour);
  const Decoded d = decode_png(*colour);
  EXPECT_EQ(d.w, 5u);
  EXPECT_EQ(d.h, 3u);
  EXPECT_EQ(d.format, PNG_FORMAT_RGB);
  EXPECT_EQ(d.samples, rgb.to_rgb().value());

  // White-layer previews: none without alpha, the alpha plane (16 bits reduced to the high byte) otherwise.
  EXPECT_FALSE(rgb.get_png(true).value());
  EXPECT_FALSE(Image::from_vec_cmyk16(1, 1, Samples16(4), 72, 72)->get_png(true).value());
  const Image a16 = Image::from_vec_cmyka16(
                        3, 1, std::vector<std::uint16_t>{0, 0, 0, 0, 65535, 0, 0, 0, 0, 32767, 0, 0, 0, 0, 255}, 72, 72)
                        .value();
  const Decoded w16 = decode_png(*a16.get_png(true).value());
  EXPECT_EQ(w16.format, PNG_FORMAT_GRAY);
  // The alphas 65535, 32767 and 255 are 0xffff, 0x7fff and 0x00ff, so their high bytes are 255,
  // 127 and 0.
  EXPECT_EQ(w16.samples, (Bytes{255, 127, 0}));
  const Image a8 = Image::from_vec_cmyka(2, 1, Bytes{0, 0, 0, 0, 9, 1, 1, 1, 1, 200}, 72, 72).value();
  EXPECT_EQ(decode_png(*a8.get_png(true).value()).samples, (Bytes{9, 200}));
}

TEST(ImagingImage, SavePng) {
  TempDir dir;
  // Not a real PNG: save_png writes the bytes as given.
  const Bytes bytes = {1, 2, 3};
  ASSERT_TRUE(Image::save_png(bytes, dir / "p.png"));
  EXPECT_EQ(read_file(dir / "p.png"), bytes);
  ASSERT_TRUE(Image::save_png(Bytes{9}, dir / "p.png"));
  EXPECT_EQ(read_file(dir / "p.png"), Bytes{9}) << "an existing file is truncated";
  const auto st = Image::save_png(bytes, dir / "missing" / "p.png");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "IO error: No such file or directory (os error 2)");
}

}  // namespace

namespace {

TEST(ImagingImage, ConversionsRefuseBuffersThatDoNotMatchTheSize) {
  Image img = Image::from_vec_cmyk(4, 4, Samples8(64, 9), 72, 72).value();
  img.width = 5;  // fields are public: a caller can break the invariant
  EXPECT_EQ(img.to_rgb().error().message(), "Invalid Image size: width and height don't match image size");
  // The size is checked before any conversion, so the 64 samples, where 5 x 4 pixels need 80, stay
  // as they were.
  EXPECT_EQ(img.apply_icc(std::nullopt, std::nullopt).error().kind(), IccError::Kind::InvalidImageSize);
  EXPECT_EQ(std::get<Samples8>(img.data), Samples8(64, 9));
  EXPECT_FALSE(img.get_png(false));
  img.width = 4;
  // Sixteen alpha samples fit 4 x 4 pixels, so the count is right and the refusal rests on 16-bit
  // alpha beside 8-bit ink.
  img.alpha = SampleBuffer(Samples16(16));
  EXPECT_FALSE(img.to_rgb()) << "alpha of another sample width";
  img.data = Samples8(3);
  img.alpha.reset();
  // scale_to returns an Image and cannot report an error, so its result must at least agree with
  // itself: four samples for each pixel it claims.
  EXPECT_EQ(sample_count(img.scale_to(10).data), 0u + img.scale_to(10).pixel_count() * 4);
}

}  // namespace
}  // namespace kv::test
