/*
 * Checks how containers are read, by writing small hand-built files into a temporary directory and
 * comparing what the readers return with exact values or error texts. A file is laid out as a
 * 17-byte signature, the xz streams, the marker "korvane" and a serialized directory that gives
 * each stream's offset and size. Many tests build these parts by hand so that one of them can be
 * wrong while the rest stay valid. Others replace the file behind an open container, tighten the
 * read limits, or open paths that are not regular files.
 */
#include <gtest/gtest.h>
#include <lzma.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include <korvane_container/compress.h>
#include <korvane_container/container.h>
#include <korvane_container/decompress.h>
#include "fixtures.h"

namespace kv::test {

using Kind = kv::ContainerError::Kind;

namespace {

// Encodes in a single call at a chosen preset, which also fixes the dictionary size a decoder must
// allocate. The buffer starts at liblzma's worst-case bound, so the encoder cannot run out of
// room, and is then cut to the bytes written. The check is an EXPECT because gtest's ASSERT macros
// need a function that returns void.
Bytes xz_preset(const Bytes& data, uint32_t preset) {
  Bytes out(lzma_stream_buffer_bound(data.size()));
  size_t pos = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(preset, LZMA_CHECK_CRC64, nullptr, data.data(), data.size(), out.data(), &pos,
                                    out.size()),
            LZMA_OK);
  out.resize(pos);
  return out;
}

// Turns a status into one string, with success as "ok", so a table can compare outcomes as text
// and a mismatch prints both sides.
std::string diag(const kv::ContainerStatus& s) { return s.ok() ? "ok" : s.error().diagnostic(); }
template <class T>
std::string diag(const kv::ContainerResult<T>& r) {
  return r.ok() ? "ok" : r.error().diagnostic();
}

const std::string kPrematureEof = "IoError(Custom { kind: UnexpectedEof, error: \"premature eof\" })";

}  // namespace

