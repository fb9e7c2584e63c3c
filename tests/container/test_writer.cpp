#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <korvane_container/compress.h>
#include <korvane_container/decompress.h>
#include "fixtures.h"

namespace kv::test {

using Kind = kv::ContainerError::Kind;

namespace {

ConcurrentCompressor make_writer(const std::string& path) {
  auto f = kv::File::create(path);
  EXPECT_TRUE(f.ok());
  auto w = ConcurrentCompressor::create(std::move(*f));
  EXPECT_TRUE(w.ok());
  return std::move(*w);
}

Bytes decode_entry(const std::string& path, const kv::Directory& dir, const std::string& key) {
  auto e = dir.find(key);
  EXPECT_TRUE(e.has_value()) << key;
  if (!e) return {};
  auto d = kv::EntryDecompressor::from_path(path, e->offset, e->size);
  EXPECT_TRUE(d.ok());
  auto all = kv::read_all(*d, 1u << 30);
  EXPECT_TRUE(all.ok()) << key << ": " << (all.ok() ? "" : all.error().diagnostic());
  return all.ok() ? *all : Bytes{};
}

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = ::pclose(p);
  if (rc != 0) out += "\nexit status " + std::to_string(rc);
  return out;
}

class FailingSource final : public kv::ByteSource {
 public:
  kv::IoResult<size_t> read(uint8_t*, size_t) override {
    return kv::err(kv::IoError::custom(kv::IoErrorKind::Other, "source broke"));
  }
};

// FNV-1a, 64 bits: enough to notice any change of a stream's bytes.
uint64_t digest(std::span<const uint8_t> b) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}

struct SampleEntry {
  std::string name;
  Bytes data;
  size_t stored_size;  // of its .xz stream as the writer has always made it
  uint64_t stored_digest;
};

// Entries of the kinds a print file holds, with the size and digest of the stream each one got
// from a new encoder per entry; a kept encoder must give exactly these bytes.
std::vector<SampleEntry> sample_entries() {
  std::mt19937 rng(42);
  auto make = [&](size_t n, auto f) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = f(i);
    return b;
  };
  std::vector<SampleEntry> v;
  v.push_back({"empty", {}, 32, 0xdb73b9190427dd96ull});
  v.push_back({"short text", bytes_of("one"), 60, 0x7610b61f95952eb0ull});
  v.push_back({"few symbols", make(100000, [&](size_t) { return uint8_t(rng() % 4); }), 29908, 0x5fbd42705f323b1full});
  // A column's dot plane: sparse bits, denser towards the end.
  v.push_back({"dot planes",
               make(12288 * 74,
                    [&](size_t i) {
                      uint8_t b = 0;
                      for (int k = 0; k < 8; ++k) b |= uint8_t((rng() % (12288 * 74) < i / 2 ? 1 : 0) << k);
                      return b;
                    }),
               704560, 0xecc901789148f61eull});
  // Longer than the encoder's dictionary.
  const Bytes block = make(700000, [&](size_t) { return uint8_t(rng()); });
  Bytes big;
  for (int r = 0; r < 5; ++r) append(big, block);
  v.push_back({"past the dictionary", big, 701124, 0xa5cb3a1a2db77330ull});
  v.push_back({"short text again", bytes_of("one"), 60, 0x7610b61f95952eb0ull});
  return v;
}

// liblzma's allocations through a counting allocator.
struct CountingAllocator {
  lzma_allocator allocator{&CountingAllocator::alloc, &CountingAllocator::release, this};
  size_t calls = 0;
  size_t bytes = 0;
  static void* alloc(void* self, size_t n, size_t size) {
    auto* me = static_cast<CountingAllocator*>(self);
    ++me->calls;
    me->bytes += n * size;
    return std::malloc(n * size);
  }
  static void release(void*, void* p) { std::free(p); }
};

}  // namespace

