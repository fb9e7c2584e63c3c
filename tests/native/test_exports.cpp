// The task exports end to end: reply shapes, failure and abort texts, the lock and its
// poisoning, reference counts, queue order and the progress stream.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <optional>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging_fixtures.h"
#include "native_harness.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPoisoned = "poisoned lock: another task failed inside";

// Holds operations at a hook point until opened.
class Gate {
 public:
  // Called from the hook: counts the arrival and waits for the gate.
  void arrive(std::int64_t port) {
    std::unique_lock lock(mutex_);
    arrived_.push_back(port);
    // Arrivals and the opening share one condition variable, so notify_all is needed: a single
    // wake-up could go to another held operation instead of the thread in wait_for().
    changed_.notify_all();
    // Waiting releases the mutex, so further operations can arrive and open() can get in while
    // this one is held. After open() the condition already holds and later arrivals pass straight
    // through.
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until n operations have arrived (a safety limit fails instead of hanging).
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return arrived_.size() >= n; });
  }
  std::vector<std::int64_t> arrived() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::int64_t> arrived_;
  bool open_ = false;
};

class Exports : public ::testing::Test {
 protected:
  void SetUp() override { baseline_objects_ = kv_native_live_engine_objects(); }
  void TearDown() override {
    // A reply comes before the call releases its reference.
    wait_all_ended();
    set_hook(nullptr);
    // One drop for each engine(), matching the one reference from new_engine(). A reference that a
    // call failed to release keeps its object alive and breaks the count below.
    for (const void* e : engines_) drop_opaque_RwLockVintrel(e);
    EXPECT_EQ(kv_native_live_engine_objects(), baseline_objects_);
    EXPECT_EQ(kv_native_outstanding_arguments(), 0u);
  }
  // Registers the object for the drop in TearDown(), so tests must not drop it themselves; those
  // that manage references by hand call new_engine() directly.
  const void* engine() {
    engines_.push_back(new_engine());
    return engines_.back();
  }
  fs::path png(const std::string& name, std::uint32_t w, std::uint32_t h, bool alpha) {
    const fs::path p = dir_ / name;
    write_test_png(p, w, h, alpha);
    return p;
  }

  TempDir dir_;
  std::vector<const void*> engines_;
  std::size_t baseline_objects_ = 0;
};

// Checks the success reply [0, [image PNG, white PNG or null, [width mm, height mm], [72, 72]]]. A
// failed ASSERT leaves only this helper, not the calling test.
void expect_thumbnail(const Node& reply, bool white, std::int64_t w_mm, std::int64_t h_mm) {
  ASSERT_EQ(reply.items.size(), 2u);
  ASSERT_EQ(reply.action(), 0) << reply[1].text;
  const Node& t = reply[1];
  ASSERT_EQ(t.kind, KV_VALUE_ARRAY);
  ASSERT_EQ(t.items.size(), 4u);
  EXPECT_EQ(t[0].kind, KV_VALUE_U8_LIST);
  EXPECT_TRUE(is_png(t[0].bytes));
  if (white) {
    EXPECT_EQ(t[1].kind, KV_VALUE_U8_LIST);
    EXPECT_TRUE(is_png(t[1].bytes));
  } else {
    EXPECT_TRUE(t[1].is_null());
  }
  ASSERT_EQ(t[2].items.size(), 2u);
  EXPECT_EQ(t[2][0].kind, KV_VALUE_INT64);
  EXPECT_EQ(t[2][0].number, w_mm);
  EXPECT_EQ(t[2][1].number, h_mm);
  ASSERT_EQ(t[3].items.size(), 2u);
  EXPECT_EQ(t[3][0].kind, KV_VALUE_INT64);
  EXPECT_EQ(t[3][0].number, 72);
  EXPECT_EQ(t[3][1].number, 72);
}

// Every item has exactly one field; percentages come first, then the last item, then [2].
struct StreamShape {
  std::vector<std::int32_t> percents;
  std::optional<std::string> message;
  std::optional<std::string> finished;
};