TEST(ReadHead, PadsWithZerosAndReplacesInvalidUtf8) {
  TempDir tmp;
  write_file(tmp.file("short"), bytes_of("abc"));
  // The head is 20 bytes long: 3 from the file and 17 NULs of padding. NUL is valid UTF-8, so the
  // padding comes through unchanged.
  EXPECT_EQ(*kv::read_head(tmp.file("short")), std::string("abc") + std::string(17, '\0'));
  Bytes b = bytes_of("kvcontainer_block");
  // 17 signature bytes plus the first 3 of an xz stream fill the 20-byte head exactly.
  append(b, {0xFD, 0x37, 0x7A});
  write_file(tmp.file("sig"), b);
  // 0xFD cannot occur in UTF-8, so it becomes the three bytes of U+FFFD, and 20 bytes read give a
  // 22-byte string. The literal is split because "\xBD7" would be taken as one longer hex escape.
  EXPECT_EQ(*kv::read_head(tmp.file("sig")),
            "kvcontainer_block\xEF\xBF\xBD"
            "7z");
  auto missing = kv::read_head(tmp.file("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().io()->kind(), kv::IoErrorKind::NotFound);
}

// Each file is sound up to the stage its row is about, so the expected text shows which stage of
// opening refused it.
TEST(ContainerOpen, FailureTable) {
  TempDir tmp;
  const Bytes meta = metadata_entry();
  Bytes cut_meta = craft_container({{"metadata.json", meta}});
  {
    // The recorded size cuts the metadata stream short.
    kv::Directory d;
    // The whole stream is in the file and only the recorded size is 10 bytes short, so the error
    // proves that decoding stops at the directory's size and does not read on to the bytes behind
    // it.
    d.insert("metadata.json", {17, meta.size() - 10});
    cut_meta = bytes_of(kv::kContainerSignature);
    append(cut_meta, meta);
    append(cut_meta, bytes_of("korvane"));
    append(cut_meta, *d.serialize());
  }
  Bytes no_trailer = bytes_of(kv::kContainerSignature);
  append(no_trailer, meta);
  Bytes bad_dir = bytes_of(kv::kContainerSignature);
  append(bad_dir, meta);
  append(bad_dir, bytes_of("korvane"));
  put_u64(bad_dir, 99);
  Bytes bad_sig = craft_container({{"metadata.json", meta}});
  // The length and everything after the signature stay valid, so only the comparison of the
  // signature can reject this file.
  bad_sig[3] = 'X';
  // The object is 12 characters long, so the column 12 in the expected message is its closing
  // brace, where the missing field is noticed.
  const Bytes bad_json = craft_container({{"metadata.json", xz(bytes_of("{\"uuid\":\"x\"}"))}});
  // 2 MiB of spaces compress to very little, so it is the decoded size, not the stored one, that
  // goes beyond the limit.
  const Bytes big_json = craft_container({{"metadata.json", xz(Bytes(2u << 20, ' '))}});

  const struct {
    const char* name;
    std::optional<Bytes> file;  // none: the file does not exist
    std::string expected;
  } cases[] = {
      {"missing file", std::nullopt, "IoError(" + kv::IoError::from_errno(ENOENT).diagnostic() + ")"},
      {"empty file", Bytes{}, "InvalidSignature"},
      {"16 bytes of signature", bytes_of("kvcontainer_bloc"), "InvalidSignature"},
      {"different signature", bad_sig, "InvalidSignature"},
      // The signature's last byte is the marker's first, so the search meets the end of the file.
      {"signature only", bytes_of("kvcontainer_block"),
       "IoError(Custom { kind: UnexpectedEof, error: \"failed to fill whole buffer\" })"},
      {"signature and no trailer", bytes_of("kvcontainer_block and nothing more"), "SignatureError"},
      {"no trailer", no_trailer, "SignatureError"},
      {"trailer undecodable", bad_dir, "DirectoryError"},
      {"no metadata", craft_container({{"preview.png", xz(bytes_of("png"))}}), "EntryNotFound(\"metadata.json\")"},
      {"metadata refused", bad_json, "MetadataError(\"missing field `timestamp` at line 1 column 12\")"},
      {"metadata truncated", cut_meta, "MetadataError(\"premature eof\")"},
      {"metadata beyond 1 MiB", big_json, "MetadataError(\"entry exceeds its size limit\")"},
      {"ends inside the marker",
       [&] {
         // Ends after 4 of the marker's 7 bytes. A file that stops within a possible marker gives
         // UnexpectedEof, while one that ends without such a partial match gives SignatureError.
         Bytes b = no_trailer;
         append(b, bytes_of("korv"));
         return b;
       }(),
       "IoError(Custom { kind: UnexpectedEof, error: \"failed to fill whole buffer\" })"},
  };
  for (const auto& c : cases) {
    const auto path = tmp.file("case.korvane");
    // All rows share one path, so without this a row with no file would open the one left by the
    // row before it.
    std::filesystem::remove(path);
    if (c.file) write_file(path, *c.file);
    EXPECT_EQ(diag(Container::open(path)), c.expected) << c.name;
  }
}

TEST(ContainerOpen, Bytes17To19AreNotExamined) {
  TempDir tmp;
  // A metadata entry that does not start at 17: bytes 17..19 are junk, not valid UTF-8.
  Bytes file = bytes_of(kv::kContainerSignature);
  append(file, {0xFF, 0xFE, 0xFF});
  kv::Directory d;
  const Bytes meta = metadata_entry();
  // The size is taken before the stream is appended, so it is the stream's offset: 17 + 3 = 20.
  d.insert("metadata.json", {file.size(), meta.size()});
  append(file, meta);
  append(file, bytes_of("korvane"));
  append(file, *d.serialize());
  write_file(tmp.file("f"), file);
  auto c = Container::open(tmp.file("f"));
  ASSERT_TRUE(c.ok()) << c.error().diagnostic();
  EXPECT_EQ(c->metadata(), sample_metadata());
}

TEST(ContainerAssets, ReadMissingTwiceTruncatedCorrupt) {
  TempDir tmp;
  const Bytes png = bytes_of("\x89PNG fake preview bytes");
  const Bytes stream = xz(png);
  Bytes file = bytes_of(kv::kContainerSignature);
  kv::Directory d;
  // Takes the offset before appending and keeps the recorded size apart from the stored bytes, so
  // that an entry can claim more than its stream holds.
  auto add = [&](const std::string& key, const Bytes& stored, uint64_t recorded) {
    d.insert(key, {file.size(), recorded});
    append(file, stored);
  };
  add("metadata.json", metadata_entry(), metadata_entry().size());
  add("preview.png", stream, stream.size() + 50);  // larger than its stream: decodes normally
  // Backs the 50 extra bytes claimed above, so the recorded range ends right before the marker and
  // does not run into it.
  append(file, Bytes(50, 0xAA));
  append(file, bytes_of("korvane"));
  append(file, *d.serialize());
  const auto path = tmp.file("a.korvane");
  write_file(path, file);

  auto c = Container::open(path);
  ASSERT_TRUE(c.ok()) << c.error().diagnostic();
  std::vector<uint8_t> out;
  ASSERT_TRUE(c->get_asset(ContainerAsset::Preview, out).ok());
  ASSERT_TRUE(c->get_asset(ContainerAsset::Preview, out).ok());
  // get_asset appends to the vector and does not replace its contents, so two reads without a
  // clear leave two copies. Callers that reuse a vector must clear it themselves.
  Bytes twice = png;
  append(twice, png);
  EXPECT_EQ(out, twice);
  out.clear();
  EXPECT_EQ(diag(c->get_asset(ContainerAsset::PreviewWhite, out)), "EntryNotFound(\"preview_white.png\")");

  // Rewrite the file in place: truncated, then corrupt. The directory read at open still applies.
  Bytes truncated = file;
  const auto e = *d.find("preview.png");
  Bytes cut_dir_file = bytes_of(kv::kContainerSignature);
  {
    kv::Directory d2 = d;
    // Inserting under an existing key replaces its entry. The recorded size now ends 8 bytes
    // before the stream does.
    d2.insert("preview.png", {e.offset, stream.size() - 8});
    // Copies the streams and the filler but not the old marker and directory. Starting at 17,
    // behind a signature of the same length, keeps the offsets in the copied directory valid.
    std::vector<uint8_t> body(file.begin() + 17, file.begin() + static_cast<long>(e.offset + stream.size() + 50));
    append(cut_dir_file, body);
    append(cut_dir_file, bytes_of("korvane"));
    append(cut_dir_file, *d2.serialize());
  }
  write_file(tmp.file("cut.korvane"), cut_dir_file);
  auto cut = Container::open(tmp.file("cut.korvane"));
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(diag(cut->get_asset(ContainerAsset::Preview, out)), kPrematureEof);
  // A failed read leaves the container usable.
  EXPECT_EQ(cut->metadata(), sample_metadata());
  EXPECT_EQ(diag(cut->get_asset(ContainerAsset::Preview, out)), kPrematureEof);

  Bytes corrupt = file;
  // Flipping bits keeps the file's length, so the offsets that c read at open still point at the
  // stream and the failure has to come from the decoder.
  corrupt[e.offset + 14] ^= 0xFF;  // inside the block's data
  write_file(path, corrupt);
  out.clear();
  auto r = c->get_asset(ContainerAsset::Preview, out);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), Kind::IoError);
  EXPECT_EQ(r.error().io()->kind(), kv::IoErrorKind::InvalidData);
  // The metadata was read once at open.
  write_file(path, {});
  EXPECT_EQ(c->metadata(), sample_metadata());
}

