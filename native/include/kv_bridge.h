#ifndef KV_BRIDGE_H
#define KV_BRIDGE_H
/* The bridge runtime between the application and the native library: the function the library
 * posts replies through, the value tree of a reply, persistent references to application
 * objects and the frees of buffers handed over without copying. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* The library is built with hidden visibility; only what carries this mark is exported. */
#ifndef KV_NATIVE_API
#define KV_NATIVE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The kinds of a reply value. */
typedef enum KvValueKind {
  KV_VALUE_NULL = 0,
  KV_VALUE_INT32 = 1,
  KV_VALUE_INT64 = 2,
  KV_VALUE_TEXT = 3,    /* UTF-8, `length` bytes, followed by a zero byte that `length` omits */
  KV_VALUE_ARRAY = 4,   /* `length` values */
  KV_VALUE_U8_LIST = 5, /* typed lists: `length` elements */
  KV_VALUE_U32_LIST = 6,
  KV_VALUE_U64_LIST = 7
} KvValueKind;

/* One node of a reply. A reply message is an array whose first element is an int32: [0, value]
 * success (or one stream item), [1, text] failure, [2] end of a stream, [3, text] abort. */
struct KvValue {
  int32_t kind; /* KvValueKind */
  union {
    int32_t int32;
    int64_t int64;
    struct {
      const char* data;
      size_t length;
    } text;
    struct {
      const struct KvValue* items;
      size_t length;
    } array;
    struct {
      const uint8_t* data;
      size_t length;
    } u8_list;
    struct {
      const uint32_t* data;
      size_t length;
    } u32_list;
    struct {
      const uint64_t* data;
      size_t length;
    } u64_list;
  } as;
};

/* Posts one reply to a port of the application; may be called from any thread of the library.
 * The library owns `message` and frees it when the call returns, so the application copies what
 * it needs first. Returns whether the application took the message. */
typedef bool (*KvPostFunction)(int64_t port, const struct KvValue* message);

/* Stores the post function; until it is called every reply is dropped. */
KV_NATIVE_API void kv_bridge_store_post_function(KvPostFunction post);
/* Initialises the library's access to the application runtime from the table that runtime
 * passes (may be null: this library needs nothing from it); returns the runtime's status,
 * 0 on success. */
KV_NATIVE_API intptr_t kv_bridge_init_runtime(void* runtime_api);

/* Persistent references to application objects. A handle is never 0; resolving an unknown or
 * deleted handle gives null. */
KV_NATIVE_API uintptr_t kv_bridge_new_persistent(void* object);
KV_NATIVE_API void* kv_bridge_resolve_persistent(uintptr_t handle);
KV_NATIVE_API void kv_bridge_delete_persistent(uintptr_t handle);

/* Frees a buffer of `length` elements that the library handed over without copying (allocated
 * with malloc). Null is ignored. */
KV_NATIVE_API void kv_bridge_free_zero_copy_i8(int8_t* data, uintptr_t length);
KV_NATIVE_API void kv_bridge_free_zero_copy_u8(uint8_t* data, uintptr_t length);
KV_NATIVE_API void kv_bridge_free_zero_copy_i16(int16_t* data, uintptr_t length);
KV_NATIVE_API void kv_bridge_free_zero_copy_u16(uint16_t* data, uintptr_t length);
KV_NATIVE_API void kv_bridge_free_zero_copy_i32(int32_t* data, uintptr_t length);
KV_NATIVE_API void kv_bridge_free_zero_copy_u32(uint32_t* data, uintptr_t length);
KV_NATIVE_API void kv_bridge_free_zero_copy_i64(int64_t* data, uintptr_t length);
KV_NATIVE_API void kv_bridge_free_zero_copy_u64(uint64_t* data, uintptr_t length);
KV_NATIVE_API void kv_bridge_free_zero_copy_f32(float* data, uintptr_t length);
KV_NATIVE_API void kv_bridge_free_zero_copy_f64(double* data, uintptr_t length);

/* Frees a reply value a synchronous call would return; no call of this interface is synchronous. */
typedef struct WireSyncReturnStruct* WireSyncReturn;
KV_NATIVE_API void free_WireSyncReturn(WireSyncReturn value);

#ifdef __cplusplus
}
#endif
#endif
