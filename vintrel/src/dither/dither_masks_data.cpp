// Embeds the committed mask files. The GNU assembler also refuses files of the wrong size (the
// integrated assembler of clang cannot evaluate that check; the mask tests catch it there).
#include <bit>

static_assert(std::endian::native == std::endian::little, "DITHER_MASK16 is stored little-endian");

#ifndef KV_DITHER_DATA_DIR
#error "KV_DITHER_DATA_DIR must name the folder of dither_mask8.bin and dither_mask16.bin"
#endif

#if defined(__clang__)
#define KV_MASK_SIZE_CHECK(sym, bytes, file)
#else
#define KV_MASK_SIZE_CHECK(sym, bytes, file) \
  ".if (. - " sym ") - " bytes               \
  "\n"                                       \
  ".error \"" file " must hold " bytes       \
  " bytes\"\n"                               \
  ".endif\n"
#endif

__asm__(
    ".pushsection .rodata.vintrel_dither_masks,\"a\",@progbits\n"
    ".balign 64\n"
    ".globl DITHER_MASK\n"
    ".hidden DITHER_MASK\n"
    ".type DITHER_MASK, @object\n"
    "DITHER_MASK:\n"
    ".incbin \"" KV_DITHER_DATA_DIR "/dither_mask8.bin\"\n"
    KV_MASK_SIZE_CHECK("DITHER_MASK", "4194304", "dither_mask8.bin")
    ".size DITHER_MASK, . - DITHER_MASK\n"
    ".balign 64\n"
    ".globl DITHER_MASK16\n"
    ".hidden DITHER_MASK16\n"
    ".type DITHER_MASK16, @object\n"
    "DITHER_MASK16:\n"
    ".incbin \"" KV_DITHER_DATA_DIR "/dither_mask16.bin\"\n"
    KV_MASK_SIZE_CHECK("DITHER_MASK16", "8388608", "dither_mask16.bin")
    ".size DITHER_MASK16, . - DITHER_MASK16\n"
    ".popsection\n");
