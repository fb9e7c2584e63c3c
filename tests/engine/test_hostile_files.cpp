// Hostile and damaged image files, as downloads or broken copies bring them: headers that
// announce far more than the file holds, files that end early or carry corrupt data, and paths
// that are no regular file. Each fails with its own error, without claiming the header's memory,
// and leaves the engine object as it was. This program runs alone, so that its peak memory is
// its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <oneapi/tbb/global_control.h>
#include <tiffio.h>
#include <zlib.h>

#include "engine/vintrel.h"
#include "imaging_fixtures.h"
#include "loaders/image_loader.h"
#include "log_capture.h"

namespace kv::test {

using namespace vintrel;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

std::uint64_t peak_rss() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<std::uint64_t>(u.ru_maxrss) * 1024;
}

std::uint64_t address_space_in_use() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  return 0;
}

std::uint64_t machine_memory() {
  return static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE));
}

// While it lives, the process may map only `headroom` bytes more than it has mapped now: a load
// that allocates what a header announces fails instead of making the machine swap. The engine's
// pool is held to two threads meanwhile: each new worker maps its stack and its own malloc arena,
// so on a machine with many cores the limit would be spent on starting threads (which ends the
// process) before the allocation under test is reached.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(std::uint64_t headroom) {
    getrlimit(RLIMIT_AS, &old_);
    rlimit r = old_;
    r.rlim_cur = address_space_in_use() + headroom;
    set_ = setrlimit(RLIMIT_AS, &r) == 0;
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &old_); }
  bool set() const { return set_; }

 private:
  tbb::global_control threads_{tbb::global_control::max_allowed_parallelism, 2};
  rlimit old_{};
  bool set_ = false;
};

void put_be32(Bytes& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * k)));
}

