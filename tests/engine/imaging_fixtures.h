#pragma once
// Small image files and ICC profiles made by code for the imaging tests.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv::test {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// A fresh folder under the test run's temporary folder, removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& p, const Bytes& bytes);
Bytes read_file(const fs::path& p);

// Deterministic pseudo-random samples.
Bytes noise(std::size_t n, std::uint32_t seed);
std::vector<std::uint16_t> noise16(std::size_t n, std::uint32_t seed);

// ICC profiles from Little CMS.
Bytes srgb_profile();
Bytes lab_profile();  // a valid profile of another colour space (Lab)
// Passes PNG's own profile checks (RGB, sizes consistent) but has more tags than Little CMS reads.
Bytes broken_rgb_profile();

struct PngFixture {
  std::uint32_t width = 4, height = 3;
  int color_type = 2;  // PNG_COLOR_TYPE_RGB
  int bit_depth = 8;
  bool interlaced = false;
  std::optional<Bytes> icc;
  std::optional<std::uint32_t> phys_dpi;
  Bytes samples;                          // rows without filter bytes; 16-bit samples big-endian
  std::vector<std::uint8_t> palette_rgb;  // for palette images
};
void write_png(const fs::path& p, const PngFixture& s);

struct JpegFixture {
  std::uint32_t width = 8, height = 8;
  int components = 3;  // 1, 3 or 4
  bool progressive = false;
  bool adobe_marker = true;  // CMYK only
  std::optional<Bytes> icc;
  std::optional<std::uint16_t> density_dpi;
  Bytes samples;
};
void write_jpeg(const fs::path& p, const JpegFixture& s);

struct TiffFixture {
  std::uint32_t width = 5, height = 3;
  std::uint16_t photometric = 5;  // PHOTOMETRIC_SEPARATED
  std::uint16_t spp = 4;
  std::uint16_t bits = 8;
  bool alpha = false;  // last sample is (unassociated) alpha
  bool big_endian = false;
  bool tiled = false;
  bool separate_planes = false;
  std::uint16_t compression = 8;  // COMPRESSION_ADOBE_DEFLATE; 1 for none
  std::optional<Bytes> icc;
  std::optional<float> x_res, y_res;
  std::optional<std::uint16_t> res_unit;
  Bytes samples;  // bits/8 bytes per sample, native byte order for 16 bits
};
void write_tiff(const fs::path& p, const TiffFixture& s);

// A 1 × 1 RGB TIFF written byte by byte, so that any resolution fraction can be stored.
struct RawRes {
  std::optional<std::uint16_t> unit;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> x, y;
};
Bytes raw_tiff_rgb1(const RawRes& r);

}  // namespace kv::test
