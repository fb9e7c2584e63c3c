/*
 * Checks how PNG, JPEG and TIFF files become images: which loader a file name selects, what
 * samples, resolution, profile and colour type come out, and the exact error text when a file is
 * refused. The tests write synthetic fixtures into a temporary directory and read them back,
 * largely through one helper that queries the loader before and after decoding and gathers the
 * answers in a struct. Where that helper would hide a failure, a test talks to the loader
 * directly. Expected samples are derived from the fixture's own bytes, so the builders and the
 * expectations must change together. The memory limit is process-wide state that some tests lower,
 * and the test fixture class restores it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <tiffio.h>
#include <png.h>
#include <zlib.h>

#include "icc/builtin_profiles.h"
#include "imaging_fixtures.h"
#include "loaders/image_loader.h"

namespace kv::test {

using namespace vintrel;

namespace {

// Drives a loader the way the engine does: profile, saved to a file, then decode, colour type, dpi.
struct Loaded {
  // One of image and error is set when load() returns, never both, so a failed check on image may
  // print error->message().
  std::optional<Image> image;
  std::optional<LoadError> error;
  // Fetched before decoding, as dims is, so it can be set alongside an error; type and dpi are
  // read only after a successful decode.
  std::optional<Bytes> profile;
  std::optional<ColorType> type;
  std::optional<Dpi> dpi;
  std::optional<Dimensions> dims;
};

// Failures of the profile, dimension, type and dpi queries only leave their field empty; just
// creating the loader and decoding fill in error. The profile always goes to the same file name in
// dir, so a later load in that directory overwrites it.
Loaded load(const fs::path& p, const TempDir& dir) {
  Loaded out;
  auto loader = create_loader(p);
  if (!loader) {
    out.error = loader.error();
    return out;
  }
  auto& l = **loader;
  EXPECT_EQ(l.get_path(), p);
  std::optional<fs::path> icc;
  // Two levels are tested: the query must succeed, and it must have found a profile. A failed
  // query and an absent profile look alike from here on, and both decode with no profile path.
  if (auto prof = l.get_icc_profile(); prof && *prof) {
    out.profile = **prof;
    icc = dir / "input.icc";
    write_file(*icc, **prof);
  }
  if (auto d = l.get_dimensions()) out.dims = *d;
  auto img = l.load(icc);
  if (!img) {
    out.error = img.error();
    return out;
  }
  out.image = std::move(img).value();
  if (auto t = l.get_color_type()) out.type = *t;
  if (auto d = l.get_dpi()) out.dpi = *d;
  return out;
}

// Folds success into the word "loaded", so one string comparison covers both outcomes and a
// mismatch prints the real message.
std::string load_error_message(const fs::path& p, const TempDir& dir) {
  const Loaded l = load(p, dir);
  return l.error ? l.error->message() : "loaded";
}

class ImagingLoaders : public ::testing::Test {
 protected:
  // Runs even after a failed assertion has left the test body early, so a lowered limit cannot
  // leak into the next test.
  void TearDown() override { set_image_memory_limit(std::nullopt); }
  TempDir dir;
};

// Despite the name, this builds any of the PNG colour types below. The depth is turned into whole
// bytes, so it must be a multiple of 8: 7 × 5 RGB at depth 16 needs 7 * 5 * 3 * 2 = 210 bytes,
// while a depth of 4 would give none.
PngFixture png_rgb(std::uint32_t w, std::uint32_t h, int color_type = PNG_COLOR_TYPE_RGB, int depth = 8) {
  PngFixture s;
  s.width = w;
  s.height = h;
  s.color_type = color_type;
  s.bit_depth = depth;
  const int channels = color_type == PNG_COLOR_TYPE_RGB          ? 3
                       : color_type == PNG_COLOR_TYPE_RGBA       ? 4
                       : color_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                 : 1;
  s.samples = noise(static_cast<std::size_t>(w) * h * channels * (depth / 8), w * 31 + h);
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    // Samples of a palette image are indexes, and the palette below has four entries of three
    // bytes, so they must stay within 0 to 3.
    for (auto& v : s.samples) v %= 4;
    s.palette_rgb = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  }
  return s;
}

TEST_F(ImagingLoaders, ExtensionChoosesTheLoader) {
  write_png(dir / "a.PNG", png_rgb(2, 2));
  write_png(dir / "b.Png", png_rgb(2, 2));
  EXPECT_EQ(load_error_message(dir / "a.PNG", dir), "loaded");
  EXPECT_EQ(load_error_message(dir / "b.Png", dir), "loaded");
  // All of these hold a valid PNG, so only the name can cause the refusal. Only the last extension
  // counts in "x.png.gz", and ".png" is a bare file name with no extension by the std::filesystem
  // rules.
  for (const char* name : {"x.jpe", "x.gif", "noext", "x.png.gz", ".png", "x.", "x.p\xc3\xa9g"}) {
    write_png(dir / name, png_rgb(2, 2));
    EXPECT_EQ(load_error_message(dir / name, dir), "Unsupported file extension") << name;
  }
  // The content is never sniffed.
  write_png(dir / "png.jpg", png_rgb(2, 2));
  // rfind(prefix, 0) can match at position 0 only, which makes it a starts-with test; the rest of
  // the message is left unchecked.
  EXPECT_EQ(load_error_message(dir / "png.jpg", dir).rfind("Jpeg error: ", 0), 0u);
  write_png(dir / "png.tif", png_rgb(2, 2));
  EXPECT_EQ(load_error_message(dir / "png.tif", dir).rfind("Decoding error: Tiff(\"", 0), 0u);
  write_file(dir / "jpeg.png", noise(100, 2));
  EXPECT_EQ(load_error_message(dir / "jpeg.png", dir).rfind("Decoding error: Png(\"", 0), 0u);
  // These files are never written. The helper reports an error from creating the loader and one
  // from decoding the same way, so the test does not fix which step notices the missing file.
  for (const char* name : {"gone.png", "gone.jpeg", "gone.tiff"})
    EXPECT_EQ(load_error_message(dir / name, dir), "IO error: No such file or directory (os error 2)") << name;
}

TEST_F(ImagingLoaders, PngColourTypes) {
  const struct {
    const char* name;
    PngFixture fixture;
    // Set for the rows that must load and empty for the refused ones, where error holds the
    // expected text instead. The loop dereferences it only after the error rows have been skipped.
    std::optional<ColorType> type;
    const char* error;
  } table[] = {
      {"rgb.png", png_rgb(7, 5), ColorType::Rgb, nullptr},
      {"rgba.png", png_rgb(7, 5, PNG_COLOR_TYPE_RGBA), ColorType::Rgba, nullptr},
      {"rgb16.png", png_rgb(7, 5, PNG_COLOR_TYPE_RGB, 16), ColorType::Rgb, nullptr},
      {"rgba16.png", png_rgb(7, 5, PNG_COLOR_TYPE_RGBA, 16), ColorType::Rgba, nullptr},
      {"gray.png", png_rgb(7, 5, PNG_COLOR_TYPE_GRAY), std::nullopt, "Unsupported color type: PNG_conv_Grayscale"},
      {"ga.png", png_rgb(7, 5, PNG_COLOR_TYPE_GRAY_ALPHA), std::nullopt,
       "Unsupported color type: PNG_conv_GrayscaleAlpha"},
      {"pal.png", png_rgb(7, 5, PNG_COLOR_TYPE_PALETTE), std::nullopt, "Unsupported color type: PNG_conv_Indexed"},
  };
  for (const auto& row : table) {
    write_png(dir / row.name, row.fixture);
    const Loaded l = load(dir / row.name, dir);
    if (row.error) {
      ASSERT_TRUE(l.error) << row.name;
      EXPECT_EQ(l.error->message(), row.error);
      continue;
    }
    ASSERT_TRUE(l.image) << row.name << ": " << l.error->message();
    EXPECT_EQ(l.type, row.type);
    EXPECT_EQ(l.image->color_type, *row.type);
    EXPECT_EQ(l.image->width, 7u);
    EXPECT_EQ(l.image->height, 5u);
    EXPECT_EQ(l.dpi, (Dpi{72, 72}));
    EXPECT_EQ(l.dims, (Dimensions{7, 5}));
    EXPECT_FALSE(l.profile);
    EXPECT_EQ(l.image->alpha.has_value(), *row.type == ColorType::Rgba);
    // Four samples a pixel for RGB and RGBA alike, 7 * 5 * 4 = 140, because the pixels are held as
    // four inks and alpha is kept in a separate plane.
    EXPECT_EQ(sample_count(l.image->data), 7u * 5u * 4u);
  }
}

TEST_F(ImagingLoaders, PngInterlacedAndDensityIgnored) {
  PngFixture flat = png_rgb(33, 17);
  // Copying the fixture keeps the samples identical, so any difference in the decoded data can
  // come only from the interlacing or the density.
  PngFixture adam7 = flat;
  adam7.interlaced = true;
  adam7.phys_dpi = 300;
  write_png(dir / "flat.png", flat);
  write_png(dir / "adam7.png", adam7);
  const Loaded a = load(dir / "flat.png", dir);
  const Loaded b = load(dir / "adam7.png", dir);
  ASSERT_TRUE(a.image && b.image);
  EXPECT_EQ(a.image->data, b.image->data);
  // The file announces 300 dpi, but a PNG is reported at 72 × 72 whatever its density says.
  EXPECT_EQ(b.dpi, (Dpi{72, 72}));
  EXPECT_EQ(b.image->x_dpi, 72u);
}

TEST_F(ImagingLoaders, PngEmbeddedProfiles) {
  PngFixture good = png_rgb(4, 4);
  good.icc = srgb_profile();
  write_png(dir / "good.png", good);
  const Loaded g = load(dir / "good.png", dir);
  ASSERT_TRUE(g.image) << g.error->message();
  EXPECT_EQ(g.profile, good.icc);

  // Here both profile and error end up set: reading the embedded profile succeeds, and the failure
  // appears only when load() has to use it.
  PngFixture broken = png_rgb(4, 4);
  broken.icc = broken_rgb_profile();
  write_png(dir / "broken.png", broken);
  const Loaded b = load(dir / "broken.png", dir);
  ASSERT_TRUE(b.profile) << "the codec keeps a profile whose header is sound";
  ASSERT_TRUE(b.error);
  EXPECT_EQ(b.error->message(), "Png error: Failed to load Input profile: other error");

  // A profile file that cannot be read.
  auto loader = create_loader(dir / "good.png").value();
  // good.png decoded fine above with its own profile, so this error can come only from the path
  // handed in. The embedded profile is not used as a fallback.
  const auto r = loader->load(dir / "no-such.icc");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Png error: Failed to load Input profile: No such file or directory (os error 2)");
}

JpegFixture jpeg(std::uint32_t w, std::uint32_t h, int components) {
  JpegFixture s;
  s.width = w;
  s.height = h;
  s.components = components;
  s.samples = noise(static_cast<std::size_t>(w) * h * components, w + h * 3);
  return s;
}

TEST_F(ImagingLoaders, JpegKinds) {
  JpegFixture rgb = jpeg(19, 11, 3);
  // Must have no effect: the resolution is expected to be 72 × 72 below, as for PNG.
  rgb.density_dpi = 300;
  write_jpeg(dir / "rgb.jpg", rgb);
  const Loaded r = load(dir / "rgb.jpg", dir);
  ASSERT_TRUE(r.image) << r.error->message();
  EXPECT_EQ(r.type, ColorType::Rgb);
  EXPECT_EQ(r.dims, (Dimensions{19, 11}));
  EXPECT_EQ(r.dpi, (Dpi{72, 72}));
  EXPECT_FALSE(r.profile);

  JpegFixture prog = rgb;
  prog.progressive = true;
  write_jpeg(dir / "prog.jpeg", prog);
  const Loaded p = load(dir / "prog.jpeg", dir);
  ASSERT_TRUE(p.image) << p.error->message();
  EXPECT_EQ(p.image->width, 19u);
  EXPECT_EQ(p.image->height, 11u);

  write_jpeg(dir / "gray.jpg", jpeg(8, 8, 1));
  EXPECT_EQ(load_error_message(dir / "gray.jpg", dir), "Unsupported color type: JPEG_conv_L8");
}

TEST_F(ImagingLoaders, AdobeCmykJpegIsInvertedToInk) {
  // Flat 8 × 8 blocks survive quality 100 almost exactly.
  JpegFixture s;
  s.width = 16;
  s.height = 8;
  s.components = 4;
  // One colour for each 8 × 8 block, picked by x / 8. Both include values far from the middle, so
  // a missing or doubled inversion cannot pass for the right result.
  const std::uint8_t ink[2][4] = {{0, 64, 200, 255}, {255, 10, 128, 30}};
  // Samples are stored inverted, as Adobe CMYK JPEGs hold them: ink 64 is written as 191 and must
  // come back as about 64.
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 16; ++x)
      for (int c = 0; c < 4; ++c) s.samples.push_back(static_cast<std::uint8_t>(255 - ink[x / 8][c]));
  const auto fogra = icc::builtin_fogra39_profile();
  s.icc = Bytes(fogra.begin(), fogra.end());  // far larger than one marker segment
  write_jpeg(dir / "cmyk.jpg", s);
  const Loaded l = load(dir / "cmyk.jpg", dir);
  ASSERT_TRUE(l.image) << l.error->message();
  EXPECT_EQ(l.type, ColorType::Cmyk);
  EXPECT_EQ(l.profile, s.icc) << "segments reassembled";
  const auto& d = std::get<Samples8>(l.image->data);
  // Reads row 3 at two columns of each block. For x = 9 the pixel starts at (3 * 16 + 9) * 4 = 228
  // and belongs to the second colour; the tolerance of 2 absorbs the JPEG rounding.
  for (std::uint32_t x : {0u, 5u, 9u, 15u})
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(d[(3 * 16 + x) * 4 + c], ink[x / 8][c], 2) << x << "," << c;
}

TEST_F(ImagingLoaders, CmykJpegWithoutAdobeMarkerKeepsItsSamples) {
  JpegFixture s;
  s.width = 8;
  s.height = 8;
  s.components = 4;
  // Without the marker the samples already count as ink and must not be inverted.
  s.adobe_marker = false;
  for (int i = 0; i < 64; ++i) s.samples.insert(s.samples.end(), {20, 100, 180, 240});
  write_jpeg(dir / "plain.jpg", s);
  const Loaded l = load(dir / "plain.jpg", dir);
  ASSERT_TRUE(l.image) << l.error->message();
  const auto& d = std::get<Samples8>(l.image->data);
  // An inversion would turn 20 into 235 and 240 into 15, far outside the tolerance.
  EXPECT_NEAR(d[0], 20, 2);
  EXPECT_NEAR(d[3], 240, 2);
}

TEST_F(ImagingLoaders, JpegBrokenProfile) {
  JpegFixture s = jpeg(8, 8, 3);
  s.icc = broken_rgb_profile();
  write_jpeg(dir / "b.jpg", s);
  EXPECT_EQ(load_error_message(dir / "b.jpg", dir), "Jpeg error: Failed to load Input profile: other error");
}

// Neither 37 nor 21 is a multiple of 16, as TIFF tile sides must be, so the tiled variants have
// partly filled tiles at the right and bottom edges. The two resolutions differ so that swapping
// the axes would show.
TiffFixture tiff(std::uint16_t photometric, std::uint16_t spp, std::uint16_t bits, bool alpha = false) {
  TiffFixture s;
  s.width = 37;
  s.height = 21;
  s.photometric = photometric;
  s.spp = spp;
  s.bits = bits;
  s.alpha = alpha;
  s.x_res = 300;
  s.y_res = 150;
  // Multiplies before dividing by 8 to get bytes: 37 * 21 * 5 * 16 / 8 = 7770 for 16-bit CMYK with
  // alpha.
  s.samples = noise(static_cast<std::size_t>(s.width) * s.height * spp * bits / 8, spp * 100 + bits);
  return s;
}

// Splits interleaved pixels into the ink and alpha planes an image is expected to hold. With spp 5
// and bps 2 a pixel takes 10 bytes: the first 8 go to ink and the last 2 to alpha. spp must be at
// least 4, since four samples are copied from every pixel; with exactly 4, alpha stays empty.
std::pair<Bytes, Bytes> split(const Bytes& s, std::size_t spp, std::size_t bps) {
  Bytes ink, alpha;
  const std::size_t px = spp * bps;
  for (std::size_t i = 0; i + px <= s.size(); i += px) {
    ink.insert(ink.end(), s.begin() + i, s.begin() + i + 4 * bps);
    if (spp == 5) alpha.insert(alpha.end(), s.begin() + i + 4 * bps, s.begin() + i + 5 * bps);
  }
  return {ink, alpha};
}

template <class V>
Bytes as_bytes(const V& v) {
  // The end pointer is advanced in elements before the cast, so a vector of 16-bit samples yields
  // two bytes for each, in the machine's own byte order.
  return Bytes(reinterpret_cast<const std::uint8_t*>(v.data()),
               reinterpret_cast<const std::uint8_t*>(v.data() + v.size()));
}

TEST_F(ImagingLoaders, TiffKindsKeepCmykSamples) {
  struct Row {
    const char* name;
    TiffFixture fixture;
    ColorType type;
  };
  std::vector<Row> table = {
      {"cmyk8.tif", tiff(PHOTOMETRIC_SEPARATED, 4, 8), ColorType::Cmyk},
      {"cmyk16.tif", tiff(PHOTOMETRIC_SEPARATED, 4, 16), ColorType::Cmyk16},
      {"cmyka8.tif", tiff(PHOTOMETRIC_SEPARATED, 5, 8, true), ColorType::Cmyka},
      {"cmyka16.tif", tiff(PHOTOMETRIC_SEPARATED, 5, 16, true), ColorType::Cmyka16},
  };
  // The variants from here on change only how the file stores the samples: byte order, tiles or
  // separate planes. The loader must undo all of that, so they are compared with the same
  // interleaved fixture samples as the plain rows.
  Row be16{"cmyk16_be.tif", tiff(PHOTOMETRIC_SEPARATED, 4, 16), ColorType::Cmyk16};
  be16.fixture.big_endian = true;
  Row tiled{"tiled.tiff", tiff(PHOTOMETRIC_SEPARATED, 5, 8, true), ColorType::Cmyka};
  tiled.fixture.tiled = true;
  Row tiled_be{"tiled_be.tiff", tiff(PHOTOMETRIC_SEPARATED, 4, 16), ColorType::Cmyk16};
  tiled_be.fixture.tiled = true;
  tiled_be.fixture.big_endian = true;
  Row planes{"planes.tif", tiff(PHOTOMETRIC_SEPARATED, 4, 8), ColorType::Cmyk};
  planes.fixture.separate_planes = true;
  Row tiled_planes{"tiled_planes.tif", tiff(PHOTOMETRIC_SEPARATED, 5, 16, true), ColorType::Cmyka16};
  tiled_planes.fixture.tiled = tiled_planes.fixture.separate_planes = true;
  table.insert(table.end(), {be16, tiled, tiled_be, planes, tiled_planes});

  for (auto& row : table) {
    // Four bytes are too short for an ICC header, yet the load must succeed and hand them back
    // unchanged. CMYK samples are kept as they are, so loading them must not depend on parsing the
    // profile.
    row.fixture.icc = Bytes{1, 2, 3, 4};
    write_tiff(dir / row.name, row.fixture);
    const Loaded l = load(dir / row.name, dir);
    ASSERT_TRUE(l.image) << row.name << ": " << l.error->message();
    EXPECT_EQ(l.type, row.type) << row.name;
    EXPECT_EQ(l.image->color_type, row.type);
    EXPECT_EQ(l.dpi, (Dpi{300, 150})) << row.name;
    EXPECT_EQ(l.image->x_dpi, 300u);
    EXPECT_EQ(l.image->y_dpi, 150u);
    EXPECT_EQ(l.image->width, 37u);
    EXPECT_EQ(l.image->height, 21u);
    EXPECT_EQ(l.profile, (Bytes{1, 2, 3, 4}));
    const auto [ink, alpha] = split(row.fixture.samples, row.fixture.spp, row.fixture.bits / 8);
    // The image data is a variant of 8-bit and 16-bit samples; viewing either as bytes lets one
    // comparison serve all rows.
    const Bytes got = std::visit([](const auto& v) { return as_bytes(v); }, l.image->data);
    EXPECT_EQ(got, ink) << row.name;
    if (row.fixture.spp == 5) {
      ASSERT_TRUE(l.image->alpha);
      EXPECT_EQ(std::visit([](const auto& v) { return as_bytes(v); }, *l.image->alpha), alpha);
    } else {
      EXPECT_FALSE(l.image->alpha);
    }
  }
}

TEST_F(ImagingLoaders, TiffRgbAndRefusals) {
  TiffFixture rgb = tiff(PHOTOMETRIC_RGB, 3, 8);
  // With 8-bit samples the byte order touches only the header and tags, so the fixture's samples
  // can be passed unchanged to from_vec_rgb below.
  rgb.big_endian = true;
  write_tiff(dir / "rgb.tif", rgb);
  const Loaded r = load(dir / "rgb.tif", dir);
  ASSERT_TRUE(r.image) << r.error->message();
  EXPECT_EQ(r.type, ColorType::Rgb);
  EXPECT_EQ(r.dpi, (Dpi{300, 150}));
  // The expected inks come from the library's own conversion of the same samples. This shows that
  // the loader feeds it correctly, not that the conversion itself is right.
  const Image direct = Image::from_vec_rgb(37, 21, rgb.samples, 300, 150, std::nullopt).value();
  EXPECT_EQ(r.image->data, direct.data) << "converted from sRGB like any RGB source";

  write_tiff(dir / "rgba.tif", tiff(PHOTOMETRIC_RGB, 4, 8, true));
  // Uses the loader directly because load() above reads the colour type only after a successful
  // decode, and here the type is known although decoding is refused.
  auto loader = create_loader(dir / "rgba.tif").value();
  EXPECT_EQ(loader->get_color_type().value(), ColorType::Rgba);
  EXPECT_EQ(loader->load(std::nullopt).error().message(), "Unsupported color type: TIFF_RGBA");

  const struct {
    const char* name;
    TiffFixture fixture;
    const char* error;
  } refusals[] = {
      {"rgb16.tif", tiff(PHOTOMETRIC_RGB, 3, 16), "Unsupported bit depth"},
      {"gray.tif", tiff(PHOTOMETRIC_MINISBLACK, 1, 8), "Unsupported color type: TIFF_conv_Gray(8)"},
      {"gray16.tif", tiff(PHOTOMETRIC_MINISBLACK, 1, 16), "Unsupported color type: TIFF_conv_Gray(16)"},
      {"graya.tif", tiff(PHOTOMETRIC_MINISBLACK, 2, 8, true), "Unsupported color type: TIFF_conv_GrayA(8)"},
  };
  for (const auto& row : refusals) {
    write_tiff(dir / row.name, row.fixture);
    EXPECT_EQ(load_error_message(dir / row.name, dir), row.error) << row.name;
  }

  TiffFixture bare = tiff(PHOTOMETRIC_SEPARATED, 4, 8);
  write_tiff(dir / "bare.tif", bare);
  auto l2 = create_loader(dir / "bare.tif").value();
  // Asked of the loader itself, since the helper would drop this error and make it look like an
  // absent profile.
  const auto prof = l2->get_icc_profile();
  ASSERT_FALSE(prof) << "a TIFF without the profile tag reports a failure, not none";
  EXPECT_EQ(prof.error().kind(), LoadError::Kind::Decoding);
}

TEST_F(ImagingLoaders, TiffResolutionTable) {
  using Frac = std::pair<std::uint32_t, std::uint32_t>;
  // The first number of res is the TIFF resolution unit: 2 is inches, 3 is centimetres, and a
  // missing unit counts as inches. Centimetre values are scaled by 2.54 and the fraction is
  // dropped, never rounded: 11811/100 gives just under 300 and is reported as 299, and 1/1 gives
  // 2.54, reported as 2.
  const struct {
    RawRes res;
    // Odd fractions yield a number instead of an error: 0/0 becomes 0, 300/0 becomes the largest
    // 32-bit value, 1/3 drops to 0, and a centimetre value that overflows after scaling stays at
    // that largest value. Only an unsupported unit or a missing tag is refused.
    std::optional<Dpi> dpi;
    const char* error;
  } table[] = {
      {{std::nullopt, Frac{300, 1}, Frac{300, 1}}, Dpi{300, 300}, nullptr},
      {{2, Frac{600, 2}, Frac{720, 1}}, Dpi{300, 720}, nullptr},
      {{3, Frac{11811, 100}, Frac{11811, 100}}, Dpi{299, 299}, nullptr},
      {{1, Frac{300, 1}, Frac{300, 1}}, std::nullopt, "Tiff error: Unsupported resolution unit: 1"},
      {{2, Frac{0, 0}, Frac{300, 0}}, Dpi{0, 4294967295u}, nullptr},
      {{2, Frac{4294967295u, 1}, Frac{1, 3}}, Dpi{4294967295u, 0}, nullptr},
      {{3, Frac{4294967295u, 1}, Frac{1, 1}}, Dpi{4294967295u, 2}, nullptr},
      {{2, std::nullopt, Frac{300, 1}},
       std::nullopt,
       "Decoding error: Tiff(\"Required tag \\\"XResolution\\\" is missing\")"},
  };
  int i = 0;
  for (const auto& row : table) {
    const fs::path p = dir / ("res" + std::to_string(i++) + ".tif");
    write_file(p, raw_tiff_rgb1(row.res));
    auto loader = create_loader(p);
    ASSERT_TRUE(loader) << loader.error().message();
    const auto dpi = (*loader)->get_dpi();
    if (row.error) {
      ASSERT_FALSE(dpi) << p;
      EXPECT_EQ(dpi.error().message(), row.error);
      // An unusable resolution also stops decoding, so the image is never returned with a made-up
      // dpi.
      EXPECT_EQ((*loader)->load(std::nullopt).error().message(), row.error) << "load fails the same way";
    } else {
      ASSERT_TRUE(dpi) << p << ": " << dpi.error().message();
      EXPECT_EQ(*dpi, *row.dpi) << p;
      const auto img = (*loader)->load(std::nullopt);
      ASSERT_TRUE(img) << img.error().message();
      EXPECT_EQ(img->x_dpi, row.dpi->first);
    }
  }
}

// The memory a TIFF load may take, against the limit: its decoded samples and what the image is
// built from them, the converted ink of RGB (4 bytes a pixel) and the ink and alpha planes of
// CMYK with alpha (5); CMYK samples become the image as they are and take nothing more.
TEST_F(ImagingLoaders, TiffLoadsNeedTheirSamplesAndWhatTheImageIsBuiltInto) {
  const struct {
    const char* name;
    TiffFixture fixture;
    std::uint64_t bytes_per_pixel;
  } rows[] = {
      {"RGB", tiff(PHOTOMETRIC_RGB, 3, 8), 3 + 4},
      {"CMYK", tiff(PHOTOMETRIC_SEPARATED, 4, 8), 4},
      {"CMYK with alpha", tiff(PHOTOMETRIC_SEPARATED, 5, 8, true), 5 + 5},
      {"16-bit CMYK", tiff(PHOTOMETRIC_SEPARATED, 4, 16), 8},
      {"16-bit CMYK with alpha", tiff(PHOTOMETRIC_SEPARATED, 5, 16, true), 10 + 10},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    write_tiff(dir / "sized.tif", row.fixture);
    // Pins the limit to the byte: it is inclusive. The fixtures have 37 * 21 = 777 pixels, so the
    // RGB row needs 777 * 7 = 5439 bytes; it loads with a limit of 5439 and fails with 5438. An
    // estimate that is off by even one byte in either direction breaks one of the two checks.
    const std::uint64_t need = std::uint64_t{row.fixture.width} * row.fixture.height * row.bytes_per_pixel;
    set_image_memory_limit(need);
    EXPECT_EQ(load_error_message(dir / "sized.tif", dir), "loaded");
    set_image_memory_limit(need - 1);
    EXPECT_EQ(load_error_message(dir / "sized.tif", dir), "Image too large");
  }
}

TEST_F(ImagingLoaders, HugeHeadersFailBeforeAllocating) {
  set_image_memory_limit(std::uint64_t{1} << 30);
  // Headers that announce far more pixels than the limit, with no pixel data behind them.
  PngFixture p = png_rgb(1, 1);
  write_png(dir / "small.png", p);
  Bytes png = read_file(dir / "small.png");
  // Overwrites four bytes with the highest one first, the order PNG uses for its integers.
  const auto be32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) png[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
  };
  // Width and height sit at offsets 16 and 20, after the 8-byte signature and the 4-byte length
  // and 4-byte type of the IHDR chunk.
  be32(16, 900000);
  be32(20, 900000);
  // The chunk checksum covers the type and the 13 data bytes, 17 in all from offset 12, and is
  // stored right behind them at 29. Left stale, it could get the file refused for corruption
  // before its size is considered.
  const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, png.data() + 12, 17));
  be32(29, crc);
  write_file(dir / "huge.png", png);
  EXPECT_EQ(load_error_message(dir / "huge.png", dir), "Image too large");

  TIFF* t = TIFFOpen((dir / "huge.tif").c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 200000u);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 200000u);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  // Puts the whole image in a single strip, so the one raw write below is enough to give the file
  // a strip; being raw, it stores just the 4 bytes given.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 200000u);
  std::uint8_t px[4] = {0, 0, 0, 0};
  TIFFWriteRawStrip(t, 0, px, 4);
  TIFFClose(t);
  EXPECT_EQ(load_error_message(dir / "huge.tif", dir), "Image too large");

  JpegFixture j = jpeg(16, 16, 3);
  write_jpeg(dir / "small.jpg", j);
  Bytes jb = read_file(dir / "small.jpg");
  // Starts behind the two-byte start marker, and the bound keeps the writes up to k + 8 inside the
  // file. If no frame header were found, the image would stay 16 × 16 and the "Image too large"
  // check would fail, so a miss cannot go unnoticed.
  for (std::size_t k = 2; k + 9 < jb.size(); ++k) {
    if (jb[k] == 0xFF && jb[k + 1] == 0xC0) {  // SOF0: length, precision, height, width
      // Height and width both become 0xFFD0 = 65488, about 4.3 billion pixels, which is over the
      // limit of 2^30 bytes even at one byte a pixel.
      jb[k + 5] = 0xFF;
      jb[k + 6] = 0xD0;
      jb[k + 7] = 0xFF;
      jb[k + 8] = 0xD0;
      break;
    }
  }
  write_file(dir / "huge.jpg", jb);
  EXPECT_EQ(load_error_message(dir / "huge.jpg", dir), "Image too large");

  // The same files load once the limit allows them... the small ones at least.
  set_image_memory_limit(std::nullopt);
  EXPECT_EQ(load_error_message(dir / "small.png", dir), "loaded");
  // The decoded samples alone take 16 * 16 * 3 = 768 bytes, so an intact JPEG is refused too once
  // the limit is small enough.
  set_image_memory_limit(100);
  EXPECT_EQ(load_error_message(dir / "small.jpg", dir), "Image too large");
}

}  // namespace
}  // namespace kv::test
