/*
 * Collects what the bridge posts, and the end of each task, in one process-wide inbox, so that a
 * test can start an asynchronous call and wait for its outcome. A test takes a fresh port, hands
 * it to a wire call and then waits on that port for messages or for the end. The post function and
 * the hook write under the inbox's mutex and notify its condition variable, on which the waits
 * sleep. Before the first test, the environment redirects the folders, registers both callbacks
 * and only then initialises the bridge.
 */
#include "native_harness.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "imaging_fixtures.h"

namespace kv::test {
namespace fs = std::filesystem;
namespace {

// Upper bound for a wait that should succeed. Waits return as soon as their condition holds, so
// only a failing run takes this long.
constexpr auto kSafetyLimit = std::chrono::seconds(60);

// The mutex guards every other field. Messages stay in arrival order and are not removed by
// reading, so a port can be read repeatedly.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::int64_t, std::vector<Node>> messages;
  std::set<std::int64_t> ended;
  // Ports handed out by new_port(), which wait_all_ended() compares with the ended ones.
  std::set<std::int64_t> issued;
  Hook hook;
};

// Deliberately never deleted, so a thread that still posts while the process exits finds a live
// mutex.
Inbox& inbox() {
  static Inbox* i = new Inbox;
  return *i;
}

// Copies a message deeply, arrays recursively, so the node holds no pointer into the sender's
// memory.
Node copy(const KvValue& v) {
  Node n;
  n.kind = v.kind;
  switch (v.kind) {
    case KV_VALUE_INT32:
      n.number = v.as.int32;
      break;
    case KV_VALUE_INT64:
      n.number = v.as.int64;
      break;
    case KV_VALUE_TEXT:
      n.text.assign(v.as.text.data, v.as.text.length);
      // Text must have a terminator just past its length: for length 3, data[3] is zero.
      EXPECT_EQ(v.as.text.data[v.as.text.length], '\0');
      break;
    case KV_VALUE_ARRAY:
      for (std::size_t i = 0; i < v.as.array.length; ++i) n.items.push_back(copy(v.as.array.items[i]));
      break;
    case KV_VALUE_U8_LIST:
      n.bytes.assign(v.as.u8_list.data, v.as.u8_list.data + v.as.u8_list.length);
      break;
    case KV_VALUE_U32_LIST:
      n.u32.assign(v.as.u32_list.data, v.as.u32_list.data + v.as.u32_list.length);
      break;
    case KV_VALUE_U64_LIST:
      n.u64.assign(v.as.u64_list.data, v.as.u64_list.data + v.as.u64_list.length);
      break;
    // Kinds without a payload case keep just their kind.
    default:
      break;
  }
  return n;
}

bool post_to_inbox(std::int64_t port, const KvValue* message) {
  // Copied before locking, so a large message does not hold up the waiting tests.
  Node n = copy(*message);
  auto& box = inbox();
  {
    std::lock_guard lock(box.mutex);
    box.messages[port].push_back(std::move(n));
  }
  box.changed.notify_all();
  return true;
}

const char* hook_trampoline(const char* task, std::int64_t port, int point, void*) {
  auto& box = inbox();
  Hook hook;
  {
    std::lock_guard lock(box.mutex);
    // The hook is copied out and called without the lock, so it may block or use the harness's own
    // functions, which take the same non-recursive mutex.
    hook = box.hook;
  }
  const char* result = hook ? hook(task, port, point) : nullptr;
  if (point == KV_TEST_HOOK_END) {
    {
      std::lock_guard lock(box.mutex);
      // Recorded after the hook has returned, so whoever waits for the end knows that the hook is
      // done with that port.
      box.ended.insert(port);
    }
    box.changed.notify_all();
  }
  return result;
}

fs::path g_root;

class BridgeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* base = std::getenv("KV_TEST_TMP");
    // The process id keeps parallel runs apart; a folder left by an earlier process with the same
    // id is cleared first.
    g_root =
        fs::path(base && *base ? base : fs::temp_directory_path().string()) / ("native-" + std::to_string(::getpid()));
    fs::remove_all(g_root);
    fs::create_directories(g_root / "home");
    // The engine's folders (log, temporary) live under the run's own folder.
    ::setenv("HOME", (g_root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (g_root / "cache").c_str(), 1);
    ::setenv("NO_COLOR", "1", 1);
    // Must precede wire_init(), whose reply arrives through this function; otherwise the wait
    // below would run into the limit.
    kv_bridge_store_post_function(&post_to_inbox);
    kv_native_set_test_hook(&hook_trampoline, nullptr);
    const std::int64_t port = new_port();
    wire_init(port);
    const Node reply = wait_reply(port);
    ASSERT_EQ(reply.items.size(), 2u);
    ASSERT_EQ(reply.action(), 0);
    ASSERT_TRUE(reply[1].is_null());
  }
  void TearDown() override {
    std::error_code ec;
    // The error code overload keeps a failed deletion from throwing during teardown.
    fs::remove_all(g_root, ec);
  }
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object.
[[maybe_unused]] auto* const g_environment = ::testing::AddGlobalTestEnvironment(new BridgeEnvironment);

}  // namespace

