#include "dither/process_block.h"

#include "dither/dither_kernels.h"

namespace vintrel {
namespace {

using dither_detail::BlockTarget;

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

ProcessedBlock process_block_with(DitherKernel kernel, std::uint32_t column, std::uint64_t row,
                                  const DitherSource& image, std::uint32_t out_width, std::uint32_t out_height) {
  ProcessedBlock block;
  block.cyan.assign(kBlockPlaneBytes, 0);
  block.magenta.assign(kBlockPlaneBytes, 0);
  block.yellow.assign(kBlockPlaneBytes, 0);
  block.key.assign(kBlockPlaneBytes, 0);
  if (image.has_alpha()) block.fifth.emplace(kBlockPlaneBytes, 0);

  BlockTarget target;
  target.plane[0] = block.cyan.data();
  target.plane[1] = block.magenta.data();
  target.plane[2] = block.yellow.data();
  target.plane[3] = block.key.data();
  target.plane[4] = block.fifth ? block.fifth->data() : nullptr;

  if (!dither_kernel_available(kernel)) kernel = DitherKernel::Reference;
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
  for (int k = 0; k < 5; ++k) block.droplets[k] = target.droplets[k];
  return block;
}

ProcessedBlock process_block(std::uint32_t column, std::uint64_t row, const DitherSource& image,
                             std::uint32_t out_width, std::uint32_t out_height) {
  return process_block_with(dither_kernel_selected(), column, row, image, out_width, out_height);
}

}  // namespace vintrel
