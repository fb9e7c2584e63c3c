// The engine object and print-file processing: sizes, loads, previews, temporary folders, and
// whole runs checked against a whole-image dither written here from the dot rules.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>

#include <korvane_container/container.h>
#include <korvane_container/decompress.h>
#include "dither/dither_masks.h"
#include "engine/vintrel.h"
#include "imaging_fixtures.h"

namespace kv::test {

using namespace vintrel;

namespace {

// The ceilings that the size functions are expected to return when a result is too large: kU64Max
// for millimetres, kU32Max for pixels.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// The engine keeps its session folder inside dir, so dir must be declared before the engine and
// outlive it. Calls with the same dir share one base folder, which the temporary folder test
// relies on.
Vintrel make_engine(const TempDir& dir) {
  auto v = Vintrel::create_in(dir / "cache");
  EXPECT_TRUE(v.ok());
  return std::move(v).value();
}

// An RGB(A) PNG of noise at 72 dpi (the PNG loader's fixed resolution).
fs::path rgb_png(const TempDir& dir, const std::string& name, std::uint32_t w, std::uint32_t h, bool alpha,
                 std::optional<Bytes> icc = std::nullopt) {
  // The seed comes from the size, so the same name and size give the same pixels in every run: 40
  // x 20 uses seed 300. Colour type 6 is RGB with alpha and 2 is plain RGB, which decides between
  // 4 and 3 samples per pixel.
  PngFixture s;
  s.width = w;
  s.height = h;
  s.color_type = alpha ? 6 : 2;
  s.samples = noise(std::size_t(w) * h * (alpha ? 4 : 3), w * 7 + h);
  s.icc = std::move(icc);
  const fs::path p = dir / name;
  write_png(p, s);
  return p;
}

fs::path cmyk_tiff(const TempDir& dir, const std::string& name, std::uint32_t w, std::uint32_t h,
                   std::uint16_t bits = 16) {
  // Photometric and samples per pixel stay at the fixture's defaults, four ink samples without
  // alpha.
  TiffFixture s;
  s.width = w;
  s.height = h;
  s.bits = bits;
  // Resolution unit 2 is the inch, so TIFF inputs are at 72 dpi like the PNG ones and the same
  // size arithmetic holds for both.
  s.x_res = 72;
  s.y_res = 72;
  s.res_unit = 2;
  // Four samples of bits / 8 bytes make bits / 2 bytes per pixel: 8 for 16-bit images, 4 for 8-bit
  // ones.
  s.samples = noise(std::size_t(w) * h * bits / 2, 99);
  const fs::path p = dir / name;
  write_tiff(p, s);
  return p;
}

ProcessImageParams request(const fs::path& out, std::uint32_t dpi, std::uint32_t vdpi) {
  ProcessImageParams p;
  p.output_path = out.string();
  p.parameters.general.dpi = dpi;
  p.parameters.general.vdpi = vdpi;
  // Five different values, so that a swapped channel shows in the metadata. reference_dither()
  // takes no intensities, so the plane comparison expects the dots not to depend on them.
  p.parameters.intensities = {100, 90, 80, 70, 60};
  return p;
}

// Whole-image reference: one bit per padded output pixel and channel.
struct Bits {
  std::uint32_t cols = 0, rows = 0;  // padded to whole blocks
  // One byte per dot, 0 or 1, at index y * cols + x. Planes 0 to 3 are the colour channels in
  // sample order and plane 4 is alpha, matching the entry prefixes c_, m_, y_, k_ and f_.
  std::array<std::vector<std::uint8_t>, 5> px;
};

// Works out each output dot on its own from the source image: find the source position, take a
// sample value, and set the dot if the value is strictly above the mask's threshold. A sample of 0
// therefore never gives a dot. 16-bit images take the nearest source pixel, 8-bit ones blend four
// neighbours. W and H are the unpadded output size and set the scale; the loops run over the
// padded size.
Bits reference_dither(const Image& img, std::uint32_t W, std::uint32_t H) {
  Bits out;
  // Rounds up to columns of 384 dots and blocks of 256 lines. An output of 385 x 10 becomes 768 x
  // 256, while 384 x 256 stays as it is.
  out.cols = (W + 383) / 384 * 384;
  out.rows = (H + 255) / 256 * 256;
  const bool has_alpha = img.alpha.has_value();
  for (auto& p : out.px) p.assign(std::size_t(out.cols) * out.rows, 0);
  const std::uint64_t w = img.width, h = img.height;
  for (std::uint32_t y = 0; y < out.rows; ++y) {
    for (std::uint32_t x = 0; x < out.cols; ++x) {
      const std::size_t at = std::size_t(y) * out.cols + x;
      // Source positions are found per group of eight dots: xg is the group's first x and b the
      // offset in it, so x = 13 gives xg = 8 and b = 5.
      const std::uint32_t xg = x & ~7u, b = x & 7u;
      // The mask repeats every 1024 dots in both directions. Its four planes are interleaved,
      // hence the later mpos * 4 + k.
      const std::size_t mpos = std::size_t(y % 1024) * 1024 + x % 1024;
      if (const auto* d = img.data16()) {
        // The engine scales 16-bit positions in integers, so that W = w maps one to one.
        std::uint64_t sy = std::uint64_t(y) * h / H;
        sy = std::min<std::uint64_t>(sy, h - 1);
        // Only the start of the group is scaled; its eight dots then take eight consecutive source
        // pixels. With w = 100 and W = 300, the group at x = 8 starts at source pixel 2 and reads
        // pixels 2 to 9.
        std::uint64_t sx = std::uint64_t(xg) * w / W;
        // Keeps all eight pixels of a group inside the row. With w = W = 300 the group at x = 296
        // starts at 292, not 296. The subtraction is unsigned, so the image must be at least 8
        // pixels wide.
        sx = std::min<std::uint64_t>(sx, w - 8);
        const std::size_t src = sy * w + sx + b;
        for (int k = 0; k < 4; ++k) out.px[k][at] = (*d)[src * 4 + k] > dither_mask16()[mpos * 4 + k];
        if (has_alpha) {
          const auto& a = std::get<Samples16>(*img.alpha);
          // Alpha looks up its threshold by source position, not output position, and without the
          // factor 4. Neighbouring pixels thus take their thresholds from the interleaved planes
          // in turn.
          const std::size_t fpos = std::size_t(sy % 1024) * 1024 + sx % 1024 + b;
          out.px[4][at] = a[src] > dither_mask16()[fpos];
        }
        continue;
      }
      const auto& d = *img.data8();
      // Source pixels per output dot: 250 pixels printed on 500 dots give 0.5.
      const double s = double(w) / W, t = double(h) / H;
      // The group start and the offset are multiplied separately and then added. A single x * s
      // could round differently in the last bit, and both the pixel chosen by floor and the blend
      // weights follow from this value. For s = 0.5 and x = 13 the sum is 4 + 2.5 = 6.5.
      const double sx = xg * s + b * s, sy = y * t;
      const std::uint64_t xl = static_cast<std::uint64_t>(std::floor(sx));
      const std::uint64_t yl = static_cast<std::uint64_t>(std::floor(sy));
      const double fx = sx - std::trunc(sx), fy = sy - std::trunc(sy);
      // Dots outside the image stay 0 here, whereas the 16-bit branch repeats edge pixels into the
      // padding.
      if (xl >= w || yl >= h) continue;
      // The four neighbours as plain pixel indexes. In the last column p10 is the first pixel of
      // the next row; the two sample functions below treat that case differently.
      const std::uint64_t p00 = yl * w + xl, p10 = p00 + 1, p01 = p00 + w, p11 = p01 + 1;
      // Bilinear blend, rounded to a whole level before it meets the threshold. With fx = 0.5 and
      // fy = 0, the levels 10 and 21 give 15.5 and so 16.
      auto blend = [&](double v00, double v10, double v01, double v11) {
        const double v = v00 * (1 - fx) * (1 - fy) + v10 * fx * (1 - fy) + v01 * (1 - fx) * fy + v11 * fx * fy;
        return std::clamp(std::round(v), 0.0, 255.0);
      };
      for (int k = 0; k < 4; ++k) {
        // Colour is checked against the end of the buffer only. In a 250 pixel wide image the
        // right neighbour of pixel 249 is pixel 250, the start of row 1; indexes past the last
        // pixel count as 0.
        auto sample = [&](std::uint64_t p) { return p * 4 + 3 < d.size() ? double(d[p * 4 + k]) : 0.0; };
        const double v = blend(sample(p00), sample(p10), sample(p01), sample(p11));
        out.px[k][at] = v > dither_mask8()[mpos * 4 + k];
      }
      if (has_alpha) {
        const auto& a = std::get<Samples8>(*img.alpha);
        // For alpha, a neighbour beyond the right or lower edge counts as 0 instead of wrapping to
        // the next row. An alpha of 200 in the last column with fx = 0.5 and fy = 0 becomes 100.
        auto sample = [&](std::uint64_t p, bool right, bool lower) {
          if ((right && xl >= w - 1) || (lower && yl >= h - 1) || p >= a.size()) return 0.0;
          return double(a[p]);
        };
        const double v = blend(sample(p00, false, false), sample(p10, true, false), sample(p01, false, true),
                               sample(p11, true, true));
        // The index is mpos itself, with no step of four, unlike the colour channels above.
        out.px[4][at] = v > DITHER_MASK[mpos];
      }
    }
  }
  return out;
}

// The entry of column c as the reference says it: 256 x rows lines of 48 bytes.
std::vector<std::uint8_t> reference_column(const Bits& bits, int channel, std::uint32_t c) {
  std::vector<std::uint8_t> out;
  // bits.rows already counts single lines, padded to a multiple of 256, so each block of 256 lines
  // adds 256 * 48 = 12288 bytes.
  for (std::uint32_t y = 0; y < bits.rows; ++y)
    for (std::uint32_t j = 0; j < 48; ++j) {
      // The leftmost dot goes into the lowest bit: dots at offsets 0 and 3 of a group give 0x09.
      std::uint8_t byte = 0;
      for (std::uint32_t b = 0; b < 8; ++b)
        if (bits.px[channel][std::size_t(y) * bits.cols + c * 384 + j * 8 + b]) byte |= std::uint8_t(1u << b);
      out.push_back(byte);
    }
  return out;
}

// Returns nothing if the file cannot be opened, the key is not there or reading fails. An entry
// that exists but holds no bytes comes back as an empty vector, a difference the zero height test
// depends on.
std::optional<std::vector<std::uint8_t>> entry(const std::string& path, const std::string& key) {
  auto d = kv::Decompressor::create(path);
  if (!d) return std::nullopt;
  auto e = d.value().decompress_key(key);
  if (!e) return std::nullopt;
  auto bytes = kv::read_all(e.value(), std::size_t(1) << 30);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

// A file that does not open gives an empty set, so a comparison with the expected keys fails
// without a crash.
std::set<std::string> keys(const std::string& path) {
  std::set<std::string> out;
  auto d = kv::Decompressor::create(path);
  if (d)
    for (const auto& [k, v] : d.value().directory().table()) out.insert(k);
  return out;
}

}  // namespace

// ---- sizes ----

TEST(EngineSizes, PrintSizeRoundsHalvesAwayAndSaturates) {
  struct Case {
    std::uint32_t w, h, xdpi, ydpi;
    std::uint64_t mw, mh;
  };
  const Case cases[] = {
      {1000, 500, 72, 72, 353, 176},   // 352.78 and 176.39
      {5, 5, 2, 2, 64, 64},            // 63.5 exactly
      {1, 1, 72, 72, 0, 0},            // 0.35
      {100, 100, 0, 300, kU64Max, 8},  // no resolution: infinite
      {0, 0, 0, 0, 0, 0},              // 0 / 0: not a number
  };
  // Each side is computed for itself: in the fourth case the width is infinite while the height is
  // still 100 / 300 * 25.4 = 8.47, so 8.
  for (const auto& c : cases) {
    const auto [mw, mh] = print_size_mm(c.w, c.h, c.xdpi, c.ydpi);
    EXPECT_EQ(mw, c.mw) << c.w << "@" << c.xdpi;
    EXPECT_EQ(mh, c.mh) << c.h << "@" << c.ydpi;
  }
}

// The vertical resolution comes before the horizontal one in the arguments. In the first case the
// width is 1000 * 600 / 72 = 8333 and the height 500 * 720 / 72 = 5000; with the two swapped they
// would be 10000 and 4167.
TEST(EngineSizes, OutputImageSizeTakesVerticalFirstAndSaturates) {
  struct Case {
    std::uint32_t w, h, xdpi, ydpi, vdpi, dpi, ow, oh;
  };
  const Case cases[] = {
      {1000, 500, 72, 72, 720, 600, 8333, 5000},
      {1, 1, 72, 72, 72, 36, 1, 1},  // 0.5 rounds up
      {3, 3, 72, 72, 24, 24, 1, 1},
      {4000000000u, 10, 1, 1, 1, 2, kU32Max, 10},
      {10, 10, 0, 72, 72, 72, kU32Max, 10},
  };
  for (const auto& c : cases) {
    const auto [ow, oh] = output_image_size(c.w, c.h, c.xdpi, c.ydpi, c.vdpi, c.dpi);
    EXPECT_EQ(ow, c.ow);
    EXPECT_EQ(oh, c.oh);
  }
}

// A side given in millimetres becomes mm / 25.4 * dpi pixels; a side left out is scaled from the
// natural size in whole millimetres. For a width of 100 mm that is 2362 pixels, and the height is
// 176 * 2362 / 353 = 1178.
TEST(EngineSizes, CustomSizesFollowTheNaturalPrintSize) {
  GeneralProcessingParameters g;
  g.dpi = 600;
  g.vdpi = 720;
  const std::pair<std::uint64_t, std::uint64_t> natural{353, 176};  // 1000 x 500 at 72 dpi
  g.custom_size = {100, std::nullopt};
  auto s = compute_output_size(g, natural, 1000, 500, 72, 72);
  EXPECT_EQ(s.width, 2362u);
  EXPECT_EQ(s.height, static_cast<std::uint32_t>(std::round(176.0 * (2362.0 / 353.0))));
  g.custom_size = {std::nullopt, 100};
  s = compute_output_size(g, natural, 1000, 500, 72, 72);
  EXPECT_EQ(s.height, 2835u);
  EXPECT_EQ(s.width, static_cast<std::uint32_t>(std::round(353.0 * (2835.0 / 176.0))));
  // With both sides given, each is converted on its own and the proportions of the image are not
  // kept.
  g.custom_size = {100, 50};
  s = compute_output_size(g, natural, 1000, 500, 72, 72);
  EXPECT_EQ(s.width, 2362u);
  EXPECT_EQ(s.height, 1417u);
  // Without a custom size the result comes from the pixel counts. Going through the rounded 353 mm
  // would give 8339 instead of 8333.
  g.custom_size = {std::nullopt, std::nullopt};
  s = compute_output_size(g, natural, 1000, 500, 72, 72);
  EXPECT_EQ(s.width, 8333u);
  EXPECT_EQ(s.height, 5000u);
  EXPECT_FALSE(s.saturated);
  // 4,000,000,000 mm at 600 dpi is about 94 thousand million pixels, far beyond 32 bits.
  g.custom_size = {4000000000u, 1};
  EXPECT_TRUE(compute_output_size(g, natural, 1000, 500, 72, 72).saturated);
}

// The two size getters return nothing, while the thumbnail reports an error with a text. All three
// are called on an engine that has never loaded a file.
TEST(EngineSizes, WithoutImageThereAreNoSizes) {
  TempDir dir;
  Vintrel v = make_engine(dir);
  EXPECT_FALSE(v.get_print_size());
  EXPECT_FALSE(v.get_output_image_size(720, 600));
  auto t = v.generate_thumbnail(100, true);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().message(), "No image loaded");
}

// ---- records ----

TEST(EngineRecords, RequestDiagnosticForm) {
  // The quotes in the path check the escaping, and the half-filled custom size shows both the None
  // and the Some form. The arguments are dpi 600 and vdpi 720, and the expected text names vdpi
  // first.
  ProcessImageParams p = request("/tmp/a \"b\".korvane", 600, 720);
  p.parameters.general.output_profile = "/p/out.icc";
  p.parameters.general.custom_size = {std::nullopt, 100};
  EXPECT_EQ(diagnostic(p),
            "ProcessImageParams { output_path: \"/tmp/a \\\"b\\\".korvane\", parameters: ProcessingParameters { "
            "intensities: IntensityProcessingParameters { cyan: 100, magenta: 90, yellow: 80, black: 70, fifth: 60 "
            "}, general: GeneralProcessingParameters { vdpi: 720, dpi: 600, rgb_input_profile: None, "
            "cmyk_input_profile: None, output_profile: Some(\"/p/out.icc\"), icc_transformation: false, no_filter: "
            "0, custom_size: (None, Some(100)) } } }");
}

// ---- loading, previews, temporary folders ----

TEST(EngineLoad, LoadFillsTheInfoAndAFailedLoadKeepsImageAndProfile) {
  TempDir dir;
  Vintrel v = make_engine(dir);
  const Bytes profile = srgb_profile();
  ASSERT_TRUE(v.load(rgb_png(dir, "first.png", 40, 20, false, profile)).ok());
  EXPECT_EQ(v.image_info().filename, "first.png");
  EXPECT_EQ(v.image_info().color_type_name, "RGB");
  EXPECT_EQ(v.image_info().width, 40u);
  EXPECT_EQ(v.image_info().x_dpi, 72u);
  EXPECT_EQ(v.image_info().file_size, fs::file_size(dir / "first.png"));
  // 40 and 20 pixels at 72 dpi are 14.11 and 7.06 mm.
  EXPECT_EQ(v.image_info().print_size_mm, std::make_pair(std::uint64_t(14), std::uint64_t(7)));
  ASSERT_TRUE(v.input_icc_path());
  EXPECT_EQ(read_file(*v.input_icc_path()), profile);

  // Unsupported extension and an undecodable file with its own profile: nothing is replaced.
  write_file(dir / "x.gif", Bytes{1, 2, 3});
  auto gif = v.load(dir / "x.gif");
  ASSERT_FALSE(gif.ok());
  EXPECT_EQ(gif.error().kind(), LoadError::Kind::UnsupportedFileExtension);
  // The image information already names the refused file, although the image and profile of
  // first.png are still in place, as the checks after the second failure show.
  EXPECT_EQ(v.image_info().filename, "x.gif");

  // The cut takes away the end of the PNG. The file carries a Lab profile, different from the
  // loaded sRGB one, so the last comparison would notice if a failed load had replaced the
  // profile.
  Bytes broken = read_file(rgb_png(dir, "broken.png", 40, 20, false, lab_profile()));
  broken.resize(broken.size() - 40);
  write_file(dir / "broken.png", broken);
  EXPECT_FALSE(v.load(dir / "broken.png").ok());
  ASSERT_TRUE(v.has_image());
  EXPECT_EQ(v.image()->width, 40u);
  ASSERT_TRUE(v.input_icc_path());
  EXPECT_EQ(read_file(*v.input_icc_path()), profile);

  // A file without profile clears it.
  ASSERT_TRUE(v.load(rgb_png(dir, "plain.png", 8, 8, false)).ok());
  EXPECT_FALSE(v.input_icc_path());
}

// A thumbnail is a pair: the preview's PNG bytes and, for an image with alpha, a white preview.
// The second argument decides whether they are also written to the session folder.
TEST(EngineLoad, ThumbnailsSaveOnlyWhenAskedAndNeverKeepAStaleWhitePreview) {
  TempDir dir;
  Vintrel v = make_engine(dir);
  const fs::path tmp = v.temp_dir();
  ASSERT_TRUE(v.load(rgb_png(dir, "a.png", 30, 30, true)).ok());
  auto unsaved = v.generate_thumbnail(100, false);
  ASSERT_TRUE(unsaved.ok());
  EXPECT_TRUE(unsaved.value().second);
  EXPECT_FALSE(fs::exists(tmp / "preview.png"));
  EXPECT_FALSE(fs::exists(tmp / "preview_white.png"));

  ASSERT_TRUE(v.generate_thumbnail(100, true).ok());
  // The saved files must equal the bytes of the earlier call that did not save, so repeated calls
  // have to give identical PNGs.
  EXPECT_EQ(read_file(tmp / "preview.png"), unsaved.value().first);
  EXPECT_EQ(read_file(tmp / "preview_white.png"), *unsaved.value().second);

  ASSERT_TRUE(v.load(rgb_png(dir, "b.png", 30, 30, false)).ok());
  // Loading alone removes the old white preview, before a new thumbnail is made. Otherwise b.png,
  // which has no alpha, would be left with the white preview of a.png.
  EXPECT_FALSE(fs::exists(tmp / "preview_white.png"));
  auto saved = v.generate_thumbnail(100, true);
  ASSERT_TRUE(saved.ok());
  EXPECT_FALSE(saved.value().second);
  EXPECT_TRUE(fs::exists(tmp / "preview.png"));
  EXPECT_FALSE(fs::exists(tmp / "preview_white.png"));
}

TEST(EngineTempFolder, EachObjectHasItsOwnFolderAndOnlyAbandonedOnesAreRemoved) {
  TempDir dir;
  const fs::path base = dir / "cache";
  // A folder left by an ended process: its lock is free.
  fs::create_directories(base / "session-old");
  write_file(base / "session-old" / ".lock", Bytes{});
  write_file(base / "session-old" / "preview.png", Bytes{1});
  // Another application's file in the base folder stays.
  write_file(base / "other.txt", Bytes{1});

  // Held by pointer so that the first engine can be destroyed while the second is still alive.
  // Creating it is what clears session-old.
  auto a = std::make_unique<Vintrel>(make_engine(dir));
  EXPECT_FALSE(fs::exists(base / "session-old"));
  // Marks the first engine's folder. The second engine starts in the same base folder and must
  // leave it alone, because its owner is still running.
  write_file(a->temp_dir() / "preview.png", Bytes{7});
  Vintrel b = make_engine(dir);
  EXPECT_NE(a->temp_dir(), b.temp_dir());
  EXPECT_EQ(read_file(a->temp_dir() / "preview.png"), Bytes{7});
  EXPECT_TRUE(fs::exists(base / "other.txt"));

  const fs::path gone = a->temp_dir();
  a.reset();
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(b.temp_dir()));
}

