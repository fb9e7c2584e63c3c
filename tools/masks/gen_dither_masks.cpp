// Generates the two threshold mask sets of the engine's dithering:
//   dither_mask8.bin   1024 x 1024 positions x 4 planes, 8-bit, planes of one position together
//   dither_mask16.bin  the same geometry, 16-bit little-endian
// Each plane is an independent blue-noise rank map made by void-and-cluster with fixed seeds, so
// the output is reproducible. Run by hand (see README.md), never by the build: it takes a while.
//
// Build: g++ -O2 -std=c++20 -pthread gen_dither_masks.cpp -o gen_dither_masks
// Run:   ./gen_dither_masks <output folder>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSide = 1024;
constexpr int kMask = kSide - 1;
constexpr int kCount = kSide * kSide;

// Gaussian filter of the void-and-cluster energy. A truncated kernel cannot see clusters that are
// further apart than its radius, so the width follows the spacing of the minority pixels: 1.9 for
// dense patterns (which gives mean neighbour differences of about 99.4 at distance 1 and 88.7
// at distance 2), 0.4 / sqrt(density) for sparse ones (about 0.4 of the mean spacing, narrow
// enough to keep the nearest neighbours of the sparse levels well apart).
double sigma_for(int minority) {
  const double d = std::max(1, minority) / double(kCount);
  return std::max(1.9, 0.4 / std::sqrt(d));
}

struct Kernel {
  double sigma = 0;
  int radius = 0;
  int width = 0;
  std::vector<double> w;  // width x width
  double sum = 0;

  explicit Kernel(double s) : sigma(s) {
    radius = std::min(511, int(std::ceil(3.5 * s)));
    width = 2 * radius + 1;
    w.resize(size_t(width) * width);
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const double v = std::exp(-(dx * dx + dy * dy) / (2.0 * s * s));
        w[size_t(dy + radius) * width + (dx + radius)] = v;
        sum += v;
      }
  }
};

// Max tree over 2^20 keys with the index of the best leaf; ties go to the lower index.
class MaxTree {
 public:
  MaxTree() : key_(kCount), node_(2 * kCount) {}

  double& key(int i) { return key_[i]; }

  void rebuild() {
    for (int i = 0; i < kCount; ++i) node_[kCount + i] = i;
    for (int n = kCount - 1; n >= 1; --n) node_[n] = better(node_[2 * n], node_[2 * n + 1]);
  }

  // Refreshes the ancestors of leaves a..b (inclusive, same row of the grid).
  void refresh(int a, int b) {
    a += kCount;
    b += kCount;
    while (a > 1) {
      a >>= 1;
      b >>= 1;
      for (int n = a; n <= b; ++n) node_[n] = better(node_[2 * n], node_[2 * n + 1]);
    }
  }

  int best() const { return node_[1]; }

 private:
  int better(int i, int j) const { return key_[j] > key_[i] ? j : i; }

  std::vector<double> key_;
  std::vector<int32_t> node_;
};

class Plane {
 public:
  explicit Plane(uint64_t seed) : rng_(seed), ones_(kCount, 0), energy_(kCount, 0.0) {}

  std::vector<uint32_t> run() {
    std::vector<uint32_t> rank(kCount, 0);

    // Initial pattern: 10 % random ones, then swap tightest cluster into largest void until stable.
    const int initial = kCount / 10;
    std::vector<int> order(kCount);
    for (int i = 0; i < kCount; ++i) order[i] = i;
    for (int i = 0; i < initial; ++i) {
      std::uniform_int_distribution<int> pick(i, kCount - 1);
      std::swap(order[i], order[pick(rng_)]);
      ones_[order[i]] = 1;
    }
    count_ = initial;
    set_kernel(sigma_for(initial));
    recompute_energy();
    build_trees(true, true);
    long swaps = 0;
    for (;;) {
      const int c = cluster_.best();
      toggle(c, true, true);
      const int v = void_.best();
      toggle(v, true, true);
      if (v == c) break;
      ++swaps;
    }
    std::fprintf(stderr, "  initial pattern stable after %ld swaps\n", swaps);
    const std::vector<uint8_t> start = ones_;

    // Phase 1: remove the tightest cluster, ranks count-1 down to 0.
    build_trees(true, false);
    for (int n = initial; n > 0; --n) {
      maybe_rescale(n, true, false);
      const int c = cluster_.best();
      rank[c] = uint32_t(n - 1);
      toggle(c, true, false);
    }

    // Phase 2: fill the largest void, ranks count .. 2^20 - 1. With a toroidal kernel of constant
    // sum, the largest void of the ones is the tightest cluster of the zeros, so this one rule
    // also covers the dense half.
    ones_ = start;
    count_ = initial;
    set_kernel(sigma_for(minority(initial)));
    recompute_energy();
    build_trees(false, true);
    for (int n = initial; n < kCount; ++n) {
      maybe_rescale(n, false, true);
      const int v = void_.best();
      rank[v] = uint32_t(n);
      toggle(v, false, true);
    }
    return rank;
  }

 private:
  static int minority(int n) { return std::min(n, kCount - n); }

  void set_kernel(double sigma) { kernel_ = std::make_unique<Kernel>(sigma); }

  void maybe_rescale(int n, bool cluster, bool fill) {
    const double want = sigma_for(minority(n));
    if (want <= kernel_->sigma * 1.19 && want >= kernel_->sigma / 1.19) return;
    count_ = n;
    set_kernel(want);
    recompute_energy();
    build_trees(cluster, fill);
  }

