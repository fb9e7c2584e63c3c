#pragma once
// The test side of the bridge: a post function that copies every reply into an inbox per port,
// hooks that follow the operations, and helpers that build the argument records.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kv_native.h"
#include "kv_native_testing.h"

namespace kv::test {

// A deep copy of one posted value.
struct Node {
  int kind = KV_VALUE_NULL;
  std::int64_t number = 0;  // int32 and int64
  std::string text;
  std::vector<Node> items;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> u32;
  std::vector<std::uint64_t> u64;

  bool is_null() const { return kind == KV_VALUE_NULL; }
  const Node& operator[](std::size_t i) const { return items.at(i); }
  // The reply's action: element 0 of the message.
  int action() const { return static_cast<int>(items.at(0).number); }
};

std::int64_t new_port();
// Stores the harness's post function again (after a test removed it).
void restore_post_function();
// The messages posted to the port so far.
std::vector<Node> messages(std::int64_t port);
// Waits until the port has at least `count` messages (a safety limit fails the test instead of
// hanging); returns them.
std::vector<Node> wait_messages(std::int64_t port, std::size_t count);
Node wait_reply(std::int64_t port);
// Waits until the operation of the port has ended (everything posted and released).
void wait_end(std::int64_t port);
// Waits up to `limit` for the operation of the port to end; whether it did.
bool ended_within(std::int64_t port, std::chrono::milliseconds limit);
// Waits until every operation started with a port of new_port() has ended.
void wait_all_ended();
// The messages of a stream up to and including [2], after the operation ended.
std::vector<Node> wait_stream(std::int64_t port);

// The hook seen by the tests; null: none. Runs on pool threads.
using Hook = std::function<const char*(const std::string& task, std::int64_t port, int point)>;
void set_hook(Hook hook);

// A fresh list holding the bytes.
wire_uint_8_list* text(const std::string& bytes);

// A new engine object's handle address.
const void* new_engine();
wire_RwLockVintrel shared(const void* address);

// Records of process_image.
wire_IntensityProcessingParameters* intensities(int c, int m, int y, int k, int f);
wire_GeneralProcessingParameters* general(std::uint32_t vdpi, std::uint32_t dpi);

// The folder of this run's engine log, and all its text.
std::filesystem::path log_dir();
std::string log_text();

// A small PNG; alpha gives a white layer.
void write_test_png(const std::filesystem::path& p, std::uint32_t width, std::uint32_t height, bool alpha);

// Load, process and their replies, for one engine object.
Node load(const void* engine, const std::filesystem::path& image, std::uint32_t pixels = 1000);
std::vector<Node> process(const void* engine, const std::filesystem::path& output, std::uint32_t dpi = 72);

bool is_png(const std::vector<std::uint8_t>& bytes);

}  // namespace kv::test