TEST(ContainerAssets, HostileEntriesFailUnderLimits) {
  TempDir tmp;
  const Bytes bomb = xz(Bytes(4u << 20, 0));              // 4 MiB of zeros, a few hundred bytes stored
  const Bytes big_dict = xz_preset(bytes_of("tiny"), 9);  // asks for a 64 MiB dictionary
  const Bytes file =
      craft_container({{"metadata.json", metadata_entry()}, {"preview.png", bomb}, {"preview_white.png", big_dict}});
  write_file(tmp.file("h"), file);
  // Each limit is meant for one entry: the 4 MiB preview exceeds the 1 MiB of output, and the 64
  // MiB dictionary exceeds the 8 MiB of decoder memory although its data is only 4 bytes.
  kv::ReadLimits limits;
  limits.asset_bytes = 1u << 20;
  limits.decoder_memory = 8u << 20;
  auto c = Container::open(tmp.file("h"), limits);
  ASSERT_TRUE(c.ok()) << c.error().diagnostic();
  std::vector<uint8_t> out;
  EXPECT_EQ(diag(c->get_asset(ContainerAsset::Preview, out)),
            "IoError(Custom { kind: InvalidData, error: \"entry exceeds its size limit\" })");
  // A failed read may leave decoded bytes in the vector, so the test demands only that they stay
  // within the limit, not that there are none.
  EXPECT_LE(out.size(), 1u << 20);
  EXPECT_EQ(diag(c->get_asset(ContainerAsset::PreviewWhite, out)),
            "IoError(Custom { kind: InvalidData, error: \"memory usage limit reached\" })");
  // With the default limits the same entries decode.
  auto d = Container::open(tmp.file("h"));
  out.clear();
  EXPECT_TRUE(d->get_asset(ContainerAsset::Preview, out).ok());
  EXPECT_EQ(out.size(), 4u << 20);
}

