/*
 * Dithers one block with one of three kernels and returns its dot counts. The calls that return a
 * ProcessedBlock allocate the planes themselves and pass pointers to them down to
 * process_block_into_with, where both routes meet: it prepares the planes, runs the kernel and
 * copies the counts out. Calls without a kernel argument use the choice held by
 * dither_kernel_selected; a kernel named by the caller is checked for availability first.
 */
#include "dither/process_block.h"

#include <cstring>

#include "dither/dither_kernels.h"

namespace vintrel {
namespace {

using dither_detail::BlockTarget;

// Reference is never picked here; it runs only when asked for by name or as the fallback.
DitherKernel pick_kernel() { return dither_detail::avx2_supported() ? DitherKernel::Avx2 : DitherKernel::Scalar; }

}  // namespace

bool dither_kernel_available(DitherKernel kernel) {
  switch (kernel) {
    case DitherKernel::Reference:
    case DitherKernel::Scalar:
      return true;
    case DitherKernel::Avx2:
      return dither_detail::avx2_supported();
  }
  return false;
}

DitherKernel dither_kernel_selected() {
  // Initialised once, on the first call, even when several threads arrive together; later calls
  // reuse the result.
  static const DitherKernel kernel = pick_kernel();
  return kernel;
}

const char* dither_kernel_name(DitherKernel kernel) {
  switch (kernel) {
    case DitherKernel::Reference:
      return "reference";
    case DitherKernel::Scalar:
      return "scalar";
    case DitherKernel::Avx2:
      return "avx2";
  }
  return "unknown";
}

std::array<std::uint64_t, 5> process_block_into_with(DitherKernel kernel, std::uint32_t column, std::uint64_t row,
                                                     const DitherSource& image, std::uint32_t out_width,
                                                     std::uint32_t out_height, const BlockPlanes& out) {
  // Must come before the planes are prepared: a refused Avx2 request becomes Reference, which
  // needs the zeroing below.
  if (!dither_kernel_available(kernel)) kernel = DitherKernel::Reference;
  // The AVX2 kernel writes every byte of the planes itself; the others set bits into zeroed
  // planes and skip what lies past the image.
  BlockTarget target;
  // Without alpha the loop stops at four, so target.plane[4] stays null and the fifth count stays
  // 0.
  const int channels = image.has_alpha() ? 5 : 4;
  for (int k = 0; k < channels; ++k) {
    if (kernel != DitherKernel::Avx2) std::memset(out.plane[k], 0, kBlockPlaneBytes);
    target.plane[k] = out.plane[k];
  }

  switch (kernel) {
    case DitherKernel::Reference:
      dither_detail::run_reference(column, row, image, out_width, out_height, target);
      break;
    case DitherKernel::Scalar:
      dither_detail::run_scalar(column, row, image, out_width, out_height, target);
      break;
    case DitherKernel::Avx2:
      dither_detail::run_avx2(column, row, image, out_width, out_height, target);
      break;
  }
  std::array<std::uint64_t, 5> droplets{};
  for (int k = 0; k < 5; ++k) droplets[k] = target.droplets[k];
  return droplets;
}

std::array<std::uint64_t, 5> process_block_into(std::uint32_t column, std::uint64_t row, const DitherSource& image,
                                                std::uint32_t out_width, std::uint32_t out_height,
                                                const BlockPlanes& out) {
  return process_block_into_with(dither_kernel_selected(), column, row, image, out_width, out_height, out);
}

ProcessedBlock process_block_with(DitherKernel kernel, std::uint32_t column, std::uint64_t row,
                                  const DitherSource& image, std::uint32_t out_width, std::uint32_t out_height) {
  ProcessedBlock block;
  block.cyan.resize(kBlockPlaneBytes);
  block.magenta.resize(kBlockPlaneBytes);
  block.yellow.resize(kBlockPlaneBytes);
  block.key.resize(kBlockPlaneBytes);
  // Same condition as the channel count in process_block_into_with, so plane 4 is non-null
  // whenever it is written.
  if (image.has_alpha()) block.fifth.emplace(kBlockPlaneBytes);
  BlockPlanes out;
  out.plane[0] = block.cyan.data();
  out.plane[1] = block.magenta.data();
  out.plane[2] = block.yellow.data();
  out.plane[3] = block.key.data();
  // The pointers are taken after all sizing, since a later resize could move the buffers.
  out.plane[4] = block.fifth ? block.fifth->data() : nullptr;
  block.droplets = process_block_into_with(kernel, column, row, image, out_width, out_height, out);
  return block;
}

ProcessedBlock process_block(std::uint32_t column, std::uint64_t row, const DitherSource& image,
                             std::uint32_t out_width, std::uint32_t out_height) {
  return process_block_with(dither_kernel_selected(), column, row, image, out_width, out_height);
}

}  // namespace vintrel
