// Embeds the committed mask files; the assembler refuses files of the wrong size.
#include <bit>

static_assert(std::endian::native == std::endian::little, "DITHER_MASK16 is stored little-endian");

#ifndef KV_DITHER_DATA_DIR
#error "KV_DITHER_DATA_DIR must name the folder of dither_mask8.bin and dither_mask16.bin"
#endif

__asm__(
    ".pushsection .rodata.vintrel_dither_masks,\"a\",@progbits\n"
    ".balign 64\n"
    ".globl DITHER_MASK\n"
    ".hidden DITHER_MASK\n"
    ".type DITHER_MASK, @object\n"
    "DITHER_MASK:\n"
    ".incbin \"" KV_DITHER_DATA_DIR "/dither_mask8.bin\"\n"
    ".if (. - DITHER_MASK) - 4194304\n"
    ".error \"dither_mask8.bin must hold 4194304 bytes\"\n"
    ".endif\n"
    ".size DITHER_MASK, . - DITHER_MASK\n"
    ".balign 64\n"
    ".globl DITHER_MASK16\n"
    ".hidden DITHER_MASK16\n"
    ".type DITHER_MASK16, @object\n"
    "DITHER_MASK16:\n"
    ".incbin \"" KV_DITHER_DATA_DIR "/dither_mask16.bin\"\n"
    ".if (. - DITHER_MASK16) - 8388608\n"
    ".error \"dither_mask16.bin must hold 8388608 bytes\"\n"
    ".endif\n"
    ".size DITHER_MASK16, . - DITHER_MASK16\n"
    ".popsection\n");