TEST(Writer, AKeptEncoderGivesEveryEntryTheBytesOfANewOne) {
  const auto entries = sample_entries();
  kv::EntryEncoder kept;
  // Forwards, then backwards: each entry follows larger and smaller ones.
  std::vector<size_t> order;
  for (size_t i = 0; i < entries.size(); ++i) order.push_back(i);
  for (size_t i = entries.size(); i-- > 0;) order.push_back(i);
  for (size_t i : order) {
    const SampleEntry& e = entries[i];
    kv::MemorySource source(e.data);
    auto stream = kept.compress(source);
    ASSERT_TRUE(stream.ok()) << e.name;
    EXPECT_EQ(stream->size(), e.stored_size) << e.name;
    EXPECT_EQ(digest(*stream), e.stored_digest) << e.name;
    EXPECT_TRUE(std::ranges::equal(*stream, xz(e.data))) << e.name;
  }
}

TEST(Writer, AKeptEncoderAllocatesItsMatchFinderOnlyForItsFirstEntry) {
  const auto entries = sample_entries();
  CountingAllocator counting;
  kv::EntryEncoder kept(&counting.allocator);
  kv::MemorySource first(entries[3].data);
  auto stream = kept.compress(first);
  ASSERT_TRUE(stream.ok());
  // The match finder and its hash tables: several MiB at preset 2.
  EXPECT_GT(counting.bytes, size_t(4) << 20);
  const uint8_t* buffer = stream->data();

  for (const SampleEntry& e : entries) {
    counting.calls = 0;
    counting.bytes = 0;
    kv::MemorySource source(e.data);
    auto again = kept.compress(source);
    ASSERT_TRUE(again.ok()) << e.name;
    // Only the small bookkeeping of one stream (its index), never the match finder again.
    EXPECT_LT(counting.bytes, size_t(64) << 10) << e.name << ": " << counting.calls << " allocations";
    // Entries no larger than the first are written where the first was.
    if (again->size() <= entries[3].stored_size) {
      EXPECT_EQ(again->data(), buffer) << e.name;
    }
  }
}

TEST(Writer, AKeptEncoderRecoversFromAFailedSource) {
  kv::EntryEncoder kept;
  FailingSource broken;
  auto failed = kept.compress(broken);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), Kind::CompressionError);
  const Bytes data = bytes_of("after a failure");
  kv::MemorySource source(data);
  auto stream = kept.compress(source);
  ASSERT_TRUE(stream.ok());
  EXPECT_TRUE(std::ranges::equal(*stream, xz(data)));
}

TEST(Writer, EmptyWriterFinishesAs45Bytes) {
  TempDir tmp;
  auto w = make_writer(tmp.file("e.korvane"));
  ASSERT_TRUE(w.finish().ok());
  Bytes expected = bytes_of("kvcontainer_block");
  append(expected, bytes_of("korvane"));
  append(expected, *kv::Directory().serialize());
  EXPECT_EQ(read_file(tmp.file("e.korvane")), expected);
  EXPECT_EQ(expected.size(), 45u);
}

TEST(Writer, FirstEntryAt17EmptyEntriesAndDuplicateKeys) {
  TempDir tmp;
  const auto path = tmp.file("a.korvane");
  auto w = make_writer(path);
  ASSERT_TRUE(w.append_data_concurrent("first", bytes_of("one")).ok());
  ASSERT_TRUE(w.append_data_concurrent("empty", Bytes{}).ok());
  ASSERT_TRUE(w.append_data_concurrent("first", bytes_of("two")).ok());
  ASSERT_TRUE(w.finish().ok());

  auto f = kv::File::open_read(path);
  auto dir = kv::Directory::read(*f);
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir->table().size(), 2u);
  const Bytes file = read_file(path);
  // Three streams stored back to back: the first one at 17 stays in the file, unreferenced.
  const Bytes one = xz(bytes_of("one"));
  EXPECT_TRUE(std::equal(one.begin(), one.end(), file.begin() + 17));
  const auto empty = *dir->find("empty");
  EXPECT_EQ(empty.offset, 17 + one.size());
  EXPECT_GT(empty.size, 0u);
  EXPECT_EQ(dir->find("first")->offset, empty.offset + empty.size);
  EXPECT_EQ(decode_entry(path, *dir, "first"), bytes_of("two"));
  EXPECT_EQ(decode_entry(path, *dir, "empty"), Bytes{});
}

