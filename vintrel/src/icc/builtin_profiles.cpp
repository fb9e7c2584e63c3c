/*
 * Places two ICC profile files in the program's read-only data and hands them out as byte spans.
 * An assembler block puts a begin and an end label around each file, and the accessors subtract
 * the two addresses to get the length. The spans point at static storage, so they own nothing and
 * stay valid while this code is loaded.
 */
#include "icc/builtin_profiles.h"

#ifndef KV_ICC_BUILTIN_DIR
#error "KV_ICC_BUILTIN_DIR must name the folder of the built-in profiles"
#endif

// .incbin keeps the 2 MB profile out of the compiler: the assembler copies the file as it is.
#define KV_EMBED(sym, file)                                    \
  __asm__(".pushsection .rodata." #sym                         \
          ",\"a\",@progbits\n"                                 \
          ".balign 16\n"                                       \
          ".hidden " #sym                                      \
          "_begin\n"                                           \
          ".hidden " #sym "_end\n" #sym                        \
          "_begin:\n"                                          \
          ".incbin \"" KV_ICC_BUILTIN_DIR "/" file "\"\n" #sym \
          "_end:\n"                                            \
          ".byte 0\n"                                          \
          ".popsection\n")

// The first argument must match the prefix of the extern names below, or linking fails.
KV_EMBED(kv_icc_srgb, "sRGB.icc");
KV_EMBED(kv_icc_fogra39, "coated_FOGRA39.icc");

extern "C" {
// C linkage keeps the names equal to the assembler's labels. They are arrays so that a name yields
// the label's address; a pointer would take the file's first bytes as an address.
extern const unsigned char kv_icc_srgb_begin[];
extern const unsigned char kv_icc_srgb_end[];
extern const unsigned char kv_icc_fogra39_begin[];
extern const unsigned char kv_icc_fogra39_end[];
}

namespace vintrel::icc {

std::span<const std::uint8_t> builtin_srgb_profile() {
  // The end label stands before the extra zero byte, so a 3000-byte file gives a span of 3000, not
  // 3001.
  return {kv_icc_srgb_begin, static_cast<std::size_t>(kv_icc_srgb_end - kv_icc_srgb_begin)};
}

std::span<const std::uint8_t> builtin_fogra39_profile() {
  return {kv_icc_fogra39_begin, static_cast<std::size_t>(kv_icc_fogra39_end - kv_icc_fogra39_begin)};
}

}  // namespace vintrel::icc
