/*
 * Produces image files, colour profiles and repeatable noise as input for imaging tests. The PNG,
 * JPEG and TIFF writers take a fixture struct with interleaved samples, write its optional parts
 * if they are set, and encode through libpng, libjpeg and libtiff. The raw TIFF builder lays out
 * its bytes by hand instead, so resolution fractions reach the file exactly as given. Profiles are
 * returned as bytes that can serve as a fixture's ICC data. The sample buffer must cover the
 * stated width, height and channels, and a file that cannot be opened for writing throws.
 */
#include "imaging_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

namespace kv::test {

// The process id keeps parallel test processes apart and the counter keeps directories within one
// process apart: imaging-4711-0, then imaging-4711-1. An empty KV_TEST_TMP counts as unset.
TempDir::TempDir() {
  const char* base = std::getenv("KV_TEST_TMP");
  fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
  static int counter = 0;
  path_ = root / ("imaging-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Process ids are reused, so an earlier run may have left a directory of the same name.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code the removal reports failure instead of throwing, which in a destructor
  // would end the process.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A file that cannot be opened gives empty bytes, not an exception.
Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on each platform, which
// its distributions would not promise.
Bytes noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(rng() >> 24);
  return b;
}

// Takes the top 16 bits of each draw, so for equal seeds noise() holds the high bytes of these
// values.
std::vector<std::uint16_t> noise16(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint16_t> b(n);
  for (auto& v : b) v = static_cast<std::uint16_t>(rng() >> 16);
  return b;
}

namespace {
// Takes over the profile handle and closes it. The first call, without a buffer, asks for the
// size; the second fills the buffer.
Bytes save(cmsHPROFILE h) {
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(h, nullptr, &n);
  Bytes b(n);
  cmsSaveProfileToMem(h, b.data(), &n);
  cmsCloseProfile(h);
  return b;
}

// Big-endian, as ICC profiles store numbers: 0x01020304 becomes 01 02 03 04. The four bytes from
// the position on must lie inside the buffer.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}
}  // namespace

Bytes srgb_profile() { return save(cmsCreate_sRGBProfile()); }

Bytes lab_profile() { return save(cmsCreateLab4Profile(nullptr)); }

// Keeps the header of a good sRGB profile, so it still claims to be RGB, but gives it a tag table
// one entry too long for Little CMS to open.
Bytes broken_rgb_profile() {
  Bytes good = srgb_profile();
  constexpr std::uint32_t kTags = 101;  // Little CMS reads at most 100
  // Header, tag count and 101 entries of 12 bytes: 128 + 4 + 1212 = 1344. Four bytes of tag data
  // follow, 1348 in all.
  const std::uint32_t table_end = 128 + 4 + kTags * 12;
  Bytes b(table_end + 4, 0);
  std::memcpy(b.data(), good.data(), 128);
  // The size field has to match the new length, so that the tag count remains the reason for
  // refusal.
  put32(b, 0, static_cast<std::uint32_t>(b.size()));
  std::memset(b.data() + 84, 0, 16);  // no profile ID
  put32(b, 128, kTags);
  for (std::uint32_t i = 0; i < kTags; ++i) {
    // An entry is signature, offset and size. The signatures differ by i, and the entries share
    // the four zero bytes at the end, which lie inside the profile.
    const std::size_t e = 132 + i * 12;
    put32(b, e, 0x6b763030 + i);  // private signatures
    put32(b, e + 4, table_end);
    put32(b, e + 8, 4);
  }
  return b;
}

namespace {
// libpng reports an error by jumping back to the setjmp, which then returns false. Kept apart from
// write_png so that the vectors live in the caller and the jump skips no destructor.
bool png_write_all(png_structp png, png_infop info, const PngFixture& s, png_bytepp rows, png_colorp palette) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, s.width, s.height, s.bit_depth, s.color_type,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (palette) png_set_PLTE(png, info, palette, static_cast<int>(s.palette_rgb.size() / 3));
  if (s.icc) png_set_iCCP(png, info, "icc", 0, s.icc->data(), static_cast<png_uint_32>(s.icc->size()));
  if (s.phys_dpi) {
    // PNG stores pixels per metre, rounded here to the nearest: 300 dpi / 0.0254 = 11811.02,
    // written as 11811.
    const auto ppm = static_cast<png_uint_32>(*s.phys_dpi / 0.0254 + 0.5);
    png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}
}  // namespace

void write_png(const fs::path& p, const PngFixture& s) {
  FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot open " + p.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  // Lets libpng warn about errors it regards as benign instead of giving up, so that unusual
  // fixtures can still be written.
  png_set_benign_errors(png, 1);
  // The stride comes from the buffer, so it fits any bit depth: 24 bytes over 2 rows give 12.
  // Height 0 would otherwise divide by zero.
  const std::size_t row = s.height ? s.samples.size() / s.height : 0;
  std::vector<png_bytep> rows(s.height);
  Bytes samples = s.samples;
  for (std::uint32_t y = 0; y < s.height; ++y) rows[y] = samples.data() + y * row;
  std::vector<png_color> palette(s.palette_rgb.size() / 3);
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = {s.palette_rgb[i * 3], s.palette_rgb[i * 3 + 1], s.palette_rgb[i * 3 + 2]};
  const bool ok = png_write_all(png, info, s, rows.data(), palette.empty() ? nullptr : palette.data());
  // Released before the result is looked at, so a failed write also closes its file.
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  if (!ok) throw std::runtime_error("png write failed");
}

void write_jpeg(const fs::path& p, const JpegFixture& s) {
  FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot open " + p.string());
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The standard handler ends the process on a fatal error, so the calls below return no status to
  // check.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = s.width;
  c.image_height = s.height;
  c.input_components = s.components;
  // Must be set before jpeg_set_defaults, which chooses the file's colour space from it. Counts
  // other than 1 and 3 are taken as CMYK.
  c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&c);  // CMYK input also writes the Adobe marker
  jpeg_set_quality(&c, 100, TRUE);
  if (s.progressive) jpeg_simple_progression(&c);
  // Overrides the default just set, which makes a CMYK file without the marker possible.
  if (s.components == 4) c.write_Adobe_marker = s.adobe_marker ? TRUE : FALSE;
  if (s.density_dpi) {
    // Unit 1 means dots per inch.
    c.density_unit = 1;
    c.X_density = c.Y_density = *s.density_dpi;
  }
  jpeg_start_compress(&c, TRUE);
  // Has to come after the start of compression and before the first scanline, where libjpeg
  // accepts extra markers.
  if (s.icc) jpeg_write_icc_profile(&c, s.icc->data(), static_cast<unsigned>(s.icc->size()));
  Bytes samples = s.samples;
  // The library advances next_scanline with each row written, which ends the loop.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = samples.data() + static_cast<std::size_t>(c.next_scanline) * s.width * s.components;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

void write_tiff(const fs::path& p, const TiffFixture& s) {
  // The second letter sets the byte order: b for big-endian, l for little-endian.
  TIFF* t = TIFFOpen(p.c_str(), s.big_endian ? "wb" : "wl");
  if (!t) throw std::runtime_error("cannot open " + p.string());
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.spp);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.separate_planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
  if (s.alpha) {
    // Marks one extra channel as alpha that is not premultiplied; the samples per pixel must
    // already count it.
    std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (s.res_unit) TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, *s.res_unit);
  if (s.x_res) TIFFSetField(t, TIFFTAG_XRESOLUTION, *s.x_res);
  if (s.y_res) TIFFSetField(t, TIFFTAG_YRESOLUTION, *s.y_res);
  if (s.icc) TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(s.icc->size()), s.icc->data());
  const std::size_t bps = s.bits / 8;
  const std::size_t planes = s.separate_planes ? s.spp : 1;
  // Bytes copied per pixel and plane. For 16-bit RGB that is 6 in a single plane, or 2 in each of
  // 3 separate planes.
  const std::size_t px = s.separate_planes ? bps : bps * s.spp;
  // Plane p of pixel (x, y) taken from the interleaved samples.
  const auto copy_px = [&](std::uint8_t* dst, std::uint32_t x, std::uint32_t y, std::size_t plane) {
    // The source is interleaved even for separate planes. In 16-bit RGB, 10 pixels wide, pixel (1,
    // 2) starts at (2 * 10 + 1) * 6 = 126, and its second channel at 128.
    const std::size_t at = (static_cast<std::size_t>(y) * s.width + x) * bps * s.spp;
    std::memcpy(dst, s.samples.data() + at + (s.separate_planes ? plane * bps : 0), px);
  };
  if (s.tiled) {
    // TIFF requires tile sides to be multiples of 16, so this is the smallest tile.
    const std::uint32_t tw = 16, th = 16;
    TIFFSetField(t, TIFFTAG_TILEWIDTH, tw);
    TIFFSetField(t, TIFFTAG_TILELENGTH, th);
    Bytes tile(tw * th * px);
    for (std::size_t pl = 0; pl < planes; ++pl)
      for (std::uint32_t y0 = 0; y0 < s.height; y0 += th)
        for (std::uint32_t x0 = 0; x0 < s.width; x0 += tw) {
          // Edge tiles are written in full size; clearing keeps the previous tile's pixels out of
          // the padding. At width 20 the second tile has 4 image columns and 12 of zeros.
          std::fill(tile.begin(), tile.end(), 0);
          for (std::uint32_t y = y0; y < std::min(s.height, y0 + th); ++y)
            for (std::uint32_t x = x0; x < std::min(s.width, x0 + tw); ++x)
              copy_px(tile.data() + ((y - y0) * tw + (x - x0)) * px, x, y, pl);
          TIFFWriteTile(t, tile.data(), x0, y0, 0, static_cast<std::uint16_t>(pl));
        }
  } else {
    // An image of 5 rows gets three strips, the last with one row.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
    Bytes row(s.width * px);
    for (std::size_t pl = 0; pl < planes; ++pl)
      for (std::uint32_t y = 0; y < s.height; ++y) {
        for (std::uint32_t x = 0; x < s.width; ++x) copy_px(row.data() + x * px, x, y, pl);
        TIFFWriteScanline(t, row.data(), y, static_cast<std::uint16_t>(pl));
      }
  }
  TIFFClose(t);
}

