#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include <sys/resource.h>

#include <korvane_container/directory.h>
#include "fixtures.h"

namespace kv::test {

using Kind = kv::ContainerError::Kind;

namespace {

// The trailer search done literally: one seek and one single-byte read per probe. Reader gives
// seek_end(-1), seek_set(pos) and read_exact(byte*, 1) like a file.
template <class Reader>
kv::TrailerSearch reference_search(Reader& file) {
  auto start = file.seek_end(-1);
  if (!start) return {std::nullopt, ContainerError::io_error(start.error())};
  uint64_t p = *start;
  uint64_t matched = 0;
  for (;;) {
    if (p == 0) return {std::nullopt, ContainerError::signature_error()};
    size_t i = 0;
    for (; i < kv::kTrailerMarker.size(); ++i) {
      auto s = file.seek_set(p + i);
      if (!s) return {std::nullopt, ContainerError::io_error(s.error())};
      uint8_t b = 0;
      auto r = file.read_exact(&b, 1);
      if (!r) return {std::nullopt, ContainerError::io_error(r.error())};
      if (b != static_cast<uint8_t>(kv::kTrailerMarker[i])) break;
      if (++matched > kv::kTrailerMatchLimit) return {std::nullopt, ContainerError::signature_error()};
    }
    if (i == kv::kTrailerMarker.size()) return {p, std::nullopt};
    --p;
  }
}

// The same probes over bytes in memory, with a file's failures, for the many random cases.
struct MemoryFile {
  const Bytes& data;
  uint64_t pos = 0;
  kv::IoResult<uint64_t> seek_end(int64_t delta) {
    if (static_cast<int64_t>(data.size()) + delta < 0) return kv::err(kv::IoError::from_errno(EINVAL));
    return pos = static_cast<uint64_t>(static_cast<int64_t>(data.size()) + delta);
  }
  kv::IoResult<uint64_t> seek_set(uint64_t p) { return pos = p; }
  kv::IoResult<kv::Nothing> read_exact(uint8_t* b, size_t) {
    if (pos >= data.size()) {
      return kv::err(kv::IoError::custom(kv::IoErrorKind::UnexpectedEof, "failed to fill whole buffer"));
    }
    *b = data[pos++];
    return kv::Nothing{};
  }
};

std::string describe(const kv::TrailerSearch& s) {
  if (s.marker) return "marker at " + std::to_string(*s.marker);
  return s.error->diagnostic();
}

kv::TrailerSearch fast_search(const std::string& path) {
  auto f = kv::File::open_read(path);
  return kv::find_trailer(*f, *f->size());
}

kv::TrailerSearch slow_search(const std::string& path) {
  auto f = kv::File::open_read(path);
  return reference_search(*f);
}

Bytes hex(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

}  // namespace

TEST(DirectoryEncoding, EmptyDirectoryIs21BytesAndItsTrailer28) {
  const auto enc = *Directory().serialize();
  Bytes expected = hex({5, 0, 0, 0, 0, 0, 0, 0});
  append(expected, bytes_of("0.7.0"));
  append(expected, hex({0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(enc, expected);
  EXPECT_EQ(enc.size(), 21u);

  TempDir tmp;
  auto f = kv::File::create(tmp.file("t"));
  ASSERT_TRUE(Directory().write(*f).ok());
  const auto written = read_file(tmp.file("t"));
  EXPECT_EQ(written.size(), 28u);
  Bytes trailer = bytes_of("korvane");
  append(trailer, expected);
  EXPECT_EQ(written, trailer);
}

TEST(DirectoryEncoding, MetadataOnlyExampleBytes) {
  Directory d;
  d.insert("metadata.json", {17, 300});
  Bytes expected = hex({0x05, 0, 0, 0, 0, 0, 0, 0});
  append(expected, bytes_of("0.7.0"));
  append(expected, hex({0x01, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0, 0, 0, 0, 0, 0, 0}));
  append(expected, bytes_of("metadata.json"));
  append(expected, hex({0x11, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(*d.serialize(), expected);
  EXPECT_EQ(expected.size() + 7, 7u + 21u + 24u + 13u);
}

TEST(DirectoryEncoding, RoundTripAnyOrderLaterDuplicateWinsTailIgnored) {
  Directory d;
  d.insert("a", {17, 5});
  d.insert("bb", {22, 7});
  d.insert("a", {29, 9});  // replaces
  ASSERT_EQ(d.table().size(), 2u);
  auto back = Directory::deserialize(*d.serialize());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, d);
  EXPECT_EQ(back->find("a"), (kv::DirectoryEntry{29, 9}));

  // Hand-made: a key listed twice keeps its later pair, junk after the last entry is ignored,
  // any version text is accepted.
  Bytes enc;
  put_u64(enc, 3);
  append(enc, bytes_of("9.9"));
  put_u64(enc, 2);
  for (uint64_t off : {100u, 200u}) {
    put_u64(enc, 1);
    enc.push_back('k');
    put_u64(enc, off);
    put_u64(enc, 1);
  }
  append(enc, bytes_of("junk after"));
  auto dup = Directory::deserialize(enc);
  ASSERT_TRUE(dup.ok());
  EXPECT_EQ(dup->version(), "9.9");
  EXPECT_EQ(dup->find("k"), (kv::DirectoryEntry{200, 1}));
}

TEST(DirectoryEncoding, UndecodableEncodingsAreDirectoryErrors) {
  auto with = [](auto build) {
    Bytes b;
    build(b);
    return b;
  };
  const struct {
    const char* name;
    Bytes enc;
  } cases[] = {
      {"empty", {}},
      {"short version length", hex({5, 0, 0})},
      {"version runs past the end", with([](Bytes& b) {
         put_u64(b, 50);
         append(b, bytes_of("0.7.0"));
       })},
      {"missing count", with([](Bytes& b) {
         put_u64(b, 5);
         append(b, bytes_of("0.7.0"));
       })},
      {"version not UTF-8", with([](Bytes& b) {
         put_u64(b, 1);
         b.push_back(0xFF);
         put_u64(b, 0);
       })},
      {"count beyond the data", with([](Bytes& b) {
         put_u64(b, 0);
         put_u64(b, 2);
         put_u64(b, 0);
         put_u64(b, 0);
         put_u64(b, 0);
       })},
      {"hostile count", with([](Bytes& b) {
         put_u64(b, 0);
         put_u64(b, ~0ull);
       })},
      {"hostile key length", with([](Bytes& b) {
         put_u64(b, 0);
         put_u64(b, 1);
         put_u64(b, ~0ull >> 1);
         put_u64(b, 0);
         put_u64(b, 0);
       })},
      {"key not UTF-8", with([](Bytes& b) {
         put_u64(b, 0);
         put_u64(b, 1);
         put_u64(b, 2);
         b.push_back(0xC0);
         b.push_back(0x80);
         put_u64(b, 0);
         put_u64(b, 0);
       })},
      {"size missing", with([](Bytes& b) {
         put_u64(b, 0);
         put_u64(b, 1);
         put_u64(b, 1);
         b.push_back('k');
         put_u64(b, 0);
       })},
  };
  for (const auto& c : cases) {
    auto r = Directory::deserialize(c.enc);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), ContainerError::directory_error()) << c.name;
  }
}

TEST(TrailerSearch, EdgeCases) {
  TempDir tmp;
  const Bytes sig = bytes_of(kv::kContainerSignature);
  auto file_with = [&](std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const auto& p : parts) append(b, p);
    return b;
  };
  const Bytes dir = *Directory().serialize();
  const struct {
    const char* name;
    Bytes file;
    std::string expected;
  } cases[] = {
      {"valid trailer", file_with({sig, bytes_of("korvane"), dir}), "marker at 17"},
      {"no marker", file_with({sig, bytes_of("no trailer here")}), "SignatureError"},
      {"marker only at position 0", file_with({bytes_of("korvane"), bytes_of("xxxxxxxxxxxx")}), "SignatureError"},
      {"ends with k", file_with({sig, bytes_of("k")}),
       "IoError(Custom { kind: UnexpectedEof, error: \"failed to fill whole buffer\" })"},
      {"ends with korvan", file_with({sig, bytes_of("korvan")}),
       "IoError(Custom { kind: UnexpectedEof, error: \"failed to fill whole buffer\" })"},
      {"valid trailer then ko", file_with({sig, bytes_of("korvane"), dir, bytes_of("ko")}),
       "IoError(Custom { kind: UnexpectedEof, error: \"failed to fill whole buffer\" })"},
      {"last of two markers", file_with({sig, bytes_of("korvane"), dir, bytes_of("korvane"), dir}),
       "marker at " + std::to_string(17 + 28)},
      {"tail without marker is ignored", file_with({sig, bytes_of("korvane"), dir, bytes_of("tail")}), "marker at 17"},
      {"single byte", bytes_of("x"), "SignatureError"},
  };
  for (const auto& c : cases) {
    const std::string path = tmp.file("f");
    write_file(path, c.file);
    EXPECT_EQ(describe(fast_search(path)), c.expected) << c.name;
    EXPECT_EQ(describe(slow_search(path)), c.expected) << c.name;
  }
  write_file(tmp.file("empty"), {});
  EXPECT_EQ(fast_search(tmp.file("empty")).error->kind(), Kind::IoError);
  EXPECT_EQ(describe(fast_search(tmp.file("empty"))), describe(slow_search(tmp.file("empty"))));
}

TEST(TrailerSearch, MatchCountLimitAlsoWhenTheByteCompletesAMatch) {
  // After the trailer, N single 'k' bytes each add one matched byte; the match itself adds 7.
  TempDir tmp;
  const Bytes dir = *Directory().serialize();
  for (const auto& [n, expected] : {std::pair<uint64_t, std::string>{kv::kTrailerMatchLimit - 7, "marker at 17"},
                                    {kv::kTrailerMatchLimit - 6, "SignatureError"}}) {
    Bytes b = bytes_of(kv::kContainerSignature);
    append(b, bytes_of("korvane"));
    append(b, dir);
    b.insert(b.end(), n, 'k');
    b.push_back('x');
    write_file(tmp.file("f"), b);
    EXPECT_EQ(describe(fast_search(tmp.file("f"))), expected) << n;
  }
}

TEST(TrailerSearch, BlockSearchMatchesByteByByteReference) {
  TempDir tmp;
  std::mt19937_64 rng(12345);
  const std::string alphabet = "korvanekkx";
  const std::string marker(kv::kTrailerMarker);
  int compared = 0;
  // Sizes around the 64 KiB block boundary and beyond it, small ones too.
  const size_t sizes[] = {1, 2, 7, 8, 17, 40, 65535, 65536, 65537, 65543, 65544, 131072 + 3, 200000};
  for (size_t size : sizes) {
    for (int round = 0; round < 15; ++round) {
      Bytes b(size);
      for (auto& x : b) x = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
      // Place markers near block boundaries and the end, sometimes cut by the end.
      const int markers = static_cast<int>(rng() % 4);
      for (int m = 0; m < markers; ++m) {
        size_t at;
        switch (rng() % 3) {
          case 0:
            at = size > 65536 ? 65536 - rng() % 8 : rng() % size;
            break;
          case 1:
            at = size - 1 - rng() % std::min<size_t>(size, 12);
            break;
          default:
            at = rng() % size;
            break;
        }
        for (size_t i = 0; i < marker.size() && at + i < size; ++i) b[at + i] = marker[i];
      }
      if (round == 0) b.back() = 'x';
      write_file(tmp.file("f"), b);
      MemoryFile mem{b};
      const auto expected = describe(reference_search(mem));
      EXPECT_EQ(describe(fast_search(tmp.file("f"))), expected) << "size " << size << " round " << round;
      // The literal file probes agree with the model on the smaller files.
      if (size < 100) {
        EXPECT_EQ(describe(slow_search(tmp.file("f"))), expected) << size;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

TEST(DirectoryRead, DecodesTheLastTrailerAndRewinds) {
  TempDir tmp;
  kv::Directory expected;
  const Bytes file = craft_container({{"metadata.json", metadata_entry()}, {"c_0", xz(bytes_of("dots"))}}, &expected);
  write_file(tmp.file("f"), file);
  auto f = kv::File::open_read(tmp.file("f"));
  auto d = Directory::read(*f);
  ASSERT_TRUE(d.ok()) << d.error().diagnostic();
  EXPECT_EQ(*d, expected);
  EXPECT_EQ(*f->position(), 0u);
}

TEST(DirectoryRead, HostileTrailersFailWithoutHugeAllocations) {
  TempDir tmp;
  Bytes b = bytes_of(kv::kContainerSignature);
  append(b, bytes_of("korvane"));
  put_u64(b, 5);
  append(b, bytes_of("0.7.0"));
  put_u64(b, 1ull << 60);  // would be exabytes of entries
  write_file(tmp.file("f"), b);
  auto f = kv::File::open_read(tmp.file("f"));
  auto d = Directory::read(*f);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error(), ContainerError::directory_error());
}

#if defined(__SANITIZE_ADDRESS__)
#define KV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_TEST_ASAN 1
#endif
#endif
// The sanitizer reserves more address space than the limit allows.
#ifndef KV_TEST_ASAN
TEST(DirectoryRead, HostileCountsUnderAnAddressSpaceLimit) {
  // In a child limited to 256 MiB of address space, hostile counts and lengths are refused
  // without trying to allocate for them.
  TempDir tmp;
  const auto path = tmp.file("h");
  Bytes b = bytes_of(kv::kContainerSignature);
  append(b, bytes_of("korvane"));
  put_u64(b, 5);
  append(b, bytes_of("0.7.0"));
  put_u64(b, 3);
  put_u64(b, 1ull << 40);  // a key of a terabyte
  append(b, Bytes(64, 'x'));
  write_file(path, b);
  auto child = [&] {
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = 256u << 20;
    ::setrlimit(RLIMIT_AS, &lim);
    auto f = kv::File::open_read(path);
    auto d = Directory::read(*f);
    Bytes enc;
    put_u64(enc, 0);
    put_u64(enc, ~0ull / 2);
    auto e = Directory::deserialize(enc);
    std::_Exit(!d.ok() && d.error() == ContainerError::directory_error() && !e.ok() ? 0 : 1);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace kv::test