// Makes the inbox the receiver again after another post function was registered.
void restore_post_function() { kv_bridge_store_post_function(&post_to_inbox); }

// Ports count up from 1000 and are not reused, so messages of different operations never mix. A
// port whose operation never ends makes wait_all_ended() fail.
std::int64_t new_port() {
  static std::atomic<std::int64_t> next{1000};
  const std::int64_t port = next++;
  auto& box = inbox();
  std::lock_guard lock(box.mutex);
  box.issued.insert(port);
  return port;
}

void wait_all_ended() {
  auto& box = inbox();
  std::unique_lock lock(box.mutex);
  const bool ended = box.changed.wait_for(lock, kSafetyLimit, [&] {
    // std::includes needs sorted ranges, which sets provide. With 1000 and 1001 issued and 1000
    // ended, it keeps waiting.
    return std::includes(box.ended.begin(), box.ended.end(), box.issued.begin(), box.issued.end());
  });
  EXPECT_TRUE(ended) << "an operation did not end";
}

// Takes a snapshot without waiting; a port with no messages gives an empty list.
std::vector<Node> messages(std::int64_t port) {
  auto& box = inbox();
  std::lock_guard lock(box.mutex);
  auto it = box.messages.find(port);
  return it == box.messages.end() ? std::vector<Node>{} : it->second;
}

// Returns all messages present, possibly more than asked for, or fewer after a timeout, which is
// also reported as a failure.
std::vector<Node> wait_messages(std::int64_t port, std::size_t count) {
  auto& box = inbox();
  std::unique_lock lock(box.mutex);
  const bool arrived = box.changed.wait_for(lock, kSafetyLimit, [&] { return box.messages[port].size() >= count; });
  EXPECT_TRUE(arrived) << "port " << port << " has " << box.messages[port].size() << " of " << count << " messages";
  return box.messages[port];
}

Node wait_reply(std::int64_t port) {
  auto all = wait_messages(port, 1);
  // After a timeout the caller gets a default node, not a read from an empty list.
  return all.empty() ? Node{} : all.front();
}

void wait_end(std::int64_t port) {
  auto& box = inbox();
  std::unique_lock lock(box.mutex);
  const bool ended = box.changed.wait_for(lock, kSafetyLimit, [&] { return box.ended.count(port) > 0; });
  EXPECT_TRUE(ended) << "operation of port " << port << " did not end";
}

// Reports a timeout through its result, not as a failure, so a test can also check that an
// operation is still running.
bool ended_within(std::int64_t port, std::chrono::milliseconds limit) {
  auto& box = inbox();
  std::unique_lock lock(box.mutex);
  return box.changed.wait_for(lock, limit, [&] { return box.ended.count(port) > 0; });
}