TEST(Writer, EightThreadsAppendingThenReopening) {
  TempDir tmp;
  const auto path = tmp.file("many.korvane");
  auto writer = make_writer(path);
  constexpr int kThreads = 8;
  constexpr int kPerThread = 12;
  // key -> every data appended under it, in the order one thread appended them
  std::map<std::string, std::vector<Bytes>> appended;
  std::vector<std::vector<std::pair<std::string, Bytes>>> plans(kThreads);
  std::mt19937 rng(7);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      std::string key = "k_" + std::to_string(t) + "_" + std::to_string(i);
      if (i == 5) key = "dup_" + std::to_string(t);  // appended twice by the same thread
      if (i == 9) key = "dup_" + std::to_string(t);
      if (i == 11) key = "shared";  // appended by every thread
      Bytes data(i % 4 == 0 ? 0 : rng() % 20000);
      for (auto& b : data) b = static_cast<uint8_t>(rng() % (1 + i * 20));
      plans[t].emplace_back(key, data);
      appended[key].push_back(data);
    }
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto mine = writer;  // every thread holds its own copy of the handle
      // Half the threads keep one encoder for all their entries, as the engine's workers do.
      kv::EntryEncoder encoder;
      for (auto& [key, data] : plans[t])
        EXPECT_TRUE(
            (t % 2 ? mine.append_data_concurrent(key, data) : mine.append_data_concurrent(key, data, encoder)).ok());
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(writer.finish().ok());

  auto d = kv::Decompressor::create(path);
  ASSERT_TRUE(d.ok()) << d.error().diagnostic();
  const auto& dir = d->directory();
  EXPECT_EQ(dir.table().size(), appended.size());

  // Every key decodes to its data (a duplicate to its later data; "shared" to one of them).
  for (const auto& [key, datas] : appended) {
    auto e = d->decompress_key(key);
    ASSERT_TRUE(e.ok()) << key;
    auto got = kv::read_all(*e, 1u << 30);
    ASSERT_TRUE(got.ok()) << key;
    if (key == "shared") {
      EXPECT_NE(std::find(datas.begin(), datas.end(), *got), datas.end());
    } else {
      EXPECT_EQ(*got, datas.back()) << key;
    }
  }

  // Entries do not overlap, the first starts at 17, all lie before the trailer.
  std::vector<kv::DirectoryEntry> entries;
  for (const auto& [k, e] : dir.table()) entries.push_back(e);
  std::sort(entries.begin(), entries.end(), [](auto a, auto b) { return a.offset < b.offset; });
  auto f = kv::File::open_read(path);
  const auto marker = kv::find_trailer(*f, *f->size()).marker;
  ASSERT_TRUE(marker.has_value());
  EXPECT_GE(entries.front().offset, 17u);
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    uint64_t end = 0;
    ASSERT_FALSE(__builtin_add_overflow(entries[i].offset, entries[i].size, &end));
    EXPECT_LE(end, entries[i + 1].offset);
  }
  EXPECT_LE(entries.back().offset + entries.back().size, *marker);
  // The first entry that took the lock sits at 17 (it may have been replaced later).
  const Bytes file = read_file(path);
  EXPECT_TRUE(std::equal(file.begin() + 17, file.begin() + 23, Bytes{0xFD, '7', 'z', 'X', 'Z', 0}.begin()));

  // The real xz tool checks every entry's bytes as one complete stream with a CRC64 check.
  std::string names;
  int n = 0;
  for (const auto& [key, e] : dir.table()) {
    const std::string name = tmp.file("entry" + std::to_string(n++) + ".xz");
    write_file(name,
               Bytes(file.begin() + static_cast<long>(e.offset), file.begin() + static_cast<long>(e.offset + e.size)));
    names += " '" + name + "'";
  }
  EXPECT_EQ(run("xz -t" + names + " 2>&1"), "");
  std::istringstream list(run("xz --robot -l" + names + " 2>&1"));
  std::string line;
  int files = 0;
  while (std::getline(list, line)) {
    if (line.rfind("file\t", 0) != 0) continue;
    ++files;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, '\t')) cols.push_back(c);
    ASSERT_GE(cols.size(), 7u) << line;
    EXPECT_EQ(cols[1], "1") << "one stream per entry: " << line;
    EXPECT_EQ(cols[6], "CRC64") << line;
  }
  EXPECT_EQ(files, n);
}