void put_chunk(Bytes& png, const char* type, const Bytes& data) {
  put_be32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put_be32(png, static_cast<std::uint32_t>(::crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// An RGB PNG whose header announces w x h pixels, followed by `idat` as its image data.
Bytes png_claiming(std::uint32_t w, std::uint32_t h, const Bytes& idat) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", idat);
  put_chunk(png, "IEND", {});
  return png;
}

Bytes deflated(const Bytes& plain) {
  uLongf n = compressBound(static_cast<uLong>(plain.size()));
  Bytes out(n);
  compress2(out.data(), &n, plain.data(), static_cast<uLong>(plain.size()), 9);
  out.resize(n);
  return out;
}

// A CMYK TIFF whose header announces w x h pixels in one strip that holds `strip` bytes.
void tiff_claiming(const fs::path& p, std::uint32_t w, std::uint32_t h, std::uint16_t bits, std::uint16_t compression,
                   const Bytes& strip) {
  TIFF* t = TIFFOpen(p.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
  TIFFWriteRawStrip(t, 0, const_cast<std::uint8_t*>(strip.data()), static_cast<tmsize_t>(strip.size()));
  TIFFClose(t);
}

// The position of the first marker `code` (0xFF code) after the signature.
std::size_t find_marker(const Bytes& jpeg, std::uint8_t code) {
  for (std::size_t k = 2; k + 1 < jpeg.size(); ++k)
    if (jpeg[k] == 0xFF && jpeg[k + 1] == code) return k;
  return jpeg.size();
}

// A small real JPEG whose frame header now announces w x h, padded with a comment to `size`.
Bytes jpeg_claiming(const TempDir& dir, std::uint32_t w, std::uint32_t h, std::size_t size) {
  JpegFixture j;
  j.width = 16;
  j.height = 16;
  j.samples = noise(16 * 16 * 3, 5);
  write_jpeg(dir / "seed.jpg", j);
  Bytes b = read_file(dir / "seed.jpg");
  const std::size_t sof = find_marker(b, 0xC0);  // length, precision, height, width
  b[sof + 5] = static_cast<std::uint8_t>(h >> 8);
  b[sof + 6] = static_cast<std::uint8_t>(h);
  b[sof + 7] = static_cast<std::uint8_t>(w >> 8);
  b[sof + 8] = static_cast<std::uint8_t>(w);
  if (b.size() + 4 < size) {
    const std::size_t pad = size - b.size() - 4;
    Bytes com = {0xFF, 0xFE, static_cast<std::uint8_t>((pad + 2) >> 8), static_cast<std::uint8_t>(pad + 2)};
    com.resize(4 + pad, ' ');
    b.insert(b.begin() + 2, com.begin(), com.end());
  }
  return b;
}

// A small valid image to have loaded before the hostile ones: 7 x 3 CMYK.
fs::path cmyk_tiff_fixture(const TempDir& dir) {
  TiffFixture s;
  s.width = 7;
  s.height = 3;
  s.x_res = s.y_res = 72;
  s.samples = noise(7 * 3 * 4, 4);
  write_tiff(dir / "before.tif", s);
  return dir / "before.tif";
}

// An RGB TIFF whose ICC profile tag claims `bytes` bytes, lying after the rest of the file: holes,
// which take no room on the disk but their size in memory once read.
fs::path rgb_tiff_claiming_a_profile_of(const TempDir& dir, std::uint32_t bytes) {
  TiffFixture s;
  s.width = 6;
  s.height = 4;
  s.photometric = PHOTOMETRIC_RGB;
  s.spp = 3;
  s.x_res = s.y_res = 72;
  s.icc = Bytes(200, 7);
  s.samples = noise(6 * 4 * 3, 8);
  const fs::path p = dir / "claims-a-profile.tif";
  write_tiff(p, s);
  Bytes b = read_file(p);
  const auto le32 = [&](std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
  };
  const auto put_le32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  EXPECT_EQ(b[0], 'I');
  const std::size_t ifd = le32(4);
  const std::size_t entries = std::size_t{b[ifd]} | std::size_t{b[ifd + 1]} << 8;
  const std::uint32_t data_at = static_cast<std::uint32_t>((b.size() + 4095) / 4096 * 4096);
  bool found = false;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    if ((std::uint32_t{b[e]} | std::uint32_t{b[e + 1]} << 8) != TIFFTAG_ICCPROFILE) continue;
    put_le32(e + 4, bytes);
    put_le32(e + 8, data_at);
    found = true;
  }
  EXPECT_TRUE(found);
  write_file(p, b);
  fs::resize_file(p, std::uint64_t{data_at} + bytes);
  return p;
}

// An RGB PNG with a profile chunk whose profile declares `bytes` bytes; the chunk holds the
// profile's header and a little more (the codec takes no shorter chunk).
fs::path rgb_png_declaring_a_profile_of(const TempDir& dir, std::uint32_t bytes) {
  PngFixture s;
  s.width = 6;
  s.height = 4;
  s.samples = noise(6 * 4 * 3, 9);
  write_png(dir / "plain.png", s);
  const Bytes plain = read_file(dir / "plain.png");
  Bytes header;
  put_be32(header, bytes);
  header.resize(132, 0);
  const Bytes more = noise(200, 10);
  header.insert(header.end(), more.begin(), more.end());
  Bytes chunk = {'i', 'c', 'c', 0, 0};
  const Bytes packed = deflated(header);
  chunk.insert(chunk.end(), packed.begin(), packed.end());
  // After the signature and the 25 bytes of the header chunk.
  Bytes png(plain.begin(), plain.begin() + 33);
  put_chunk(png, "iCCP", chunk);
  png.insert(png.end(), plain.begin() + 33, plain.end());
  const fs::path p = dir / "declares-a-profile.png";
  write_file(p, png);
  return p;
}

Vintrel engine_in(const TempDir& dir) {
  auto v = Vintrel::create_in(dir / "cache");
  EXPECT_TRUE(v.ok());
  return std::move(v).value();
}

std::string load_message(Vintrel& v, const fs::path& p) {
  auto r = v.load(p);
  return r ? std::string("loaded") : r.error().message();
}

class HostileFiles : public ::testing::Test {
 protected:
  void TearDown() override { set_image_memory_limit(std::nullopt); }
  TempDir dir;
};

}  // namespace

TEST_F(HostileFiles, HeadersThatAnnounceMoreThanTheFileHoldsFailAtOnceInLittleMemory) {
  // The message starts with `prefix` and ends with `suffix`: libtiff estimates the byte count
  // of an uncompressed strip from what the file holds after its offset.
  struct Row {
    std::string name;
    fs::path path;
    std::string prefix, suffix;
    bool machine_limit = false;  // the default size cap (physical memory) instead of a generous one
  };
  std::vector<Row> rows;
  const std::string tiff_short = "Decoding error: Tiff(\"Not enough image data: strips of ";

  const Bytes png = png_claiming(20000, 20000, deflated(Bytes(4, 0)));
  write_file(dir / "huge.png", png);
  rows.push_back({"PNG 20000 x 20000", dir / "huge.png",
                  "Decoding error: Png(\"Not enough image data: a file of " + std::to_string(png.size()) +
                      " bytes cannot hold 20000 x 20000 pixels\")",
                  ""});

  tiff_claiming(dir / "huge16.tif", 14000, 14000, 16, COMPRESSION_NONE, noise(64, 1));
  rows.push_back(
      {"TIFF 14000 x 14000 16-bit CMYK", dir / "huge16.tif", tiff_short, " bytes cannot hold 14000 x 14000 pixels\")"});
  const Bytes strip = deflated(Bytes(64, 0));
  tiff_claiming(dir / "huge16z.tif", 14000, 14000, 16, COMPRESSION_ADOBE_DEFLATE, strip);
  rows.push_back({"TIFF 14000 x 14000 16-bit CMYK, deflate", dir / "huge16z.tif",
                  tiff_short + std::to_string(strip.size()) + " bytes cannot hold 14000 x 14000 pixels\")", ""});

  const Bytes jpg = jpeg_claiming(dir, 20000, 20000, 3000);
  write_file(dir / "huge.jpg", jpg);
  rows.push_back({"JPEG 20000 x 20000", dir / "huge.jpg",
                  "Jpeg error: Premature end of JPEG file: a file of " + std::to_string(jpg.size()) +
                      " bytes cannot hold 20000 x 20000 pixels",
                  ""});

  // Exactly the default cap: 8 bytes a pixel times RAM / 8 pixels.
  const std::uint32_t ram_w = 65536;
  const auto ram_h = static_cast<std::uint32_t>(std::min<std::uint64_t>(machine_memory() / 8 / ram_w, 0xFFFFFFFFu));
  tiff_claiming(dir / "ram.tif", ram_w, ram_h, 16, COMPRESSION_NONE, noise(64, 2));
  rows.push_back({"TIFF 16-bit CMYK of RAM / 8 pixels", dir / "ram.tif", tiff_short,
                  " bytes cannot hold " + std::to_string(ram_w) + " x " + std::to_string(ram_h) + " pixels\")", true});

  for (const Row& row : rows) EXPECT_LE(fs::file_size(row.path), 3000u) << row.name;

  Vintrel v = engine_in(dir);
  ASSERT_EQ(load_message(v, cmyk_tiff_fixture(dir)), "loaded");
  const std::uint64_t before = peak_rss();
  {
    AddressSpaceLimit limit(1024 * kMiB);
    ASSERT_TRUE(limit.set());
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      if (row.machine_limit)
        set_image_memory_limit(std::nullopt);
      else
        set_image_memory_limit(std::uint64_t{1} << 40);
      const auto started = std::chrono::steady_clock::now();
      const std::string got = load_message(v, row.path);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      RecordProperty(row.name, std::to_string(ms) + " ms");
      std::printf("%-45s %8.3f ms  %s\n", row.name.c_str(), ms, got.c_str());
      if (row.suffix.empty()) {
        EXPECT_EQ(got, row.prefix);
      } else {
        EXPECT_EQ(got.rfind(row.prefix, 0), 0u) << got;
        EXPECT_TRUE(got.size() > row.suffix.size() && got.ends_with(row.suffix)) << got;
      }
      // The engine keeps the image it had.
      EXPECT_TRUE(v.has_image());
      EXPECT_EQ(v.image()->width, 7u);
    }
  }
  EXPECT_LT(peak_rss() - before, 64 * kMiB);
}