// Returns a value, so it can only use EXPECT: the ASSERT macros need a void function. Malformed
// messages are therefore recorded as failures and then stepped over by the early return and the
// continue.
StreamShape check_stream(const std::vector<Node>& all) {
  StreamShape s;
  EXPECT_GE(all.size(), 2u);
  if (all.size() < 2) return s;
  EXPECT_EQ(all.back().items.size(), 1u);
  EXPECT_EQ(all.back().action(), 2);
  // The closing [2] is left out of the loop. With five messages, indexes 0 to 3 are items and
  // index 3 is the last one (3 + 2 == 5), the only place where a failure text or the finished path
  // may stand.
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    const Node& m = all[i];
    EXPECT_EQ(m.items.size(), 2u);
    EXPECT_EQ(m.action(), 0);
    const Node& item = m[1];
    EXPECT_EQ(item.items.size(), 3u);
    if (item.items.size() != 3) continue;
    const int set = !item[0].is_null() + !item[1].is_null() + !item[2].is_null();
    EXPECT_EQ(set, 1) << "item " << i;
    const bool last = i + 2 == all.size();
    if (!item[0].is_null()) {
      EXPECT_EQ(item[0].kind, KV_VALUE_INT32);
      EXPECT_FALSE(last) << "a percentage after the last item";
      s.percents.push_back(static_cast<std::int32_t>(item[0].number));
    } else if (!item[1].is_null()) {
      EXPECT_EQ(item[1].kind, KV_VALUE_TEXT);
      EXPECT_TRUE(last);
      s.message = item[1].text;
    } else {
      EXPECT_TRUE(last);
      EXPECT_EQ(item[2].items.size(), 1u);
      EXPECT_EQ(item[2][0].kind, KV_VALUE_TEXT);
      s.finished = item[2][0].text;
    }
  }
  return s;
}

TEST_F(Exports, LoadRepliesWithTheThumbnailAndThePrintSize) {
  const void* e = engine();
  // 100 x 50 pixels at 72 dpi: 35.28 x 17.64 mm.
  expect_thumbnail(load(e, png("rgba.png", 100, 50, true)), true, 35, 18);
  // The sizes are rounded to the nearest millimetre: 35.28 becomes 35 and 17.64 becomes 18.
  // Without alpha the white element is null.
  expect_thumbnail(load(e, png("rgb.png", 100, 50, false)), false, 35, 18);
}

TEST_F(Exports, ThumbnailOfTheLoadedImageAndWithoutOne) {
  const void* e = engine();
  const std::int64_t before = new_port();
  wire_generate_thumbnail(before, shared(e), 500);
  const Node none = wait_reply(before);
  ASSERT_EQ(none.action(), 1);
  EXPECT_EQ(none[1].text, "No image loaded");

  ASSERT_EQ(load(e, png("a.png", 40, 30, true)).action(), 0);
  const std::int64_t port = new_port();
  wire_generate_thumbnail(port, shared(e), 100);
  // The print size follows the loaded image, not the requested 100: 40 px * 25.4 / 72 = 14.11
  // gives 14, and 30 px gives 10.58, so 11.
  expect_thumbnail(wait_reply(port), true, 14, 11);
}

TEST_F(Exports, LoadFailuresAreTheLoadersTexts) {
  const void* e = engine();
  // Neither file is ever written to the folder. The wording is left open; only the ordinary
  // failure, action 1, with some text is required.
  const Node gif = load(e, dir_ / "picture.gif");
  ASSERT_EQ(gif.action(), 1);
  EXPECT_FALSE(gif[1].text.empty());
  const Node missing = load(e, dir_ / "missing.png");
  ASSERT_EQ(missing.action(), 1);
  EXPECT_FALSE(missing[1].text.empty());
}

TEST_F(Exports, ProcessingStreamsPercentagesThenTheFileThenTheEnd) {
  const void* e = engine();
  // Repeated runs: the order holds every time, however the threads interleave.
  kv_native_set_progress_interval_ms(1);
  // The setting is back at 100 before the first run, so the 1 ms interval can reach only the
  // engine created between the two calls; the test relies on an engine taking the interval when it
  // is created.
  const void* fast = engine();
  kv_native_set_progress_interval_ms(100);
  for (const void* which : {e, fast}) {
    for (int run = 0; run < (which == fast ? 3 : 1); ++run) {
      // Processing uses up the loaded image, as the thumbnail test further down shows, so each run
      // has to load it again.
      ASSERT_EQ(load(which, png("p.png", 120, 90, true)).action(), 0);
      const fs::path out = dir_ / ("out" + std::to_string(run) + ".korvane");
      const StreamShape s = check_stream(process(which, out, 144));
      ASSERT_TRUE(s.finished) << s.message.value_or("");
      EXPECT_EQ(*s.finished, out.string());
      // Three values are the least that can hold 0, 99 and 100 and keep the size() - 2 index in
      // range. The loop below then rules out 100 anywhere but at the end.
      ASSERT_GE(s.percents.size(), 3u);
      EXPECT_EQ(s.percents.front(), 0);
      EXPECT_EQ(s.percents[s.percents.size() - 2], 99);
      EXPECT_EQ(s.percents.back(), 100);
      for (std::size_t i = 1; i + 1 < s.percents.size(); ++i) EXPECT_LT(s.percents[i], 100);
      EXPECT_TRUE(fs::exists(out));
    }
  }
}