// Waiting for the end spares the caller from knowing the number of messages.
std::vector<Node> wait_stream(std::int64_t port) {
  wait_end(port);
  return messages(port);
}

// An empty hook removes the current one. A call already under way finishes with its own copy.
void set_hook(Hook hook) {
  auto& box = inbox();
  std::lock_guard lock(box.mutex);
  box.hook = std::move(hook);
}

wire_uint_8_list* text(const std::string& bytes) {
  wire_uint_8_list* list = new_uint_8_list_0(static_cast<std::int32_t>(bytes.size()));
  // The list holds the bytes without a terminator; for an empty string its data pointer is not
  // touched.
  if (!bytes.empty()) std::memcpy(list->data, bytes.data(), bytes.size());
  return list;
}

const void* new_engine() {
  const std::int64_t port = new_port();
  wire_get_vintrel(port);
  const Node reply = wait_reply(port);
  EXPECT_EQ(reply.action(), 0);
  const Node& handle = reply[1];
  EXPECT_EQ(handle.items.size(), 2u);
  EXPECT_EQ(handle[0].kind, KV_VALUE_INT64);
  EXPECT_EQ(handle[1].kind, KV_VALUE_INT64);
  // The first number of the pair is the engine's address, which shared() turns into a handle for
  // each call.
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(handle[0].number));
}

wire_RwLockVintrel shared(const void* address) {
  wire_RwLockVintrel w = new_RwLockVintrel();
  w.address = share_opaque_RwLockVintrel(address);
  return w;
}

wire_IntensityProcessingParameters* intensities(int c, int m, int y, int k, int f) {
  auto* p = new_box_autoadd_intensity_processing_parameters_0();
  *p = {c, m, y, k, f};
  return p;
}

wire_GeneralProcessingParameters* general(std::uint32_t vdpi, std::uint32_t dpi) {
  auto* p = new_box_autoadd_general_processing_parameters_0();
  p->vdpi = vdpi;
  p->dpi = dpi;
  return p;
}

// Follows from the XDG_DATA_HOME that the environment sets.
fs::path log_dir() { return g_root / "data" / "vintrel"; }

std::string log_text() {
  std::string all;
  std::error_code ec;
  // With the error code, a missing folder yields no entries and thus an empty text.
  for (const auto& entry : fs::directory_iterator(log_dir(), ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    all += s.str();
  }
  return all;
}

void write_test_png(const fs::path& p, std::uint32_t width, std::uint32_t height, bool alpha) {
  PngFixture fixture;
  fixture.width = width;
  fixture.height = height;
  fixture.color_type = alpha ? 6 : 2;  // RGBA or RGB
  // Widened before multiplying, to avoid 32-bit overflow. A 10 by 20 RGBA image takes 800 samples,
  // with 330 as the second argument.
  fixture.samples = noise(std::size_t{width} * height * (alpha ? 4 : 3), width * 31 + height);
  write_png(p, fixture);
}

Node load(const void* engine, const fs::path& image, std::uint32_t pixels) {
  const std::int64_t port = new_port();
  wire_load_image(port, shared(engine), text(image.string()), pixels);
  // Waits for the end first, so the operation is over when its first message is returned.
  wait_end(port);
  return wait_reply(port);
}

std::vector<Node> process(const void* engine, const fs::path& output, std::uint32_t dpi) {
  const std::int64_t port = new_port();
  wire_process_image(port, shared(engine), text(output.string()), intensities(100, 90, 80, 70, 60), general(dpi, dpi));
  return wait_stream(port);
}

bool is_png(const std::vector<std::uint8_t>& bytes) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The size is checked before the comparison reads eight bytes; a signature with nothing after it
  // does not count.
  return bytes.size() > 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

}  // namespace kv::test
