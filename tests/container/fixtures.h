/*
 * Lets container tests put files on disk and lay out print files byte by byte. Sample metadata
 * passes through to_json and xz to become the stored bytes of an entry, and craft_container joins
 * such entries into a file. It stores the bytes as given, neither compressing nor checking them,
 * so a test can also place damaged data.
 */
#pragma once
// Temporary folders and crafted print files for the container tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <korvane_container/compress.h>
#include <korvane_container/directory.h>
#include <korvane_container/metadata.h>

namespace kv::test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A fresh folder under the build's test folder (or the system's), removed afterwards.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("KV_TEST_TMP");
    // An unset or empty variable falls back to the system's temporary folder.
    std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::string templ = (root / "kvc-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable string that ends in
    // them.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty, just like one of length 0.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline void put_u64(Bytes& out, uint64_t v) {
  // Low byte first: 0x0102 is stored as 02 01 followed by six zero bytes.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Fixed values with no clock or random source, so each call gives equal metadata.
inline kv::Metadata sample_metadata() {
  kv::Metadata m;
  m.uuid = "00000000-0000-4000-8000-000000000000";
  m.timestamp = 1718000000;
  m.version = "0.2.4";
  m.filename = "photo.korvane";
  m.width = 900;
  m.height = 600;
  m.x_dpi = 600;
  m.y_dpi = 720;
  m.engine_metadata = {"0000000000000000000000000000000000000000", "0.2.4"};
  m.color_settings_metadata.icc_profile_used = true;
  m.color_settings_metadata.icc_output_profile = "K5_600x720_Bi_V1.icc";
  m.color_settings_metadata.color_multiples = {100, 100, 100, 100, 100};
  m.ink_droplets_total = {20, 15, 30, 40, 0};
  return m;
}

inline Bytes xz(const Bytes& data) {
  kv::MemorySource src(data);
  auto r = kv::compress_entry(src);
  // EXPECT marks the test as failed but does not stop it, so the next line must still handle a
  // failed result.
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r : Bytes{};
}

// A print file laid out by hand: signature, the given entries in order, trailer.
struct Entry {
  std::string key;
  Bytes stored;  // the bytes as stored (normally an .xz stream)
};

inline Bytes craft_container(const std::vector<Entry>& entries, kv::Directory* dir_out = nullptr) {
  Bytes file = bytes_of(kv::kContainerSignature);
  kv::Directory dir;
  for (const auto& e : entries) {
    // Taken before the append, the file size is the entry's offset from the start, signature
    // included. After a signature of s bytes, entries of 10 and 5 bytes get offsets s and s + 10.
    dir.insert(e.key, {file.size(), e.stored.size()});
    append(file, e.stored);
  }
  append(file, bytes_of(kv::kTrailerMarker));
  append(file, *dir.serialize());
  if (dir_out) *dir_out = dir;
  return file;
}

inline Bytes metadata_entry() { return xz(bytes_of(*sample_metadata().to_json())); }

}  // namespace kv::test