TEST_F(HostileFiles, AnAllocationThatFailsIsImageTooLargeAndNeverEscapes) {
  // Image data enough for the header's size as far as deflate goes, so the loader allocates;
  // under the limit the allocation fails.
  write_file(dir / "big.png", png_claiming(20000, 20000, noise(1'300'000, 3)));
  Vintrel v = engine_in(dir);
  ASSERT_EQ(load_message(v, cmyk_tiff_fixture(dir)), "loaded");
  set_image_memory_limit(std::uint64_t{1} << 40);
  const std::uint64_t before = peak_rss();
  {
    AddressSpaceLimit limit(256 * kMiB);
    ASSERT_TRUE(limit.set());
    EXPECT_EQ(load_message(v, dir / "big.png"), "Image too large");
  }
  EXPECT_LT(peak_rss() - before, 64 * kMiB);
  EXPECT_EQ(v.image()->width, 7u);
  // With room to allocate, the same file fails where its data does, touching little memory
  // (ASan itself writes the shadow of the whole allocation, an eighth of its size).
  EXPECT_EQ(load_message(v, dir / "big.png").rfind("Decoding error: Png(", 0), 0u);
  EXPECT_LT(peak_rss() - before, 64 * kMiB + (kAddressSanitizer ? 20000ull * 20000 * 3 / 8 : 0));
}