  // Energy of the ones: sum of the kernel over them, computed from the minority pixels.
  void recompute_energy() {
    const Kernel& k = *kernel_;
    int n = 0;
    for (uint8_t o : ones_) n += o;
    count_ = n;
    const bool from_ones = n <= kCount - n;
    std::fill(energy_.begin(), energy_.end(), from_ones ? 0.0 : k.sum);
    const double sign = from_ones ? 1.0 : -1.0;
    for (int p = 0; p < kCount; ++p) {
      if ((ones_[p] != 0) != from_ones) continue;
      splat(p, sign);
    }
  }

  void splat(int p, double sign) {
    const Kernel& k = *kernel_;
    const int px = p & kMask;
    const int py = p >> 10;
    for (int dy = -k.radius; dy <= k.radius; ++dy) {
      const int row = ((py + dy) & kMask) << 10;
      const double* kw = &k.w[size_t(dy + k.radius) * k.width];
      for (int dx = -k.radius; dx <= k.radius; ++dx) energy_[row | ((px + dx) & kMask)] += sign * kw[dx + k.radius];
    }
  }

  void set_keys(int p, bool cluster, bool fill) {
    if (cluster) cluster_.key(p) = ones_[p] ? energy_[p] : -std::numeric_limits<double>::infinity();
    if (fill) void_.key(p) = ones_[p] ? -std::numeric_limits<double>::infinity() : -energy_[p];
  }

  void build_trees(bool cluster, bool fill) {
    for (int p = 0; p < kCount; ++p) set_keys(p, cluster, fill);
    if (cluster) cluster_.rebuild();
    if (fill) void_.rebuild();
  }

  void toggle(int p, bool cluster, bool fill) {
    const bool now_one = ones_[p] == 0;
    ones_[p] = now_one ? 1 : 0;
    count_ += now_one ? 1 : -1;
    splat(p, now_one ? 1.0 : -1.0);
    const Kernel& k = *kernel_;
    const int px = p & kMask;
    const int py = p >> 10;
    const int x0 = (px - k.radius) & kMask;
    const int x1 = (px + k.radius) & kMask;
    for (int dy = -k.radius; dy <= k.radius; ++dy) {
      const int row = ((py + dy) & kMask) << 10;
      auto update = [&](int a, int b) {
        for (int x = a; x <= b; ++x) set_keys(row | x, cluster, fill);
        if (cluster) cluster_.refresh(row | a, row | b);
        if (fill) void_.refresh(row | a, row | b);
      };
      if (k.width >= kSide) {
        update(0, kMask);
      } else if (x0 <= x1) {
        update(x0, x1);
      } else {
        update(0, x1);
        update(x0, kMask);
      }
    }
  }

  std::mt19937_64 rng_;
  std::vector<uint8_t> ones_;
  std::vector<double> energy_;
  std::unique_ptr<Kernel> kernel_;
  MaxTree cluster_;
  MaxTree void_;
  int count_ = 0;
};

uint8_t level8(uint32_t rank) { return uint8_t(rank >> 12); }

// Spreads the ranks over 0..65535 by rounding: 0 and 65535 get 9 positions, the others 16 or 17.
uint16_t level16(uint32_t rank) {
  const uint64_t num = uint64_t(rank) * 65535u * 2u + (kCount - 1);
  return uint16_t(num / (2u * uint64_t(kCount - 1)));
}

double neighbour_diff(const std::vector<uint32_t>& rank, int dx, int dy) {
  double sum = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int a = level8(rank[y * kSide + x]);
      const int b = level8(rank[((y + dy) & kMask) * kSide + ((x + dx) & kMask)]);
      sum += std::abs(a - b);
    }
  return sum / kCount;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];

  // Planes 0..3 make the 8-bit set, 4..7 the 16-bit set; every plane has its own seed.
  constexpr std::array<uint64_t, 8> seeds = {0x6b5f3a91c2d40e17ull, 0x1f0e2d3c4b5a6978ull, 0x93c1d2e4f5061728ull,
                                             0x2468ace013579bdfull, 0xd1b54a32d192ed03ull, 0x8cb92ba72f3d8dd7ull,
                                             0xabc98388fb8fac03ull, 0x5851f42d4c957f2dull};
  std::vector<std::vector<uint32_t>> ranks(seeds.size());
  const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  std::atomic_int next{0};
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int i; (i = next++) < int(seeds.size());) {
        std::fprintf(stderr, "plane %d\n", i);
        ranks[i] = Plane(seeds[i]).run();
        std::fprintf(stderr, "plane %d done: |d| x1 %.2f y1 %.2f x2 %.2f y2 %.2f x8 %.2f\n", i,
                     neighbour_diff(ranks[i], 1, 0), neighbour_diff(ranks[i], 0, 1), neighbour_diff(ranks[i], 2, 0),
                     neighbour_diff(ranks[i], 0, 2), neighbour_diff(ranks[i], 8, 0));
      }
    });
  for (auto& t : pool) t.join();

  std::vector<uint8_t> m8(size_t(kCount) * 4);
  std::vector<uint8_t> m16(size_t(kCount) * 8);
  for (int p = 0; p < kCount; ++p)
    for (int k = 0; k < 4; ++k) {
      m8[size_t(p) * 4 + k] = level8(ranks[k][p]);
      const uint16_t v = level16(ranks[4 + k][p]);
      m16[(size_t(p) * 4 + k) * 2] = uint8_t(v & 0xff);
      m16[(size_t(p) * 4 + k) * 2 + 1] = uint8_t(v >> 8);
    }
  if (!write_file(out + "/dither_mask8.bin", m8) || !write_file(out + "/dither_mask16.bin", m16)) {
    std::fprintf(stderr, "cannot write the masks into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
