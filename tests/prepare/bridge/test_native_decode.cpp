// The bridge's decoders and its port registry, without the engine.
#include "prepare/bridge/native_ports.h"
#include "prepare/bridge/native_value.h"

#include "kv_bridge.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace kv::test {
namespace {

// Feeds hand-built native values to the record decoders and compares the decoded fields, or the
// text of the error, with what is expected. The helpers build well-formed lists, and the failing
// cases each spoil one of them in a single place or pass a list of the wrong length. The last test
// goes through the port registry instead: it opens a port, posts C messages from a second thread,
// joins it, runs the event loop until the messages have arrived, and then closes the port.
NativeValue pair(qint64 a, qint64 b) { return NativeValue::list({NativeValue::integer(a), NativeValue::integer(b)}); }

// The extras go behind the four elements a thumbnail has, so a single extra null gives a list of 5
// and trips the length check.
NativeValue thumbnail(std::vector<NativeValue> extra = {}) {
  std::vector<NativeValue> items{NativeValue::byteList("png"), NativeValue::null(), pair(10, 20), pair(72, 72)};
  for (auto& e : extra) items.push_back(e);
  return NativeValue::list(items);
}

// Decoding goes by position, so the order here is the contract: 13 elements, with the white
// preview at index 11, the u32 list at index 8 and the u64 list at index 12.
NativeValue korvane(const NativeValue& white) {
  return NativeValue::list({NativeValue::string("/f.korvane"), NativeValue::string("f.korvane"),
                            NativeValue::integer(100), NativeValue::integer(50), NativeValue::integer(1700000000),
                            NativeValue::integer(600), NativeValue::integer(720), NativeValue::null(),
                            NativeValue::u32List({1, 2, 3, 4, 5}), NativeValue::string("0.2.4"),
                            NativeValue::byteList("preview"), white, NativeValue::u64List({9, 8, 7, 6, 5})});
}

TEST(NativeDecode, RecordsOfTheRightShape) {
  const kv::Thumbnail t = kv::decodeThumbnail(thumbnail());
  EXPECT_EQ(t.thumbnailPng, "png");
  EXPECT_FALSE(t.thumbnailWhitePng);
  EXPECT_EQ(t.printSizeMm, (std::pair<qint64, qint64>{10, 20}));
  EXPECT_EQ(t.imageDpi, (std::pair<qint64, qint64>{72, 72}));

  const kv::KorVaneFile f = kv::decodeKorVaneFile(korvane(NativeValue::null()));
  EXPECT_EQ(f.filename, "f.korvane");
  EXPECT_EQ(f.width, 100);
  EXPECT_EQ(f.height, 50);
  EXPECT_EQ(f.timestamp, 1700000000);
  EXPECT_EQ(f.xDpi, 600);
  EXPECT_EQ(f.yDpi, 720);
  EXPECT_FALSE(f.iccOutputProfile);
  EXPECT_EQ(f.engineVersion, "0.2.4");
  EXPECT_EQ(f.previewPng, "preview");
  EXPECT_FALSE(f.previewWhitePng);
  EXPECT_EQ(f.inkDropletsTotal, (std::vector<quint64>{9, 8, 7, 6, 5}));
  EXPECT_EQ(kv::decodeKorVaneFile(korvane(NativeValue::byteList("w"))).previewWhitePng, QByteArray("w"));

  const kv::ProgressMessage empty =
      kv::decodeProgressMessage(NativeValue::list({NativeValue::null(), NativeValue::null(), NativeValue::null()}));
  EXPECT_FALSE(empty.progress || empty.message || empty.finished);
  // The finished part is itself a list of one element, the path, nested at the third position.
  const kv::ProgressMessage done = kv::decodeProgressMessage(NativeValue::list(
      {NativeValue::null(), NativeValue::null(), NativeValue::list({NativeValue::string("/out.korvane")})}));
  ASSERT_TRUE(done.finished);
  EXPECT_EQ(done.finished->path, "/out.korvane");
}

TEST(NativeDecode, WrongShapesFailWithTheirTexts) {
  struct Case {
    const char* name;
    std::function<void()> decode;
    QString text;
  };
  NativeValue badPairThumbnail = thumbnail();
  // The outer list still has 4 elements, so the failure comes from decoding the pair, which words
  // its length error differently from the records.
  badPairThumbnail.items[2] =
      NativeValue::list({NativeValue::integer(1), NativeValue::integer(2), NativeValue::integer(3)});
  NativeValue textForBytes = thumbnail();
  textForBytes.items[0] = NativeValue::string("png");
  NativeValue shortFile = korvane(NativeValue::null());
  // Dropping the trailing u64 list leaves 12 of the 13 elements.
  shortFile.items.pop_back();
  NativeValue listTypeFile = korvane(NativeValue::null());
  // Index 8 must hold a u32 list. The u64 list is refused for its element type, and that is what
  // the text reports, not its length of 1.
  listTypeFile.items[8] = NativeValue::u64List({1});
  const std::vector<Case> cases = {
      {"thumbnail of 5", [] { kv::decodeThumbnail(thumbnail({NativeValue::null()})); },
       "unexpected arr length: expect 4 but see 5"},
      {"pair of 3", [&] { kv::decodeThumbnail(badPairThumbnail); }, "Expected 2 elements, got 3"},
      {"file of 12", [&] { kv::decodeKorVaneFile(shortFile); }, "unexpected arr length: expect 13 but see 12"},
      {"progress of 2",
       [] {
         kv::decodeProgressMessage(NativeValue::list({NativeValue::null(), NativeValue::null()}));
       },
       "unexpected arr length: expect 3 but see 2"},
      {"finished of 0",
       [] {
         kv::decodeProgressMessage(
             NativeValue::list({NativeValue::null(), NativeValue::null(), NativeValue::list({})}));
       },
       "unexpected arr length: expect 1 but see 0"},
      {"text for bytes", [&] { kv::decodeThumbnail(textForBytes); }, "type failure: expected bytes but got a text"},
      {"u64 list for u32 list", [&] { kv::decodeKorVaneFile(listTypeFile); },
       "type failure: expected an unsigned 32-bit list but got an unsigned 64-bit list"},
      {"not a list", [] { kv::decodeThumbnail(NativeValue::integer(4)); },
       "type failure: expected a list but got a 64-bit integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.decode();
      // Reached when nothing was thrown; without it a decoder that accepts the bad shape would
      // pass unnoticed.
      ADD_FAILURE() << "decoded";
    } catch (const kv::NativeDecodeError& e) {
      EXPECT_EQ(e.text(), c.text);
    }
  }
}

TEST(NativePorts, MessagesFromOtherThreadsArriveOnTheUiThreadInOrder) {
  auto& ports = kv::NativePorts::instance();
  std::vector<qint64> seen;
  bool onUiThread = true;
  // The handler writes to locals of this test by reference, so the port has to be closed before
  // they go out of scope.
  const qint64 port = ports.open("test(numbers)", [&](const NativeValue& m) {
    // Once false it stays false, so a single delivery on another thread is enough to fail the
    // check at the end.
    onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    seen.push_back(m.items.at(1).number);
  });
  EXPECT_EQ(ports.description(port), "test(numbers)");
  std::thread engine([port] {
    for (int i = 0; i < 100; ++i) {
      // The items and the message live for one round of the loop, while delivery comes after the
      // join. The post function therefore has to take over the contents before it returns.
      KvValue items[2]{};
      items[0].kind = KV_VALUE_INT32;
      items[0].as.int32 = 0;
      items[1].kind = KV_VALUE_INT64;
      items[1].as.int64 = i;
      KvValue message{};
      message.kind = KV_VALUE_ARRAY;
      message.as.array.items = items;
      message.as.array.length = 2;
      EXPECT_TRUE(kv::NativePorts::post(port, &message));
    }
  });
  engine.join();
  // No events have run on this thread since the port was opened, so anything seen by now was
  // delivered from the posting thread.
  EXPECT_TRUE(seen.empty()) << "delivered on the event loop, not in the post function";
  // Runs the event loop until all 100 messages are in, or gives up after 30 seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 100; }, 30000));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_TRUE(onUiThread);
  ports.close(port);
  KvValue null{};
  EXPECT_FALSE(kv::NativePorts::post(port, &null)) << "a closed port takes nothing";
}

}  // namespace
}  // namespace kv::test
