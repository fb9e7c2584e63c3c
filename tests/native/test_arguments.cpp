// The argument records: layouts, allocation exports, and arguments the library refuses instead
// of reading memory it does not own.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "native_harness.h"

namespace kv::test {
namespace {

// The application compiles against the same header; its view of the layouts must match.
static_assert(sizeof(wire_uint_8_list) == 16 && offsetof(wire_uint_8_list, length) == 8);
static_assert(sizeof(wire_RwLockVintrel) == 8);
static_assert(sizeof(wire_IntensityProcessingParameters) == 20 &&
              offsetof(wire_IntensityProcessingParameters, fifth) == 16);
// Two 4-byte resolutions and three profile pointers fill bytes 0 to 31 (8 + 24), so the flag lands
// at 32 and no_filter right behind it at 33. The next field is a pointer and needs 8-byte
// alignment, hence the gap up to 40. Changing a size or the order on one side only would make the
// library read the wrong bytes.
static_assert(sizeof(wire_GeneralProcessingParameters) == 56 &&
              offsetof(wire_GeneralProcessingParameters, icc_transformation) == 32 &&
              offsetof(wire_GeneralProcessingParameters, no_filter) == 33 &&
              offsetof(wire_GeneralProcessingParameters, custom_width) == 40 &&
              offsetof(wire_GeneralProcessingParameters, custom_height) == 48);

TEST(Allocations, StartZeroedAndOwnedByTheCaller) {
  wire_RwLockVintrel handle = new_RwLockVintrel();
  EXPECT_EQ(handle.address, nullptr);

  wire_GeneralProcessingParameters* g = new_box_autoadd_general_processing_parameters_0();
  const std::vector<unsigned char> zeros(sizeof *g, 0);
  EXPECT_EQ(std::memcmp(g, zeros.data(), sizeof *g), 0);
  wire_IntensityProcessingParameters* i = new_box_autoadd_intensity_processing_parameters_0();
  EXPECT_EQ(std::memcmp(i, zeros.data(), sizeof *i), 0);
  std::uint32_t* box = new_box_autoadd_u32_0(4000000000u);
  EXPECT_EQ(*box, 4000000000u);
  wire_uint_8_list* list = new_uint_8_list_0(5);
  EXPECT_EQ(list->length, 5);
  EXPECT_EQ(std::memcmp(list->data, "\0\0\0\0\0", 5), 0);
  wire_uint_8_list* empty = new_uint_8_list_0(0);
  EXPECT_EQ(empty->length, 0);
  // Counts one for each record, the box and each list, including the empty one: 2 + 1 + 2 = 5. The
  // handle is a plain value and does not count, and a list's data buffer is not counted apart from
  // its list.
  EXPECT_EQ(kv_native_outstanding_arguments(), 5u);

  // Handing them to a call gives them to the library, which frees all of them.
  g->custom_width = box;
  // The box and the empty list now hang off the general record, so the call must follow its
  // pointers to free them; the other list travels as the output path.
  g->output_profile = empty;
  const std::int64_t port = new_port();
  // The null handle makes the operation abort, yet the arguments still change owner. The count is
  // read only after wait_end(), since a reply can arrive before everything is released.
  wire_process_image(port, wire_RwLockVintrel{nullptr}, list, i, g);
  wait_end(port);
  EXPECT_EQ(kv_native_outstanding_arguments(), 0u);
}

TEST(Allocations, ANegativeLengthGivesNothing) {
  EXPECT_EQ(new_uint_8_list_0(-1), nullptr);
  EXPECT_EQ(new_uint_8_list_0(INT32_MIN), nullptr);
  EXPECT_EQ(kv_native_outstanding_arguments(), 0u);
}

struct Refusal {
  std::string name;
  std::function<void(std::int64_t port)> call;
  std::string text;
};

TEST(Arguments, RefusedArgumentsAbortTheCallAndAreFreed) {
  const void* engine = new_engine();
  std::vector<Refusal> cases = {
      {"null image path", [engine](std::int64_t p) { wire_load_image(p, shared(engine), nullptr, 10); },
       "invalid argument image: null pointer"},
      {"negative length",
       [engine](std::int64_t p) {
         wire_uint_8_list* l = text("abc");
         l->length = -3;
         wire_load_image(p, shared(engine), l, 10);
       },
       "invalid argument image: negative length -3"},
      {"length beyond the buffer",
       [](std::int64_t p) {
         wire_uint_8_list* l = text("abc");
         l->length = 4096;
         wire_read_korvane(p, l);
       },
       "invalid argument path: length beyond the allocated buffer"},
      {"buffer of the caller",
       [](std::int64_t p) {
         // Static, because the call may still look at the pointer after this lambda has returned.
         static std::uint8_t own[4] = {'a', 'b', 'c', 'd'};
         wire_uint_8_list* l = text("abcd");
         std::uint8_t* ours = l->data;
         l->data = own;
         wire_read_korvane(p, l);
         (void)ours;  // freed by the library with the list
       },
       "invalid argument path: buffer replaced"},
      {"list of the caller",
       [](std::int64_t p) {
         static std::uint8_t bytes[3] = {'a', 'b', 'c'};
         // Pointer and length agree here, so only the list's own address can give it away as
         // foreign.
         static wire_uint_8_list own{bytes, 3};
         wire_read_korvane(p, &own);
       },
       "invalid argument path: not a list of this library, or passed before"},
      {"null path", [](std::int64_t p) { wire_read_korvane(p, nullptr); }, "invalid argument path: null pointer"},
      {"null records",
       [engine](std::int64_t p) { wire_process_image(p, shared(engine), text("/o.korvane"), nullptr, nullptr); },
       "invalid argument intensities: null pointer"},
      {"null general record",
       [engine](std::int64_t p) {
         // With both records null the case above names intensities, so that record is checked
         // first; general is named only once intensities is valid.
         wire_process_image(p, shared(engine), text("/o.korvane"), intensities(0, 0, 0, 0, 0), nullptr);
       },
       "invalid argument general: null pointer"},
      {"profile with a negative length",
       [engine](std::int64_t p) {
         wire_GeneralProcessingParameters* g = general(72, 72);
         g->cmyk_input_profile = text("/c.icc");
         g->cmyk_input_profile->length = -1;
         // A valid box beside the broken profile: the refusal must still free it, which the zero
         // count in the loop below checks.
         g->custom_width = new_box_autoadd_u32_0(10);
         wire_process_image(p, shared(engine), text("/o.korvane"), intensities(0, 0, 0, 0, 0), g);
       },
       "invalid argument cmyk_input_profile: negative length -1"},
      {"box of the caller",
       [engine](std::int64_t p) {
         static std::uint32_t own = 10;
         wire_GeneralProcessingParameters* g = general(72, 72);
         g->custom_height = &own;
         wire_process_image(p, shared(engine), text("/o.korvane"), intensities(0, 0, 0, 0, 0), g);
       },
       "invalid argument custom_height: not a box of this library, or passed before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t port = new_port();
    c.call(port);
    // wait_stream() returns after the operation has ended, so the argument count below is final.
    // One message means that even a refused process_image posts no closing [2].
    const auto all = wait_stream(port);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].action(), 3);
    EXPECT_EQ(all[0][1].text, c.text);
    EXPECT_EQ(kv_native_outstanding_arguments(), 0u);
  }
  // Every call released the reference it carried.
  EXPECT_EQ(share_opaque_RwLockVintrel(engine), engine);
  // One drop for the reference from new_engine() and one for the share just above. If a refused
  // call had kept its reference, the object would survive both and the last share would return its
  // address instead of null.
  drop_opaque_RwLockVintrel(engine);
  drop_opaque_RwLockVintrel(engine);
  EXPECT_EQ(share_opaque_RwLockVintrel(engine), nullptr);
}

TEST(Arguments, AListPassedTwiceIsRefusedTheSecondTime) {
  wire_uint_8_list* l = text("/nowhere.korvane");
  const std::int64_t first = new_port();
  wire_read_korvane(first, l);
  EXPECT_EQ(wait_reply(first).action(), 1);
  const std::int64_t second = new_port();
  // The first call took the list over, so l is only an address here; the library has to recognise
  // it as spent without reading through it.
  wire_read_korvane(second, l);
  const Node reply = wait_reply(second);
  EXPECT_EQ(reply.action(), 3);
  EXPECT_EQ(reply[1].text, "invalid argument path: not a list of this library, or passed before");
}

TEST(Arguments, AnEmptyTextIsAnEmptyPath) {
  const std::int64_t port = new_port();
  wire_read_korvane(port, text(""));
  const Node reply = wait_reply(port);
  ASSERT_EQ(reply.action(), 1);
  // The empty path reaches the file access and fails there as an ordinary failure, action 1, not
  // as a refused argument, action 3. Only the start of the text is compared.
  EXPECT_EQ(reply[1].text.rfind("IoError(", 0), 0u) << reply[1].text;
}

TEST(Bridge, RepliesWithoutAPostFunctionAreDropped) {
  kv_bridge_store_post_function(nullptr);
  const std::size_t before = kv_native_live_engine_objects();
  const std::int64_t port = new_port();
  wire_get_vintrel(port);
  // No message will come, so waiting for a reply would run into the safety limit; the end of the
  // operation is the only signal.
  wait_end(port);
  // The handle nobody received is not kept alive.
  EXPECT_EQ(kv_native_live_engine_objects(), before);
  EXPECT_TRUE(messages(port).empty());
  restore_post_function();
}

TEST(Bridge, PersistentReferencesAndFrees) {
  int object = 0;
  const uintptr_t h = kv_bridge_new_persistent(&object);
  EXPECT_NE(h, 0u);
  EXPECT_EQ(kv_bridge_resolve_persistent(h), &object);
  kv_bridge_delete_persistent(h);
  EXPECT_EQ(kv_bridge_resolve_persistent(h), nullptr);
  EXPECT_EQ(kv_bridge_init_runtime(nullptr), 0);
  kv_bridge_free_zero_copy_u8(static_cast<uint8_t*>(std::malloc(8)), 8);
  kv_bridge_free_zero_copy_f64(nullptr, 0);
  free_WireSyncReturn(nullptr);
}

}  // namespace
}  // namespace kv::test
