// The entries a processing run writes: their content stays what it has been (digests kept here),
// each is the preset-2 .xz stream of that content and passes the real xz tool, and the order in
// the file is the columns, then "metadata.json", then the previews.
#include <gtest/gtest.h>

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include <korvane_container/decompress.h>
#include "engine/vintrel.h"
#include "imaging_fixtures.h"
#include "log_capture.h"

namespace kv::test {

using namespace vintrel;

namespace {

// FNV-1a, 64 bits: enough to notice any change of an entry's bytes.
std::uint64_t digest(const Bytes& b) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}

// The stream the writer makes of the content: easy encoder, preset 2, CRC64, sizes not known
// in advance (a one-call buffer encoder would record them and give other bytes).
Bytes xz_preset2(const Bytes& content) {
  lzma_stream s = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_easy_encoder(&s, 2, LZMA_CHECK_CRC64), LZMA_OK);
  Bytes out(lzma_stream_buffer_bound(content.size()));
  s.next_in = content.data();
  s.avail_in = content.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  lzma_ret r = LZMA_OK;
  while (r == LZMA_OK) r = lzma_code(&s, LZMA_FINISH);
  EXPECT_EQ(r, LZMA_STREAM_END);
  out.resize(out.size() - s.avail_out);
  lzma_end(&s);
  return out;
}

Bytes slice(const Bytes& file, const kv::DirectoryEntry& e) {
  if (e.offset > file.size() || e.size > file.size() - e.offset) return {};
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(e.offset),
               file.begin() + static_cast<std::ptrdiff_t>(e.offset + e.size));
}

Bytes content(const fs::path& file, const std::string& key) {
  auto d = kv::Decompressor::create(file.string());
  if (!d) return {};
  auto e = d.value().decompress_key(key);
  if (!e) return {};
  auto bytes = kv::read_all(e.value(), std::size_t(1) << 30);
  return bytes ? std::move(bytes).value() : Bytes{};
}

// A CMYK TIFF with alpha, so the run writes fifth planes and the white preview: 100 x 90 pixels
// at 72 dpi printed at 600 x 600 dpi, 3 x 3 blocks.
fs::path small_job_input(const TempDir& dir) {
  TiffFixture s;
  s.width = 100;
  s.height = 90;
  s.spp = 5;
  s.alpha = true;
  s.x_res = 72;
  s.y_res = 72;
  s.res_unit = 2;
  s.samples = noise(std::size_t(s.width) * s.height * 5, 1234);
  // Some fully transparent and fully opaque pixels besides the noise.
  for (std::size_t i = 0; i < std::size_t(s.width) * s.height; i += 7) s.samples[i * 5 + 4] = i % 2 ? 0 : 255;
  const fs::path p = dir / "job.tif";
  write_tiff(p, s);
  return p;
}

// The content of every column and preview entry of the small job, as the engine writes it.
const std::map<std::string, std::uint64_t> kEntryDigests = {
    {"c_0", 0xe5bd48813a048ee6ull},         {"c_1", 0x501500813423df8cull},
    {"c_2", 0x2f88bdc11958df57ull},         {"f_0", 0x4e4d0661d189f56bull},
    {"f_1", 0x67584f58ebb93490ull},         {"f_2", 0x0fed94574d16a5d1ull},
    {"k_0", 0xad8180fb3b594e87ull},         {"k_1", 0x5c284e37c140503full},
    {"k_2", 0x6042450d3f3e5913ull},         {"m_0", 0x11b42e9c64bdf08dull},
    {"m_1", 0x829f2d1f346b2388ull},         {"m_2", 0xad74fea3220a8b06ull},
    {"preview.png", 0xf51903bde81ee298ull}, {"preview_white.png", 0x1a65c17d642e50e5ull},
    {"y_0", 0x278b0dd4f432ed65ull},         {"y_1", 0x6450bfb4740922eaull},
    {"y_2", 0x00054d835b4f0e3aull},
};