// Builds a single RGB pixel. Resolution values are numerator and denominator, stored unreduced and
// unchecked, and absent ones leave out their tag.
Bytes raw_tiff_rgb1(const RawRes& r) {
  // Little-endian classic TIFF: header, IFD, then the out-of-line values.
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  // TIFF wants tags in ascending order; the optional ones appended below have higher numbers and
  // keep it.
  std::vector<Entry> entries = {
      {256, 3, 1, 1},  // ImageWidth
      {257, 3, 1, 1},  // ImageLength
      {258, 3, 3, 0},  // BitsPerSample -> offset filled below
      {259, 3, 1, 1},  // Compression none
      {262, 3, 1, 2},  // RGB
      {273, 4, 1, 0},  // StripOffsets -> filled below
      {277, 3, 1, 3},  // SamplesPerPixel
      {278, 4, 1, 1},  // RowsPerStrip
      {279, 4, 1, 3},  // StripByteCounts
  };
  if (r.x) entries.push_back({282, 5, 1, 0});
  if (r.y) entries.push_back({283, 5, 1, 0});
  if (r.unit) entries.push_back({296, 3, 1, *r.unit});
  const std::uint32_t ifd = 8;
  // The directory is a 2-byte count, 12 bytes per entry and a 4-byte link left at zero, as no
  // directory follows. With 9 entries the extra data starts at 8 + 2 + 108 + 4 = 122.
  const std::uint32_t extra = ifd + 2 + static_cast<std::uint32_t>(entries.size()) * 12 + 4;
  // Both resolution slots are reserved even if unused, so the offsets do not depend on which are
  // given. Starting at 122, the pixel lies at 146 and the file has 149 bytes.
  const std::uint32_t bits_at = extra, xres_at = extra + 8, yres_at = extra + 16, pixels_at = extra + 24;
  Bytes b(pixels_at + 3, 0);
  const auto le16 = [&](std::size_t at, std::uint32_t v) {
    b[at] = v & 0xff;
    b[at + 1] = (v >> 8) & 0xff;
  };
  const auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xff;
  };
  b[0] = 'I';
  b[1] = 'I';
  le16(2, 42);
  le32(4, ifd);
  le16(ifd, static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry e = entries[i];
    if (e.tag == 258) e.value = bits_at;
    if (e.tag == 273) e.value = pixels_at;
    if (e.tag == 282) e.value = xres_at;
    if (e.tag == 283) e.value = yres_at;
    const std::size_t at = ifd + 2 + i * 12;
    le16(at, e.tag);
    le16(at + 2, e.type);
    le32(at + 4, e.count);
    // A single 16-bit value fits in the first half of the value field. The three bit depths need 6
    // bytes, too many for it, so their field holds an offset.
    if (e.type == 3 && e.count == 1)
      le16(at + 8, e.value);
    else
      le32(at + 8, e.value);
  }
  le16(bits_at, 8);
  le16(bits_at + 2, 8);
  le16(bits_at + 4, 8);
  if (r.x) {
    le32(xres_at, r.x->first);
    le32(xres_at + 4, r.x->second);
  }
  if (r.y) {
    le32(yres_at, r.y->first);
    le32(yres_at + 4, r.y->second);
  }
  b[pixels_at] = 10;
  b[pixels_at + 1] = 20;
  b[pixels_at + 2] = 30;
  return b;
}

}  // namespace kv::test
