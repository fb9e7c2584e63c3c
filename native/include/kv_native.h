#ifndef KV_NATIVE_H
#define KV_NATIVE_H
/* The image engine's exported interface.
 *
 * Task exports take the application's reply port first, return at once and post their outcome
 * to that port through the bridge's post function (kv_bridge.h): [0, value], [1, text], for
 * wire_process_image a stream of [0, ProgressMessage] items closed by [2], or [3, text] when the
 * operation aborted. The work runs on the library's pool of 4 threads, in the order queued.
 *
 * Ownership: every list, box and record made by an allocation export belongs to the library
 * once it is passed to a task export, which frees it, also when the call fails. A handle passed
 * to a task export carries one reference, which the call releases when it ends.
 *
 * Reply values (arrays of the fields in this order; an absent optional is null):
 *   handle        [int64 address, int64 size of the lock-and-object]
 *   Thumbnail     [u8 list png, u8 list white png | null, [int64 w mm, int64 h mm], [int64 x dpi, int64 y dpi]]
 *   ProgressMessage [int32 progress | null, text message | null, Finished | null]
 *   Finished      [text path]
 *   KorVaneFile   [text path, text filename, int64 width, int64 height, int64 timestamp, int64 x_dpi,
 *                  int64 y_dpi, text icc_output_profile | null, u32 list color_multiples,
 *                  text engine_version, u8 list preview, u8 list white preview | null,
 *                  u64 list ink_droplets_total (5)]
 */
#include <stdint.h>

#include "kv_bridge.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A byte buffer; every text argument is its UTF-8 bytes (invalid sequences become U+FFFD). */
typedef struct wire_uint_8_list {
  uint8_t* data;
  int32_t length;
} wire_uint_8_list;

/* The engine handle as an argument: the address posted by wire_get_vintrel, or null. */
typedef struct wire_RwLockVintrel {
  const void* address;
} wire_RwLockVintrel;

typedef struct wire_IntensityProcessingParameters {
  int32_t cyan;
  int32_t magenta;
  int32_t yellow;
  int32_t black;
  int32_t fifth;
} wire_IntensityProcessingParameters;

typedef struct wire_GeneralProcessingParameters {
  uint32_t vdpi;                       /* vertical print resolution, dots per inch */
  uint32_t dpi;                        /* horizontal print resolution */
  wire_uint_8_list* rgb_input_profile; /* ICC profile paths; null for none */
  wire_uint_8_list* cmyk_input_profile;
  wire_uint_8_list* output_profile;
  uint8_t icc_transformation; /* 0 or 1; any other value counts as 1 */
  uint8_t no_filter;          /* recorded only; callers send 0 */
  uint32_t* custom_width;     /* custom print size in millimetres; null for none */
  uint32_t* custom_height;
} wire_GeneralProcessingParameters;

/* Task exports. */
KV_NATIVE_API void wire_init(int64_t port);
KV_NATIVE_API void wire_get_vintrel(int64_t port);
KV_NATIVE_API void wire_load_image(int64_t port, wire_RwLockVintrel vintrel, wire_uint_8_list* image,
                                   uint32_t thumbnail_pixels);
KV_NATIVE_API void wire_generate_thumbnail(int64_t port, wire_RwLockVintrel vintrel, uint32_t thumbnail_pixels);
KV_NATIVE_API void wire_process_image(int64_t port, wire_RwLockVintrel vintrel, wire_uint_8_list* output_path,
                                      wire_IntensityProcessingParameters* intensities,
                                      wire_GeneralProcessingParameters* general);
KV_NATIVE_API void wire_read_korvane(int64_t port, wire_uint_8_list* path);

/* Allocation exports; each result is the caller's until it is passed to a task export. A length
 * that is negative or cannot be allocated gives null. */
KV_NATIVE_API wire_RwLockVintrel new_RwLockVintrel(void);
KV_NATIVE_API wire_GeneralProcessingParameters* new_box_autoadd_general_processing_parameters_0(void);
KV_NATIVE_API wire_IntensityProcessingParameters* new_box_autoadd_intensity_processing_parameters_0(void);
KV_NATIVE_API uint32_t* new_box_autoadd_u32_0(uint32_t value);
KV_NATIVE_API wire_uint_8_list* new_uint_8_list_0(int32_t length);

/* Adds one reference and returns the same address (null for an address that is not a live
 * handle). Safe from any thread. */
KV_NATIVE_API const void* share_opaque_RwLockVintrel(const void* address);
/* Releases one reference; the engine object is destroyed with the last. Unknown addresses are
 * ignored. Safe from any thread. */
KV_NATIVE_API void drop_opaque_RwLockVintrel(const void* address);

#ifdef __cplusplus
}
#endif
#endif
