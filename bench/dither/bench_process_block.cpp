// process_block per kernel, sample kind and scale (output size / image size), reported as
// time per output pixel (the "per_pixel" counter, e.g. 3.5n = 3.5 ns), on one thread.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dither/process_block.h"

namespace {

using vintrel::DitherKernel;
using vintrel::DitherSource;

constexpr std::uint32_t kImageWidth = 1536;
constexpr std::uint32_t kImageHeight = 1024;

template <typename T>
struct Samples {
  std::vector<T> data;
  std::vector<T> alpha;
  Samples() {
    std::mt19937 rng(7);
    // Smooth gradients with noise, like a photo rather than white noise.
    data.resize(std::size_t(kImageWidth) * kImageHeight * 4);
    alpha.resize(std::size_t(kImageWidth) * kImageHeight);
    const std::uint32_t top = sizeof(T) == 1 ? 255 : 65535;
    for (std::uint32_t y = 0; y < kImageHeight; ++y)
      for (std::uint32_t x = 0; x < kImageWidth; ++x) {
        const std::size_t p = std::size_t(y) * kImageWidth + x;
        for (int k = 0; k < 4; ++k)
          data[p * 4 + k] = static_cast<T>(
              (std::uint64_t(top) * ((x * (k + 1) + y * (4 - k)) % 2048) / 2048 + rng() % 16) % (top + 1));
        alpha[p] = static_cast<T>(std::uint64_t(top) * x / kImageWidth);
      }
  }
  DitherSource source(bool with_alpha) const {
    DitherSource s;
    s.bits = sizeof(T) == 1 ? vintrel::SampleBits::U8 : vintrel::SampleBits::U16;
    s.data = data.data();
    s.data_samples = data.size();
    s.alpha = with_alpha ? alpha.data() : nullptr;
    s.alpha_samples = with_alpha ? alpha.size() : 0;
    s.width = kImageWidth;
    s.height = kImageHeight;
    return s;
  }
};

const Samples<std::uint8_t>& samples8() {
  static const Samples<std::uint8_t> s;
  return s;
}
const Samples<std::uint16_t>& samples16() {
  static const Samples<std::uint16_t> s;
  return s;
}

// Args: kernel, 16-bit, alpha, scale in hundredths.
void BM_process_block(benchmark::State& state) {
  const auto kernel = static_cast<DitherKernel>(state.range(0));
  if (!vintrel::dither_kernel_available(kernel)) {
    state.SkipWithError("kernel not available on this CPU");
    return;
  }
  const bool wide = state.range(1) != 0;
  const bool with_alpha = state.range(2) != 0;
  const double scale = double(state.range(3)) / 100.0;
  const DitherSource src = wide ? samples16().source(with_alpha) : samples8().source(with_alpha);
  const auto W = static_cast<std::uint32_t>(kImageWidth * scale);
  const auto H = static_cast<std::uint32_t>(kImageHeight * scale);
  // Interior blocks only, walked in turn, so edge blocks do not flatter the figures.
  const std::uint32_t columns = W / vintrel::kBlockWidth;
  const std::uint32_t rows = H / vintrel::kBlockHeight;
  std::uint32_t n = 0;
  for (auto _ : state) {
    const std::uint32_t c = n % columns;
    const std::uint32_t r = (n / columns) % rows;
    ++n;
    auto block = vintrel::process_block_with(kernel, c, r, src, W, H);
    benchmark::DoNotOptimize(block.droplets);
  }
  const double pixels = double(state.iterations()) * vintrel::kBlockWidth * vintrel::kBlockHeight;
  // Seconds per output pixel: printed with an SI prefix, so "3.5n" is 3.5 ns per pixel.
  state.counters["per_pixel"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(std::string(vintrel::dither_kernel_name(kernel)) + (wide ? " 16-bit" : " 8-bit") +
                 (with_alpha ? " +alpha" : "") + " scale " + std::to_string(scale).substr(0, 4));
}

void Args(benchmark::internal::Benchmark* b) {
  for (int kernel : {int(DitherKernel::Reference), int(DitherKernel::Scalar), int(DitherKernel::Avx2)})
    for (int wide : {0, 1})
      for (int alpha : {0, 1})
        for (int scale : {50, 100, 236}) b->Args({kernel, wide, alpha, scale});
}

BENCHMARK(BM_process_block)->Apply(Args)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