TEST(EntryDecompressor, OverflowingOffsetAndSizeIsIoError) {
  TempDir tmp;
  write_file(tmp.file("f"), bytes_of("kvcontainer_block"));
  // The offset is 2^64 - 5, so adding 10 wraps to 5. Unchecked, that end would seem to lie inside
  // this 17-byte file.
  auto d = kv::EntryDecompressor::from_path(tmp.file("f"), ~0ull - 4, 10);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().kind(), kv::IoErrorKind::InvalidInput);
  // A range that lies past the end but does not overflow is accepted here, and the error comes
  // with the first read.
  auto past = kv::EntryDecompressor::from_path(tmp.file("f"), 1000, 10);
  ASSERT_TRUE(past.ok());
  uint8_t buf[16];
  auto r = past->read(buf, sizeof buf);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "premature eof");
}

TEST(EntryDecompressor, StopsAtTheEndOfOneStream) {
  TempDir tmp;
  Bytes two = xz(bytes_of("first"));
  append(two, xz(bytes_of("second")));
  write_file(tmp.file("f"), two);
  // The size covers both streams, so it is the end of the first stream that stops the decoder, not
  // the end of the range.
  auto d = kv::EntryDecompressor::from_path(tmp.file("f"), 0, two.size());
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(*kv::read_all(*d, 1000), bytes_of("first"));
}

TEST(ContainerOpen, WhatIsNoRegularFileIsAnIoErrorAtOnce) {
  TempDir tmp;
  const std::string fifo = tmp.file("pipe.korvane");
  // No one opens this pipe for writing, so a plain blocking open for reading would wait forever.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(tmp.file("folder.korvane"));
  const std::string pipe_error = "IoError(Custom { kind: InvalidInput, error: \"Not a regular file: a named pipe\" })";
  // Each row carries its own call, reduced to a string, so that functions with different result
  // types can share one loop.
  const struct {
    std::string path;
    std::function<std::string(const std::string&)> open;
    std::string expected;
  } cases[] = {
      {fifo, [](const std::string& p) { return diag(Container::open(p)); }, pipe_error},
      {fifo, [](const std::string& p) { return diag(kv::read_head(p)); }, pipe_error},
      {fifo, [](const std::string& p) { return diag(kv::Decompressor::create(p)); }, pipe_error},
      {fifo,
       [](const std::string& p) {
         // This function returns a bare IoError, so the wrapper is added by hand to match the text
         // the container errors give.
         auto r = kv::EntryDecompressor::from_path(p, 0, 10);
         return r.ok() ? std::string("ok") : "IoError(" + r.error().diagnostic() + ")";
       },
       pipe_error},
      // The writer's appending of a file, which takes a folder and fails on reading it.
      {fifo, [](const std::string& p) { return diag(kv::compress_path(p)); }, pipe_error},
      {tmp.file("folder.korvane"), [](const std::string& p) { return diag(Container::open(p)); },
       "IoError(" + kv::IoError::from_errno(EISDIR).diagnostic() + ")"},
      {"/dev/null", [](const std::string& p) { return diag(Container::open(p)); },
       "IoError(Custom { kind: InvalidInput, error: \"Not a regular file: a character device\" })"},
  };
  for (const auto& c : cases) {
    // The launch policy forces a separate thread. A deferred call would not start until get, and
    // wait_for could not time it.
    auto answer = std::async(std::launch::async, c.open, c.path);
    if (answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
      ADD_FAILURE() << "waits on " << c.path;
      // Lets the open go on, so the test ends instead of hanging.
      while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // With O_NONBLOCK this open fails at once while no reader is there, and succeeds when one
        // is waiting, which releases it. It is repeated because the call under test may not have
        // reached its open yet or may open the pipe again. Without the release, get would block
        // for good.
        const int fd = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
    }
    EXPECT_EQ(answer.get(), c.expected) << c.path;
  }
}

}  // namespace kv::test