TEST(Writer, AppendPathUsesTheFileNameAsKey) {
  TempDir tmp;
  std::filesystem::create_directories(tmp.path() / "some" / "folder");
  const auto png = (tmp.path() / "some" / "folder" / "preview.png").string();
  write_file(png, bytes_of("PNGDATA"));
  const auto path = tmp.file("p.korvane");
  auto w = make_writer(path);
  ASSERT_TRUE(w.append_path(png).ok());
  ASSERT_TRUE(w.finish().ok());
  auto d = kv::Decompressor::create(path);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(decode_entry(path, d->directory(), "preview.png"), bytes_of("PNGDATA"));
}

TEST(Writer, AppendPathFailures) {
  TempDir tmp;
  const std::string bad_name = tmp.file("bad\xff.png");
  write_file(bad_name, bytes_of("x"));
  const struct {
    std::string path;
    ContainerError expected;
  } cases[] = {
      {"/", ContainerError::index_error("File without name provided")},
      // "dir/." names the folder itself, which opens but cannot be read as data.
      {tmp.file("."), ContainerError::compression_error()},
      {tmp.path().string() + "/..", ContainerError::index_error("File without name provided")},
      {bad_name, ContainerError::index_error("File name is not valid UTF-8")},
      {tmp.file("missing.png"), ContainerError::io_error(kv::IoError::from_errno(ENOENT))},
  };
  const auto path = tmp.file("f.korvane");
  auto w = make_writer(path);
  for (const auto& c : cases) {
    auto r = w.append_path(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.expected) << c.path << ": " << r.error().diagnostic();
    // Its first half, compressing ahead, fails the same way.
    auto ahead = kv::compress_path(c.path);
    ASSERT_FALSE(ahead.ok()) << c.path;
    EXPECT_EQ(ahead.error(), c.expected) << c.path << ": " << ahead.error().diagnostic();
  }
  // Nothing was written by the failed calls.
  EXPECT_EQ(read_file(path).size(), 17u);
}

TEST(Writer, AnEntryCompressedAheadLandsWhereItIsPlacedWithTheBytesOfAppendPath) {
  TempDir tmp;
  const auto png = tmp.file("preview.png");
  write_file(png, bytes_of("PNGDATA, compressed before the entries placed ahead of it"));
  auto ahead = kv::compress_path(png);
  ASSERT_TRUE(ahead.ok());
  EXPECT_EQ(ahead->key, "preview.png");

  const auto path = tmp.file("ahead.korvane");
  auto w = make_writer(path);
  ASSERT_TRUE(w.append_data_concurrent("c_0", bytes_of("dots")).ok());
  ASSERT_TRUE(w.append_compressed(std::move(*ahead)).ok());
  ASSERT_TRUE(w.finish().ok());

  const auto plain = tmp.file("plain.korvane");
  auto v = make_writer(plain);
  ASSERT_TRUE(v.append_path(png).ok());
  ASSERT_TRUE(v.finish().ok());

  const auto dir = w.directory().value();
  const auto c0 = dir.find("c_0").value();
  const auto placed = dir.find("preview.png").value();
  EXPECT_EQ(c0.offset, 17u);
  EXPECT_EQ(placed.offset, c0.offset + c0.size);
  const auto other = v.directory().value().find("preview.png").value();
  const Bytes a = read_file(path), b = read_file(plain);
  ASSERT_EQ(placed.size, other.size);
  EXPECT_TRUE(std::equal(a.begin() + placed.offset, a.begin() + placed.offset + placed.size, b.begin() + other.offset));
  EXPECT_EQ(decode_entry(path, dir, "preview.png"), read_file(png));
}

TEST(Writer, SourceFailureIsCompressionErrorAndWritesNothing) {
  TempDir tmp;
  const auto path = tmp.file("c.korvane");
  auto w = make_writer(path);
  FailingSource src;
  auto r = w.append_data_concurrent("x", src);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), ContainerError::compression_error());
  EXPECT_EQ(read_file(path).size(), 17u);
  EXPECT_TRUE(w.directory()->table().empty());
}

TEST(Writer, UnwritableOutputIsIoError) {
  TempDir tmp;
  write_file(tmp.file("ro"), {});
  auto f = kv::File::open_read(tmp.file("ro"));
  auto w = ConcurrentCompressor::create(std::move(*f));
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().kind(), Kind::IoError);
  EXPECT_EQ(w.error().io()->os_code(), EBADF);
}

}  // namespace kv::test
