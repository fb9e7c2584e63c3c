#ifndef KV_NATIVE_TESTING_H
#define KV_NATIVE_TESTING_H
/* Seams for the library's own tests; the application never calls them. They exist only in the
 * static native_testing library, never in libnative.so. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum KvTestHookPoint {
  KV_TEST_HOOK_START = 0,  /* a pool thread starts the operation */
  KV_TEST_HOOK_LOCKED = 1, /* the operation holds the engine object's write lock */
  KV_TEST_HOOK_END = 2     /* the operation has posted and released everything it held */
} KvTestHookPoint;

/* Called on the pool thread; a non-null result aborts the operation with that text (at START
 * and LOCKED only). */
typedef const char* (*KvTestHook)(const char* task, int64_t port, int point, void* context);

/* Installs the hook (null removes it). Set it while no call is running. */
void kv_native_set_test_hook(KvTestHook hook, void* context);
/* Live engine objects. */
size_t kv_native_live_engine_objects(void);
/* Argument objects allocated and not yet passed to a task. */
size_t kv_native_outstanding_arguments(void);
/* The progress interval of engine objects created from now on, in milliseconds (100 by default). */
void kv_native_set_progress_interval_ms(uint32_t ms);

#ifdef __cplusplus
}
#endif
#endif