TEST_F(HostileFiles, AnAllocationThatFailsInTheBlockWorkIsTheRunsIoError) {
  Vintrel v = engine_in(dir);
  ASSERT_EQ(load_message(v, cmyk_tiff_fixture(dir)), "loaded");
  ASSERT_TRUE(v.generate_thumbnail(100, true).ok());
  // One column 5.6 million pixels tall: its planes need 272 MB each.
  ProcessImageParams p;
  p.output_path = (dir / "tall.korvane").string();
  p.parameters.general.dpi = 72;
  p.parameters.general.vdpi = 72;
  p.parameters.general.custom_size = {10, 2000000};
  kv::Result<std::string, EngineError> r = std::string();
  {
    AddressSpaceLimit limit(256 * kMiB);
    ASSERT_TRUE(limit.set());
    r = v.process_image(p, {});
  }
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().diagnostic(), "RuntimeError(IoError(\"Cannot allocate memory (os error 12)\"))");
  EXPECT_TRUE(v.has_image());
  EXPECT_FALSE(fs::exists(dir / "tall.korvane"));
}

// Profiles far larger than any real one: as the input or output profile of a run, and embedded
// in a TIFF. Each is refused by its size at once, before anything of it is read.
TEST_F(HostileFiles, AProfileLargerThanAnyRealOneIsRefusedAtOnceUnread) {
  const auto too_large = [](std::uint64_t bytes) {
    return "Too large for an ICC profile: " + std::to_string(bytes) + " bytes (at most 67108864)";
  };
  const fs::path huge = dir / "huge.icc";
  write_file(huge, {});
  fs::resize_file(huge, 100 * kMiB);
  const fs::path embedded = rgb_tiff_claiming_a_profile_of(dir, 1u << 30);

  Vintrel v = engine_in(dir);
  const std::uint64_t before = peak_rss();
  const struct {
    const char* name;
    bool input;
    const char* role;
  } runs[] = {{"input profile", true, "Source"}, {"output profile", false, "Device"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    ASSERT_EQ(load_message(v, cmyk_tiff_fixture(dir)), "loaded");
    ASSERT_TRUE(v.generate_thumbnail(100, true).ok());
    ProcessImageParams p;
    p.output_path = (dir / "out.korvane").string();
    p.parameters.general.dpi = p.parameters.general.vdpi = 72;
    p.parameters.general.icc_transformation = true;
    (run.input ? p.parameters.general.cmyk_input_profile : p.parameters.general.output_profile) = huge.string();
    const auto started = std::chrono::steady_clock::now();
    const auto r = v.process_image(p, {});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().diagnostic(),
              "IccError(ProfileLoadFailed(\"" + too_large(100 * kMiB) + "\", " + run.role + "))");
    EXPECT_FALSE(fs::exists(dir / "out.korvane"));
  }

  // An embedded profile that the loader cannot give is left out with a warning, as any such
  // profile is: the image loads without it, at once. PNG's codec refuses a profile longer than
  // its chunk limit by the length the profile declares, before inflating it.
  const struct {
    const char* name;
    fs::path path;
    std::string warning;
  } images[] = {
      {"TIFF", embedded, "Failed to load ICC profile: Decoding(Tiff(\"" + too_large(1u << 30) + "\"))"},
      {"PNG", rgb_png_declaring_a_profile_of(dir, 100 << 20),
       "Failed to load ICC profile: Decoding(Png(\"iCCP: profile 'icc': 6400000h: exceeds application limits\"))"},
  };
  for (const auto& image : images) {
    SCOPED_TRACE(image.name);
    ASSERT_EQ(load_message(v, cmyk_tiff_fixture(dir)), "loaded");
    WarningLog log;
    const auto started = std::chrono::steady_clock::now();
    {
      AddressSpaceLimit limit(256 * kMiB);
      ASSERT_TRUE(limit.set());
      EXPECT_EQ(load_message(v, image.path), "loaded");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_NE(log.text().find(image.warning), std::string::npos) << log.text();
    EXPECT_FALSE(v.input_icc_path());
    EXPECT_EQ(v.image()->width, 6u);
  }
  EXPECT_LT(peak_rss() - before, 32 * kMiB);
}

TEST_F(HostileFiles, DamagedJpegsFailWithTheirProblemAndOtherWarningsAreLogged) {
  const auto jpeg_file = [&](bool progressive, int components) {
    JpegFixture j;
    j.width = 96;
    j.height = 64;
    j.components = components;
    j.progressive = progressive;
    j.samples = noise(std::size_t(96) * 64 * components, 9 + components);
    write_jpeg(dir / "whole.jpg", j);
    return read_file(dir / "whole.jpg");
  };
  const Bytes sequential = jpeg_file(false, 3);
  const Bytes progressive = jpeg_file(true, 3);
  const Bytes cmyk = jpeg_file(false, 4);

  // Twenty bytes of ones in the middle of the scan: no Huffman code is that long.
  Bytes corrupt = sequential;
  const std::size_t scan = find_marker(corrupt, 0xDA);
  const std::size_t middle = scan + (corrupt.size() - scan) / 2;
  for (std::size_t k = 0; k < 40; k += 2) {
    corrupt[middle + k] = 0xFF;
    corrupt[middle + k + 1] = 0x00;
  }
  // Bytes before the end marker, after complete image data.
  Bytes trailing = progressive;
  trailing.insert(trailing.end() - 2, 200, 0x5A);
  // An Adobe marker with a colour transform the codec does not know.
  Bytes adobe = cmyk;
  adobe[find_marker(adobe, 0xEE) + 15] = 7;

  struct Row {
    std::string name;
    Bytes file;
    std::string expected;  // message prefix, or "loaded"
    std::string warning;   // logged text, if any
  };
  const Row rows[] = {
      {"half a sequential file", Bytes(sequential.begin(), sequential.begin() + sequential.size() / 2),
       "Jpeg error: Premature end of JPEG file", ""},
      {"half a progressive file", Bytes(progressive.begin(), progressive.begin() + progressive.size() / 2),
       "Jpeg error: Premature end of JPEG file", ""},
      {"corrupt scan data", corrupt, "Jpeg error: Corrupt JPEG data: ", ""},
      {"whole sequential file", sequential, "loaded", ""},
      {"whole progressive file", progressive, "loaded", ""},
      {"bytes before the end marker", trailing, "loaded", "extraneous bytes before marker 0xd9"},
      {"unknown Adobe transform", adobe, "loaded", "JPEG warning: Unknown Adobe color transform code 7"},
  };
  Vintrel v = engine_in(dir);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WarningLog log;
    write_file(dir / "test.jpg", row.file);
    const std::string got = load_message(v, dir / "test.jpg");
    EXPECT_EQ(got.rfind(row.expected, 0), 0u) << got;
    if (!row.warning.empty()) {
      EXPECT_NE(log.text().find(row.warning), std::string::npos) << log.text();
    }
    if (row.expected == "loaded") {
      EXPECT_EQ(v.image()->width, 96u);
    }
  }
}