TEST_F(Exports, ProcessingFailuresAreItemsWithTheDiagnosticForm) {
  const void* e = engine();
  const StreamShape none = check_stream(process(e, dir_ / "x.korvane"));
  // A missing image is reported inside the stream: it comes as an item in the message field,
  // followed by [2], and not as an action 1 reply.
  EXPECT_EQ(none.message, "Failed to process image: RuntimeError(NoImageLoaded)");
  EXPECT_TRUE(none.percents.empty());

  ASSERT_EQ(load(e, png("p.png", 20, 20, false)).action(), 0);
  const fs::path out = dir_ / "no" / "such" / "folder.korvane";
  const StreamShape missing = check_stream(process(e, out));
  ASSERT_TRUE(missing.message);
  EXPECT_EQ(missing.message->rfind("Failed to process image: RuntimeError(IoError(\"", 0), 0u) << *missing.message;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Exports, ReadKorvaneRepliesWithThirteenElements) {
  const void* e = engine();
  struct Case {
    bool alpha;
    bool white;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    ASSERT_EQ(load(e, png("r.png", 72, 36, c.alpha)).action(), 0);
    const fs::path out = dir_ / (c.alpha ? "alpha.korvane" : "plain.korvane");
    ASSERT_TRUE(check_stream(process(e, out, 144)).finished);

    const std::int64_t port = new_port();
    wire_read_korvane(port, text(out.string()));
    const Node reply = wait_reply(port);
    ASSERT_EQ(reply.action(), 0) << reply[1].text;
    const Node& f = reply[1];
    ASSERT_EQ(f.items.size(), 13u);
    EXPECT_EQ(f[0].text, out.string());
    EXPECT_EQ(f[1].kind, KV_VALUE_TEXT);
    EXPECT_EQ(f[1].text, out.filename().string());
    for (int i : {2, 3, 4, 5, 6}) EXPECT_EQ(f[i].kind, KV_VALUE_INT64) << i;
    EXPECT_EQ(f[2].number, 144);  // 72 px at 72 dpi printed at 144 dpi
    // 36 px at 72 dpi is half an inch, which makes 72 px at 144 dpi.
    EXPECT_EQ(f[3].number, 72);
    EXPECT_GT(f[4].number, 1700000000);
    EXPECT_EQ(f[5].number, 144);
    EXPECT_EQ(f[6].number, 144);
    EXPECT_TRUE(f[7].is_null());
    EXPECT_EQ(f[8].kind, KV_VALUE_U32_LIST);
    EXPECT_EQ(f[8].u32, (std::vector<std::uint32_t>{100, 90, 80, 70, 60}));
    EXPECT_EQ(f[9].text, "0.2.4");
    EXPECT_TRUE(is_png(f[10].bytes));
    if (c.white) {
      EXPECT_TRUE(is_png(f[11].bytes));
    } else {
      EXPECT_TRUE(f[11].is_null());
    }
    EXPECT_EQ(f[12].kind, KV_VALUE_U64_LIST);
    EXPECT_EQ(f[12].u64.size(), 5u);
  }
}

TEST_F(Exports, ReadKorvaneOfAnotherFileIsTheContainersText) {
  const fs::path notes = dir_ / "notes.korvane";
  std::ofstream(notes) << "certainly not a print file";
  const std::int64_t port = new_port();
  wire_read_korvane(port, text(notes.string()));
  const Node reply = wait_reply(port);
  ASSERT_EQ(reply.action(), 1);
  EXPECT_EQ(reply[1].text, "InvalidSignature");
}

TEST_F(Exports, InvalidUtf8InAPathBecomesReplacementCharacters) {
  const void* e = engine();
  ASSERT_EQ(load(e, png("u.png", 10, 10, false)).action(), 0);
  // Neither 0xFF nor 0xFE can occur in UTF-8, so each byte turns into one U+FFFD, encoded as EF BF
  // BD. The file is created, and reported, under the replaced name.
  const std::string raw = (dir_ / "out-\xff\xfe.korvane").string();
  const std::int64_t port = new_port();
  wire_process_image(port, shared(e), text(raw), intensities(0, 0, 0, 0, 0), general(72, 72));
  const StreamShape s = check_stream(wait_stream(port));
  const fs::path expected = dir_ / "out-\xEF\xBF\xBD\xEF\xBF\xBD.korvane";
  EXPECT_EQ(s.finished, expected.string());
  EXPECT_TRUE(fs::exists(expected));
}