ProcessImageParams small_job_request(const TempDir& dir) {
  ProcessImageParams p;
  p.output_path = (dir / "job.korvane").string();
  p.parameters.general.dpi = 600;
  p.parameters.general.vdpi = 600;
  p.parameters.intensities = {100, 100, 100, 100, 100};
  return p;
}

Vintrel loaded_engine(const TempDir& dir) {
  auto created = Vintrel::create_in(dir / "cache");
  EXPECT_TRUE(created.ok());
  Vintrel v = std::move(created).value();
  EXPECT_TRUE(v.load(small_job_input(dir)).ok());
  EXPECT_TRUE(v.generate_thumbnail(2000, true).ok());
  return v;
}

}  // namespace

TEST(PrintFileEntries, ColumnAndPreviewEntriesOfASmallJobKeepTheirBytes) {
  TempDir dir;
  Vintrel v = loaded_engine(dir);
  const ProcessImageParams p = small_job_request(dir);
  auto done = v.process_image(p, {});
  ASSERT_TRUE(done.ok()) << done.error().diagnostic();

  const Bytes file = read_file(p.output_path);
  auto d = kv::Decompressor::create(p.output_path);
  ASSERT_TRUE(d.ok());
  const auto& table = d.value().directory().table();
  ASSERT_EQ(table.size(), 3u * 5u + 3u);

  std::map<std::string, std::uint64_t> digests;
  for (const auto& [key, e] : table) {
    const Bytes stored = slice(file, e);
    const Bytes plain = content(p.output_path, key);
    ASSERT_FALSE(stored.empty()) << key;
    // Exactly the writer's compression of the content: one preset-2 stream with a CRC64 check.
    EXPECT_TRUE(stored == xz_preset2(plain)) << key;
    if (key != "metadata.json") digests[key] = digest(plain);

    const fs::path one = dir / ("entry-" + key + ".xz");
    write_file(one, stored);
    const std::string command = "xz -t -- '" + one.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  EXPECT_EQ(digests, kEntryDigests);

  // Columns first, then the metadata, the colour preview and the white preview.
  std::uint64_t last_column_end = 0;
  for (const auto& [key, e] : table)
    if (key.size() > 2 && key[1] == '_') last_column_end = std::max(last_column_end, e.offset + e.size);
  const auto at = [&](const char* key) { return table.at(key).offset; };
  EXPECT_EQ(at("metadata.json"), last_column_end);
  EXPECT_EQ(at("preview.png"), at("metadata.json") + table.at("metadata.json").size);
  EXPECT_EQ(at("preview_white.png"), at("preview.png") + table.at("preview.png").size);
}

TEST(PrintFileEntries, AMissingPreviewFailsTheRunAndAMissingWhitePreviewIsAWarning) {
  WarningLog log;
  {
    TempDir dir;
    Vintrel v = loaded_engine(dir);
    fs::remove(v.temp_dir() / "preview_white.png");
    const ProcessImageParams p = small_job_request(dir);
    auto done = v.process_image(p, {});
    ASSERT_TRUE(done.ok()) << done.error().diagnostic();
    auto d = kv::Decompressor::create(p.output_path);
    ASSERT_TRUE(d.ok());
    EXPECT_TRUE(d.value().directory().find("preview.png"));
    EXPECT_FALSE(d.value().directory().find("preview_white.png"));
    EXPECT_NE(log.text().find("Failed to package white preview: Err(IoError("), std::string::npos) << log.text();
  }
  {
    TempDir dir;
    Vintrel v = loaded_engine(dir);
    fs::remove(v.temp_dir() / "preview.png");
    const ProcessImageParams p = small_job_request(dir);
    std::vector<std::int32_t> seen;
    auto done = v.process_image(p, [&](std::int32_t x) { seen.push_back(x); });
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().diagnostic().rfind("RuntimeError(ContainerError(\"IoError(", 0), 0u)
        << done.error().diagnostic();
    EXPECT_FALSE(fs::exists(p.output_path));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 99);  // the blocks were done; the file was not finished
    EXPECT_TRUE(v.has_image());
  }
}

}  // namespace kv::test