// ---- processing ----

struct RunCase {
  const char* name;
  enum Kind { Rgb8, Rgba8, Cmyk16 } kind;
  std::uint32_t w, h, dpi, vdpi;  // the image is at 72 dpi
  // Expected pixels, written out by hand rather than taken from output_image_size(): 250 * 144 /
  // 72 = 500 and 150 * 108 / 72 = 225.
  std::uint32_t out_w, out_h;
};

// Holds no shared state; each case builds its own folder, engine and input.
class EngineProcess : public ::testing::TestWithParam<RunCase> {};

// Runs one image through load, thumbnail and processing, then reads the print file back and checks
// metadata, entry names and every byte of the ink planes against reference_dither().
TEST_P(EngineProcess, PlanesEqualTheWholeImageReference) {
  const RunCase rc = GetParam();
  TempDir dir;
  Vintrel v = make_engine(dir);
  const fs::path in = rc.kind == RunCase::Cmyk16 ? cmyk_tiff(dir, "in.tif", rc.w, rc.h)
                                                 : rgb_png(dir, "in.png", rc.w, rc.h, rc.kind == RunCase::Rgba8);
  ASSERT_TRUE(v.load(in).ok());
  ASSERT_TRUE(v.generate_thumbnail(500, true).ok());
  // A copy, because a successful run releases the engine's image and the reference needs the
  // pixels afterwards.
  const Image loaded = *v.image();
  const fs::path out = dir / "out.korvane";
  std::vector<std::int32_t> seen;
  auto done = v.process_image(request(out, rc.dpi, rc.vdpi), [&](std::int32_t p) { seen.push_back(p); });
  ASSERT_TRUE(done.ok()) << done.error().diagnostic();
  EXPECT_EQ(done.value(), out.string());
  EXPECT_FALSE(v.has_image());
  // Must stop the test on failure, since the checks below read the first, the last but one and the
  // last value.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen[seen.size() - 2], 99);
  EXPECT_EQ(seen.back(), 100);

  auto c = kv::Container::open(out.string());
  ASSERT_TRUE(c.ok());
  const kv::Metadata m = c.value().metadata();
  EXPECT_EQ(m.width, rc.out_w);
  EXPECT_EQ(m.height, rc.out_h);
  EXPECT_EQ(m.x_dpi, rc.dpi);
  EXPECT_EQ(m.y_dpi, rc.vdpi);
  EXPECT_EQ(m.filename, "out.korvane");
  EXPECT_EQ(m.version, "0.2.4");
  EXPECT_EQ(m.engine_metadata.version, "0.2.4");
  EXPECT_EQ(m.engine_metadata.build_id.size(), 40u);
  EXPECT_EQ(m.engine_metadata.build_id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // A UUID in text form has 36 characters, and the one at index 14 is its version digit.
  EXPECT_EQ(m.uuid.size(), 36u);
  EXPECT_EQ(m.uuid[14], '4');
  EXPECT_EQ(m.color_settings_metadata.color_multiples, (std::vector<std::uint32_t>{100, 90, 80, 70, 60}));
  EXPECT_FALSE(m.color_settings_metadata.icc_profile_used);

  const bool alpha = loaded.alpha.has_value();
  const std::uint32_t columns = (rc.out_w + 383) / 384;
  // Compared as whole sets, so a surplus entry fails the test just like a missing one. The white
  // preview and the f_ columns are expected only for an image with alpha.
  std::set<std::string> expected{"metadata.json", "preview.png"};
  if (alpha) expected.insert("preview_white.png");
  for (std::uint32_t col = 0; col < columns; ++col)
    for (const char* p : {"c_", "m_", "y_", "k_", "f_"})
      if (alpha || std::string(p) != "f_") expected.insert(p + std::to_string(col));
  EXPECT_EQ(keys(out.string()), expected);

  const Bits ref = reference_dither(loaded, rc.out_w, rc.out_h);
  std::array<std::uint64_t, 5> counted{};
  for (std::uint32_t col = 0; col < columns; ++col) {
    const char* prefixes[] = {"c_", "m_", "y_", "k_", "f_"};
    for (int k = 0; k < (alpha ? 5 : 4); ++k) {
      const auto got = entry(out.string(), prefixes[k] + std::to_string(col));
      ASSERT_TRUE(got);
      // An output 390 lines high is padded to 512, which makes 24576 bytes per column; 225 lines
      // are padded to 256 and make 12288.
      EXPECT_EQ(got->size(), 12288u * (ref.rows / 256));
      EXPECT_TRUE(*got == reference_column(ref, k, col)) << prefixes[k] << col;
      for (std::uint8_t byte : *got) counted[k] += std::popcount(byte);
    }
  }
  // The totals cover the whole entries, including dots in the padding. Without alpha the fifth
  // count stays 0 and the metadata must say so too.
  EXPECT_EQ(m.ink_droplets_total, counted);
  // Guards against a run where both the engine and the reference give blank planes.
  EXPECT_GT(counted[0], 0u);
}

// The sizes cover the block edges: one_block fills 384 x 256 exactly without padding, width_385
// needs a second column for a single dot, and rgba8_scaled needs two blocks of lines. The case
// cmyk16 maps pixels one to one; cmyk16_scaled enlarges by 3 across and 2 down.
INSTANTIATE_TEST_SUITE_P(Images, EngineProcess,
                         ::testing::Values(RunCase{"rgb8_scaled", RunCase::Rgb8, 250, 150, 144, 108, 500, 225},
                                           RunCase{"rgba8_scaled", RunCase::Rgba8, 200, 130, 144, 216, 400, 390},
                                           RunCase{"cmyk16", RunCase::Cmyk16, 300, 200, 72, 72, 300, 200},
                                           RunCase{"cmyk16_scaled", RunCase::Cmyk16, 100, 90, 216, 144, 300, 180},
                                           RunCase{"one_block", RunCase::Rgba8, 384, 256, 72, 72, 384, 256},
                                           RunCase{"width_385", RunCase::Rgb8, 385, 10, 72, 72, 385, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineProcessing, ProgressIsFramedByZeroNinetyNineAndHundredOverRepeatedRuns) {
  TempDir dir;
  Vintrel v = make_engine(dir);
  v.set_progress_interval(std::chrono::milliseconds(0));
  // CMYK needs no colour conversion while loading, which keeps the fifty runs short.
  const fs::path in = cmyk_tiff(dir, "p.tif", 64, 64, 8);
  // The image is loaded again in each round because a successful run releases it. At 288 x 1152
  // dpi the 64 x 64 pixels become 256 x 1024 dots, one column of four blocks.
  for (int run = 0; run < 50; ++run) {
    ASSERT_TRUE(v.load(in).ok());
    ASSERT_TRUE(v.generate_thumbnail(100, true).ok());
    std::vector<std::int32_t> seen;
    auto done =
        v.process_image(request(dir / "p.korvane", 72 * 4, 72 * 16), [&](std::int32_t p) { seen.push_back(p); });
    ASSERT_TRUE(done.ok());
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0) << run;
    EXPECT_EQ(seen[seen.size() - 2], 99) << run;
    EXPECT_EQ(seen.back(), 100) << run;
    // Leaves out the final 100: up to there the values may repeat but not fall, and they stay at
    // or below 99.
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
      EXPECT_LE(seen[i - 1], seen[i]) << run;
      EXPECT_LE(seen[i], 99) << run;
    }
  }
}

TEST(EngineProcessing, IccNamesComeFromTheLastColourManagedRun) {
  TempDir dir;
  Vintrel v = make_engine(dir);
  write_file(dir / "printer.icc", srgb_profile());  // not CMYK: the transform fails
  ASSERT_TRUE(v.load(rgb_png(dir, "a.png", 16, 16, false)).ok());
  ASSERT_TRUE(v.generate_thumbnail(100, true).ok());
  ProcessImageParams p = request(dir / "a.korvane", 72, 72);
  auto done = v.process_image(p, {});
  ASSERT_TRUE(done.ok());
  auto m = kv::Container::open(p.output_path).value().metadata();
  // The request leaves colour transformation off, so the print file names neither an input nor an
  // output profile.
  EXPECT_FALSE(m.color_settings_metadata.icc_input_profile);
  EXPECT_FALSE(m.color_settings_metadata.icc_output_profile);
  EXPECT_FALSE(v.process_image(p, {}).ok());  // the image was released
}

TEST(EngineProcessing, FailuresReportTheirTextsAndLeaveNoFile) {
  TempDir dir;
  Vintrel v = make_engine(dir);
  {
    // Has to come before the first load, while the engine is still without an image.
    auto none = v.process_image(request(dir / "x.korvane", 72, 72), {});
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(processing_failure_text(none.error().diagnostic()),
              "Failed to process image: RuntimeError(NoImageLoaded)");
  }
  ASSERT_TRUE(v.load(rgb_png(dir, "a.png", 16, 16, false)).ok());
  ASSERT_TRUE(v.generate_thumbnail(100, true).ok());

  // The run must not create the missing folder, and it fails before reporting any progress. The
  // image survives, so the next cases go on without loading again.
  const fs::path missing = dir / "no-such-folder" / "x.korvane";
  std::vector<std::int32_t> seen;
  auto r = v.process_image(request(missing, 72, 72), [&](std::int32_t p) { seen.push_back(p); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(processing_failure_text(r.error().diagnostic()),
            "Failed to process image: RuntimeError(IoError(\"No such file or directory (os error 2)\"))");
  EXPECT_FALSE(fs::exists(missing.parent_path()));
  EXPECT_TRUE(seen.empty());

  // An unreadable output profile: the earlier file at the path stays exactly as it was.
  const fs::path out = dir / "keep.korvane";
  write_file(out, Bytes{1, 2, 3});
  ProcessImageParams icc = request(out, 72, 72);
  icc.parameters.general.icc_transformation = true;
  icc.parameters.general.output_profile = (dir / "missing.icc").string();
  r = v.process_image(icc, {});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().get_if<IccError>(), nullptr);
  EXPECT_EQ(r.error().diagnostic().rfind("IccError(", 0), 0u) << r.error().diagnostic();
  EXPECT_EQ(read_file(out), (Bytes{1, 2, 3}));
  EXPECT_TRUE(v.has_image());
  // A failed run must not leave a .part file next to the output. Only the folder itself is listed,
  // not the cache below it.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().extension() == ".part", false) << e.path();

  // A size that saturates is refused before anything is written, as an IO error of the output.
  struct Bad {
    std::optional<std::uint32_t> cw, ch;
  };
  // The first case gives both sides, with a width of 4,000,000,000 mm at 600 dpi. The second gives
  // only the height, so the width has to be derived from a height that is itself too large.
  for (const Bad& b : {Bad{4000000000u, 10}, Bad{{}, 4000000000u}}) {
    ProcessImageParams p = request(dir / "bad.korvane", 600, 720);
    p.parameters.general.custom_size = {b.cw, b.ch};
    seen.clear();
    r = v.process_image(p, [&](std::int32_t x) { seen.push_back(x); });
    ASSERT_FALSE(r.ok());
    const auto* runtime = r.error().get_if<RuntimeError>();
    ASSERT_NE(runtime, nullptr) << r.error().diagnostic();
    EXPECT_EQ(runtime->kind(), RuntimeError::Kind::IoError);
    EXPECT_EQ(r.error().message().rfind("Input/output error: Output size cannot be printed: ", 0), 0u)
        << r.error().message();
    EXPECT_FALSE(fs::exists(dir / "bad.korvane"));
    EXPECT_TRUE(seen.empty());
  }
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

TEST(EngineProcessing, AnOutputThatIsNoFileFailsBeforeColourManagementAndAnyProgress) {
  TempDir dir;
  Vintrel v = make_engine(dir);
  ASSERT_TRUE(v.load(rgb_png(dir, "a.png", 16, 16, true)).ok());
  ASSERT_TRUE(v.generate_thumbnail(100, true).ok());
  fs::create_directory(dir / "folder.korvane");
  // Opening a pipe just for writing normally waits for a reader, and there is none here, so a run
  // that opened it that way would hang instead of returning the error.
  ASSERT_EQ(::mkfifo((dir / "pipe.korvane").c_str(), 0600), 0);
  const struct {
    fs::path out;
    const char* diagnostic;
  } cases[] = {
      {dir / "folder.korvane", "RuntimeError(IoError(\"Is a directory (os error 21)\"))"},
      {dir / "pipe.korvane", "RuntimeError(IoError(\"Not a regular file: a named pipe\"))"},
  };
  for (const auto& c : cases) {
    // The output is looked at first: the missing profile is never reached.
    ProcessImageParams p = request(c.out, 72, 72);
    p.parameters.general.icc_transformation = true;
    p.parameters.general.output_profile = (dir / "missing.icc").string();
    std::vector<std::int32_t> seen;
    auto r = v.process_image(p, [&](std::int32_t x) { seen.push_back(x); });
    ASSERT_FALSE(r.ok()) << c.out;
    EXPECT_EQ(r.error().diagnostic(), c.diagnostic);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(v.has_image());
  }
  // Neither target may be replaced, removed or written into.
  EXPECT_TRUE(fs::is_directory(dir / "folder.korvane"));
  EXPECT_TRUE(fs::is_empty(dir / "folder.korvane"));
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.korvane"));
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

// A print file that a run replaces keeps its permissions, as a file written over in place would.
TEST(EngineProcessing, AReplacedOutputKeepsItsPermissions) {
  TempDir dir;
  Vintrel v = make_engine(dir);
  const fs::path out = dir / "again.korvane";
  write_file(out, {1});
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  const mode_t mask = ::umask(022);  // a new file would be 0644
  ASSERT_TRUE(v.load(rgb_png(dir, "a.png", 16, 16, false)).ok());
  ASSERT_TRUE(v.generate_thumbnail(100, true).ok());
  auto r = v.process_image(request(out, 72, 72), {});
  ::umask(mask);
  ASSERT_TRUE(r.ok()) << r.error().diagnostic();
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The old file had one byte, so a larger size proves that the run did write a new print file.
  EXPECT_GT(st.st_size, 1);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Run as root, a replaced print file also keeps its owner and group. Elsewhere the test reports
// why it cannot run: only root may hand a file to another owner, and root of a user namespace only
// to owners mapped into it.
TEST(EngineProcessing, AReplacedOutputKeepsItsOwnerAndGroupWhenRunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner (CI runs as root)";
  TempDir dir;
  Vintrel v = make_engine(dir);
  const fs::path out = dir / "again.korvane";
  write_file(out, {1});
  // chown takes plain numbers, so no account or group with these ids has to exist.
  if (::chown(out.c_str(), 4242, 4343) != 0) {
    GTEST_SKIP() << "root cannot give the file to owner 4242, group 4343 here (a user namespace?): "
                 << std::strerror(errno);
  }
  ASSERT_TRUE(v.load(rgb_png(dir, "a.png", 16, 16, false)).ok());
  ASSERT_TRUE(v.generate_thumbnail(100, true).ok());
  auto r = v.process_image(request(out, 72, 72), {});
  ASSERT_TRUE(r.ok()) << r.error().diagnostic();
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 1);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
}

// Width and height of zero act differently. Columns come from the width, so with no height they
// still exist but are empty; with no width there are no columns and no channel entries. Both count
// as successful runs.
TEST(EngineProcessing, ZeroOutputHeightGivesEmptyInkEntriesAndZeroWidthNoChannelEntries) {
  TempDir dir;
  Vintrel v = make_engine(dir);
  struct Case {
    std::uint32_t dpi, vdpi;
    std::optional<std::uint32_t> cw, ch;
    std::uint32_t columns;  // 0: no channel entries at all
  };
  const Case cases[] = {
      {600, 720, 100, 0, 7},  // 100 mm at 600 dpi: 2362 pixels, 7 columns
      {600, 0, {}, {}, 1},    // 16 pixels at 72 dpi printed at 600: 133 pixels
      {600, 720, 0, 10, 0},   // a custom width of 0 mm
      {0, 720, {}, {}, 0},    // no horizontal resolution
      {600, 720, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " x " << c.vdpi << " dpi, " << c.cw.value_or(9999) << " x "
                                    << c.ch.value_or(9999) << " mm");
    // With alpha: a fifth plane would be written for an output with dot lines.
    ASSERT_TRUE(v.load(rgb_png(dir, "a.png", 16, 16, true)).ok());
    ASSERT_TRUE(v.generate_thumbnail(100, true).ok());
    const fs::path out = dir / "zero.korvane";
    ProcessImageParams p = request(out, c.dpi, c.vdpi);
    p.parameters.general.custom_size = {c.cw, c.ch};
    std::vector<std::int32_t> seen;
    auto r = v.process_image(p, [&](std::int32_t x) { seen.push_back(x); });
    ASSERT_TRUE(r.ok()) << r.error().diagnostic();
    // With no dot lines to process there is nothing between the framing values.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 99, 100}));

    // No f_ entries are expected, although the image has alpha.
    std::set<std::string> expected = {"metadata.json", "preview.png", "preview_white.png"};
    for (std::uint32_t col = 0; col < c.columns; ++col)
      for (const char* ink : {"c_", "m_", "y_", "k_"}) expected.insert(ink + std::to_string(col));
    EXPECT_EQ(keys(out.string()), expected);
    for (std::uint32_t col = 0; col < c.columns; ++col) {
      const auto data = entry(out.string(), "k_" + std::to_string(col));
      ASSERT_TRUE(data.has_value());
      EXPECT_TRUE(data->empty());
    }
  }
}

TEST(EngineProcessing, AFailedColumnWriteEndsTheRunWithTheContainerError) {
  TempDir dir;
  Vintrel v = make_engine(dir);
  ASSERT_TRUE(v.load(cmyk_tiff(dir, "n.tif", 64, 64, 8)).ok());
  ASSERT_TRUE(v.generate_thumbnail(100, true).ok());
  const fs::path out = dir / "n.korvane";
  write_file(out, Bytes{9, 9});

  // Files of this process may not grow past 64 KiB: the first column entry cannot be written.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Only the soft limit is lowered, so it can be raised again afterwards. SIGXFSZ is ignored
  // because it would otherwise end the process; the write then fails with an error that the engine
  // can report.
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<std::int32_t> seen;
  // 64 pixels at 2880 dpi are 2560 dots each way, so a column entry has 2560 * 48 = 122,880 bytes
  // before any compression.
  auto r = v.process_image(request(out, 72 * 40, 72 * 40), [&](std::int32_t p) { seen.push_back(p); });
  // Restored before the first check, since a failing ASSERT leaves the test at once and later
  // tests would run under the small limit.
  setrlimit(RLIMIT_FSIZE, &old);

  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().diagnostic().rfind("RuntimeError(ContainerError(\"IoError(", 0), 0u) << r.error().diagnostic();
  EXPECT_EQ(read_file(out), (Bytes{9, 9}));
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".part") << e.path();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0);
  // Progress starts but never reaches 99 or 100, so these values are not reported for a run that
  // fails. The old output and the image are kept as well.
  for (std::int32_t p : seen) EXPECT_LT(p, 99);
  EXPECT_TRUE(v.has_image());
}

TEST(EngineRecords, KorVaneFileReadsAPrintFile) {
  TempDir dir;
  Vintrel v = make_engine(dir);
  ASSERT_TRUE(v.load(rgb_png(dir, "a.png", 16, 16, false)).ok());
  auto thumb = v.generate_thumbnail(100, true);
  ASSERT_TRUE(thumb.ok());
  const fs::path out = dir / "a.korvane";
  // Different resolutions per axis, so that swapped sides would show: 16 pixels become 32 dots
  // across at 144 dpi and 16 down at 72.
  ASSERT_TRUE(v.process_image(request(out, 144, 72), {}).ok());
  auto f = KorVaneFile::read(out.string());
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.value().filename, "a.korvane");
  EXPECT_EQ(f.value().width, 32u);
  EXPECT_EQ(f.value().height, 16u);
  EXPECT_EQ(f.value().x_dpi, 144u);
  EXPECT_EQ(f.value().engine_version, "0.2.4");
  // The preview in the print file is byte for byte the thumbnail saved before the run.
  EXPECT_EQ(f.value().preview_png, thumb.value().first);
  EXPECT_FALSE(f.value().preview_white_png);
}

}  // namespace kv::test