TEST_F(Exports, TheRecordsDecodeAsTheEngineLogsThem) {
  const void* e = engine();
  struct Case {
    std::string name;
    // Changes a zeroed record; the general text below is what the log must then show for it, with
    // a null pointer printed as None.
    std::function<void(wire_GeneralProcessingParameters*)> fill;
    std::string general;
  };
  const std::vector<Case> cases = {
      {"untouched", [](wire_GeneralProcessingParameters*) {},
       "GeneralProcessingParameters { vdpi: 0, dpi: 0, rgb_input_profile: None, cmyk_input_profile: None, "
       "output_profile: None, icc_transformation: false, no_filter: 0, custom_size: (None, None) }"},
      {"width only",
       [](wire_GeneralProcessingParameters* g) {
         g->vdpi = 720;
         g->dpi = 600;
         g->custom_width = new_box_autoadd_u32_0(10);
       },
       "GeneralProcessingParameters { vdpi: 720, dpi: 600, rgb_input_profile: None, cmyk_input_profile: None, "
       "output_profile: None, icc_transformation: false, no_filter: 0, custom_size: (Some(10), None) }"},
      {"profiles",
       [](wire_GeneralProcessingParameters* g) {
         g->rgb_input_profile = text("/p/rgb.icc");
         g->output_profile = text("/p/out.icc");
         g->icc_transformation = 2;  // any non-zero byte counts as set
         g->no_filter = 3;
         // A box that holds 0 must come out as Some(0); only a null pointer means that no height
         // was given.
         g->custom_height = new_box_autoadd_u32_0(0);
       },
       "GeneralProcessingParameters { vdpi: 0, dpi: 0, rgb_input_profile: Some(\"/p/rgb.icc\"), "
       "cmyk_input_profile: None, output_profile: Some(\"/p/out.icc\"), icc_transformation: true, no_filter: 3, "
       "custom_size: (None, Some(0)) }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(load(e, png("d.png", 8, 8, false)).action(), 0);
    auto* g = new_box_autoadd_general_processing_parameters_0();
    c.fill(g);
    // c refers into cases, so the pointer difference is its index. A different output path per
    // case keeps the search in the log from matching the line of an earlier case.
    const fs::path out = dir_ / ("decode-" + std::to_string(&c - cases.data()) + ".korvane");
    const std::int64_t port = new_port();
    wire_process_image(port, shared(e), text(out.string()), intensities(1, -2, 3, 4, 5), g);
    // The outcome is not looked at, only the stream's form: the untouched record has a resolution
    // of 0, and this test is about the log line alone. Waiting for the end comes before reading
    // the log.
    check_stream(wait_stream(port));
    const std::string expected = "Processing image: ProcessImageParams { output_path: \"" + out.string() +
                                 "\", parameters: ProcessingParameters { intensities: IntensityProcessingParameters "
                                 "{ cyan: 1, magenta: -2, yellow: 3, black: 4, fifth: 5 }, general: " +
                                 c.general + " } }";
    EXPECT_NE(log_text().find(expected), std::string::npos) << expected;
  }
}

TEST_F(Exports, ANullOrDeadHandleAbortsWithUseAfterFree) {
  const void* dead = new_engine();
  // This was the only reference, so dead is now just a stale address, and both the share and the
  // calls below must detect that.
  drop_opaque_RwLockVintrel(dead);
  EXPECT_EQ(share_opaque_RwLockVintrel(dead), nullptr);
  for (const void* address : {static_cast<const void*>(nullptr), dead}) {
    std::vector<std::int64_t> ports;
    ports.push_back(new_port());
    // Each call gets a bare address with no reference behind it; the text lists and records it
    // carries must be freed all the same, which TearDown() checks.
    wire_load_image(ports.back(), wire_RwLockVintrel{address}, text("/x.png"), 10);
    ports.push_back(new_port());
    wire_generate_thumbnail(ports.back(), wire_RwLockVintrel{address}, 10);
    ports.push_back(new_port());
    wire_process_image(ports.back(), wire_RwLockVintrel{address}, text("/x.korvane"), intensities(0, 0, 0, 0, 0),
                       general(72, 72));
    for (std::int64_t port : ports) {
      const auto all = wait_stream(port);
      ASSERT_EQ(all.size(), 1u) << "no [2] after an abort";
      ASSERT_EQ(all[0].action(), 3);
      EXPECT_EQ(all[0][1].text, "Use after free.");
    }
  }
}

TEST_F(Exports, AnAbortInsideTheLockPoisonsTheObjectForGood) {
  const void* e = engine();
  ASSERT_EQ(load(e, png("a.png", 16, 16, false)).action(), 0);
  // A text returned by the hook aborts the operation at that point. At KV_TEST_HOOK_LOCKED the
  // lock is held, which is what poisons it; null lets the operation go on.
  set_hook([](const std::string& task, std::int64_t, int point) -> const char* {
    return task == "generate_thumbnail" && point == KV_TEST_HOOK_LOCKED ? "worker gave up" : nullptr;
  });
  const std::int64_t aborted = new_port();
  wire_generate_thumbnail(aborted, shared(e), 10);
  const auto abort = wait_stream(aborted);
  ASSERT_EQ(abort.size(), 1u);
  EXPECT_EQ(abort[0].action(), 3);
  EXPECT_EQ(abort[0][1].text, "worker gave up");
  set_hook(nullptr);

  // The second round shows that failed calls, a failed load among them, do not clear the poison.
  // These are ordinary failures, and each export words them its own way: load adds a prefix, the
  // thumbnail gives the bare text, and processing sends a fixed text as a stream item.
  for (int round = 0; round < 2; ++round) {
    const Node loaded = load(e, png("b.png", 16, 16, false));
    ASSERT_EQ(loaded.action(), 1);
    EXPECT_EQ(loaded[1].text, std::string("Failed to acquire write lock: ") + kPoisoned);
    const std::int64_t thumb = new_port();
    wire_generate_thumbnail(thumb, shared(e), 10);
    const Node t = wait_reply(thumb);
    ASSERT_EQ(t.action(), 1);
    EXPECT_EQ(t[1].text, kPoisoned);
    const StreamShape p = check_stream(process(e, dir_ / "p.korvane"));
    EXPECT_EQ(p.message, "Failed to acquire write lock");
    EXPECT_TRUE(p.percents.empty());
  }
  // A new object is not affected.
  expect_thumbnail(load(engine(), png("c.png", 16, 16, false)), false, 6, 6);
  // The abort was recorded like every abort.
  EXPECT_NE(log_text().find("task generate_thumbnail aborted: worker gave up"), std::string::npos);
}

TEST_F(Exports, TheEngineLogPrintsItsRecordsASecondInitAndAbortsOnStandardOutput) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const std::int64_t again = new_port();
  // The reply is a success although the logger is already installed; the error goes only to the
  // output.
  wire_init(again);
  const Node reply = wait_reply(again);
  set_hook([](const std::string& task, std::int64_t, int point) -> const char* {
    return task == "read_korvane" && point == KV_TEST_HOOK_START ? "reader gave up" : nullptr;
  });
  const std::int64_t aborted = new_port();
  wire_read_korvane(aborted, text((dir_ / "x.korvane").string()));
  const auto abort = wait_stream(aborted);
  set_hook(nullptr);
  // The reply can come before the operation ends, so both operations must be finished before the
  // capture stops, or late lines would be missed.
  wait_end(again);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(reply.action(), 0);
  ASSERT_EQ(abort.size(), 1u);
  EXPECT_EQ(abort[0].action(), 3);
  for (const char* line :
       {"Error initializing logger: AlreadyInstalled(", " INFO vintrel::log: tracing successfully set up",
        "panic occurred: AbortInfo { ", "backtrace: \n", "task read_korvane aborted: reader gave up"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    EXPECT_EQ(err.find(line), std::string::npos) << line << " in\n" << err;
  }
}

TEST_F(Exports, TheObjectGoesExactlyWithItsLastReference) {
  const std::size_t before = kv_native_live_engine_objects();
  const void* e = new_engine();
  EXPECT_EQ(kv_native_live_engine_objects(), before + 1);
  EXPECT_EQ(share_opaque_RwLockVintrel(e), e);
  drop_opaque_RwLockVintrel(e);

  // A call in flight keeps the object although the application dropped its own reference.
  Gate gate;
  set_hook([&gate](const std::string& task, std::int64_t port, int point) -> const char* {
    if (task == "generate_thumbnail" && point == KV_TEST_HOOK_LOCKED) gate.arrive(port);
    return nullptr;
  });
  const std::int64_t port = new_port();
  wire_generate_thumbnail(port, shared(e), 10);
  ASSERT_TRUE(gate.wait_for(1));
  // The application's last reference goes while the call is held inside the lock; from here on
  // only the call's own reference keeps the object.
  drop_opaque_RwLockVintrel(e);
  EXPECT_EQ(kv_native_live_engine_objects(), before + 1);
  gate.open();
  wait_end(port);
  EXPECT_EQ(kv_native_live_engine_objects(), before);
  EXPECT_EQ(share_opaque_RwLockVintrel(e), nullptr);

  // Passing the handle without a reference of its own hands over the last one.
  const void* f = new_engine();
  const std::int64_t last = new_port();
  // f goes in without shared(), so the reference from new_engine() passes to the call. Dropping f
  // afterwards would release a reference the test no longer has.
  wire_generate_thumbnail(last, wire_RwLockVintrel{f}, 10);
  wait_end(last);
  EXPECT_EQ(kv_native_live_engine_objects(), before);
}

TEST_F(Exports, AThumbnailDuringProcessingWaitsForIt) {
  const void* e = engine();
  ASSERT_EQ(load(e, png("w.png", 64, 64, true)).action(), 0);
  Gate processing;
  Gate thumbnail_started;
  set_hook([&](const std::string& task, std::int64_t port, int point) -> const char* {
    if (task == "process_image" && point == KV_TEST_HOOK_LOCKED) processing.arrive(port);
    if (task == "generate_thumbnail" && point == KV_TEST_HOOK_START) {
      // This gate only signals the arrival. Opening it first lets arrive() return at once, so the
      // thumbnail goes on to wait for the lock itself and not for the test.
      thumbnail_started.open();
      thumbnail_started.arrive(port);
    }
    return nullptr;
  });
  const std::int64_t process_port = new_port();
  wire_process_image(process_port, shared(e), text((dir_ / "w.korvane").string()), intensities(0, 0, 0, 0, 0),
                     general(72, 72));
  ASSERT_TRUE(processing.wait_for(1));
  const std::int64_t thumb_port = new_port();
  wire_generate_thumbnail(thumb_port, shared(e), 10);
  ASSERT_TRUE(thumbnail_started.wait_for(1));
  EXPECT_TRUE(messages(thumb_port).empty());
  processing.open();
  const auto stream = wait_stream(process_port);
  ASSERT_TRUE(check_stream(stream).finished);
  // It ran after the processing had released the image.
  const Node t = wait_reply(thumb_port);
  ASSERT_EQ(t.action(), 1);
  // Processing took the image out, so this text proves the order: a thumbnail made first would
  // have succeeded with the image loaded above.
  EXPECT_EQ(t[1].text, "No image loaded");
}

TEST_F(Exports, FourOperationsRunAtOnceAndStartInQueueOrder) {
  Gate gate;
  set_hook([&gate](const std::string& task, std::int64_t port, int point) -> const char* {
    if (task == "read_korvane" && point == KV_TEST_HOOK_START) gate.arrive(port);
    return nullptr;
  });
  std::vector<std::int64_t> ports;
  for (int i = 0; i < 4; ++i) {
    ports.push_back(new_port());
    wire_read_korvane(ports.back(), text((dir_ / "none.korvane").string()));
  }
  // Each of the four stays blocked in the hook until open(), so the count can reach four only if
  // four threads run at once.
  ASSERT_TRUE(gate.wait_for(4)) << "four operations run at the same time";
  for (int i = 0; i < 3; ++i) {
    ports.push_back(new_port());
    wire_read_korvane(ports.back(), text((dir_ / "none.korvane").string()));
  }
  gate.open();
  for (std::int64_t port : ports) wait_end(port);
  auto started = gate.arrived();
  ASSERT_EQ(started.size(), ports.size());
  // The first four queued are the four that ran at once; the others started only after them.
  std::sort(started.begin(), started.begin() + 4);
  // Inside a group the arrival order depends on the threads, so each is sorted before comparing.
  // This needs new_port() to hand out rising numbers. If the fifth call had arrived among the
  // first four, its port would sort into the wrong group and the lists would differ.
  std::sort(started.begin() + 4, started.end());
  EXPECT_EQ(started, ports);
}

}  // namespace
}  // namespace kv::test
