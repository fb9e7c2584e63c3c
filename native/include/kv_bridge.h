#ifndef KV_BRIDGE_H
#define KV_BRIDGE_H
/* The bridge runtime between the application and the native library: the function the library
 * posts replies through, and persistent references to application objects. */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct KvValue;

/* Posts one reply to a port of the application. The library owns `message`; the application
 * copies what it needs before returning. */
typedef bool (*KvPostFunction)(int64_t port, const struct KvValue* message);

/* Stores the post function; until it is called every reply is dropped. */
void kv_bridge_store_post_function(KvPostFunction post);
/* Initialises the library's access to the application runtime; returns 0 on success. */
intptr_t kv_bridge_init_runtime(void* runtime_api);

/* Persistent references to application objects. A handle is never 0. */
uintptr_t kv_bridge_new_persistent(void* object);
void* kv_bridge_resolve_persistent(uintptr_t handle);
void kv_bridge_delete_persistent(uintptr_t handle);

/* Frees a reply value a synchronous call would return; no call of this interface is synchronous. */
typedef struct WireSyncReturnStruct* WireSyncReturn;
void free_WireSyncReturn(WireSyncReturn value);

#ifdef __cplusplus
}
#endif
#endif