TEST_F(HostileFiles, WhatIsNoRegularFileGetsItsIoErrorAtOnceUnderEveryExtension) {
  Vintrel v = engine_in(dir);
  ASSERT_EQ(load_message(v, cmyk_tiff_fixture(dir)), "loaded");
  std::atomic<bool> done{false};
  std::vector<fs::path> fifos;
  for (const char* ext : {"png", "jpg", "tif"}) {
    const fs::path fifo = dir / (std::string("pipe.") + ext);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fifos.push_back(fifo);
  }
  // Should a load wait on a pipe again, this writer lets it go on (to fail the expectations below)
  // instead of leaving the test hanging.
  std::thread unblock([&] {
    while (!done.load()) {
      for (const auto& f : fifos) {
        const int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  for (const char* ext : {"png", "jpg", "tif", "PNG", "jpeg", "tiff"}) {
    SCOPED_TRACE(ext);
    const fs::path folder = dir / (std::string("folder.") + ext);
    fs::create_directory(folder);
    const fs::path zero = dir / (std::string("zero.") + ext);
    fs::create_symlink("/dev/zero", zero);
    EXPECT_EQ(load_message(v, folder), "IO error: Is a directory (os error 21)");
    EXPECT_EQ(load_message(v, zero), "IO error: Not a regular file: a character device");
  }
  for (const auto& fifo : fifos) EXPECT_EQ(load_message(v, fifo), "IO error: Not a regular file: a named pipe");
  done = true;
  unblock.join();
  EXPECT_EQ(v.image()->width, 7u);
  // The next load of a real file works as ever.
  write_tiff(dir / "next.tif", [] {
    TiffFixture s;
    s.width = 9;
    s.height = 4;
    s.x_res = s.y_res = 72;
    s.samples = noise(9 * 4 * 4, 8);
    return s;
  }());
  EXPECT_EQ(load_message(v, dir / "next.tif"), "loaded");
  EXPECT_EQ(v.image()->width, 9u);
}

TEST_F(HostileFiles, UncompressedAndDeflateTiffsWithAllTheirDataStillLoad) {
  Vintrel v = engine_in(dir);
  for (std::uint16_t compression : {std::uint16_t(1), std::uint16_t(8)})
    for (std::uint16_t bits : {std::uint16_t(8), std::uint16_t(16)}) {
      TiffFixture s;
      s.width = 300;
      s.height = 7;
      s.bits = bits;
      s.compression = compression;
      s.x_res = s.y_res = 72;
      s.samples = noise(std::size_t(300) * 7 * 4 * bits / 8, bits + compression);
      const fs::path p = dir / ("whole-" + std::to_string(compression) + "-" + std::to_string(bits) + ".tif");
      write_tiff(p, s);
      EXPECT_EQ(load_message(v, p), "loaded") << p;
      // A strip of half the samples, in a file too small for the rest, is too little data.
      if (compression == 1) {
        tiff_claiming(dir / "short.tif", 300, 7, bits, 1, Bytes(std::size_t(300) * 7 * 4 * bits / 8 / 2, 0));
        EXPECT_EQ(load_message(v, dir / "short.tif").rfind("Decoding error: Tiff(\"Not enough image data: ", 0), 0u);
      }
    }
}

}  // namespace kv::test
