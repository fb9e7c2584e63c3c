#pragma once
// The engine's in-memory picture: four ink samples per pixel (C, M, Y, K; 0 is no ink) in 8 or
// 16 bits, rows top to bottom without gaps, and an optional alpha plane of the same width.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "error/icc_error.h"
#include "error/load_error.h"
#include "primitive/color_type.h"
#include <korvane_container/result.h>

namespace vintrel {

// A buffer of samples. Its memory comes zeroed from calloc, which maps fresh pages for large
// sizes and does not write them: a buffer for a large image costs memory as its rows are
// written, not when it is made, so a file that ends early fails without having touched the
// whole size (a std::vector would write every zero). Elements of a new or grown buffer read 0.
template <class T>
class SampleVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;

  SampleVector() = default;
  explicit SampleVector(size_type n) : data_(allocate(n)), size_(n) {}
  SampleVector(size_type n, T value) : SampleVector(n) { std::fill_n(data_, n, value); }
  SampleVector(std::initializer_list<T> values) : SampleVector(values.begin(), values.end()) {}
  template <std::forward_iterator It>
  SampleVector(It first, It last) : SampleVector(static_cast<size_type>(std::distance(first, last))) {
    std::copy(first, last, data_);
  }
  SampleVector(const SampleVector& other) : SampleVector(other.begin(), other.end()) {}
  SampleVector(SampleVector&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  SampleVector& operator=(const SampleVector& other) {
    if (this != &other) *this = SampleVector(other);
    return *this;
  }
  SampleVector& operator=(SampleVector&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~SampleVector() { std::free(data_); }

  size_type size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_type i) { return data_[i]; }
  const T& operator[](size_type i) const { return data_[i]; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }

  // Keeps the first min(n, size) samples; the others are 0.
  void resize(size_type n) {
    if (n <= size_) {
      size_ = n;
      return;
    }
    SampleVector grown(n);
    std::copy(begin(), end(), grown.data_);
    *this = std::move(grown);
  }

  friend bool operator==(const SampleVector& a, const SampleVector& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  static T* allocate(size_type n) {
    if (n == 0) return nullptr;
    if (n > std::numeric_limits<size_type>::max() / sizeof(T)) throw std::bad_array_new_length();
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }

  T* data_ = nullptr;
  size_type size_ = 0;
};

using Samples8 = SampleVector<std::uint8_t>;
using Samples16 = SampleVector<std::uint16_t>;
using SampleBuffer = std::variant<Samples8, Samples16>;

// Number of samples in a buffer of either width.
std::size_t sample_count(const SampleBuffer& b);

// width × height × per_pixel, or none when it does not fit in size_t.
std::optional<std::size_t> checked_samples(std::uint64_t width, std::uint64_t height, std::uint64_t per_pixel);

struct Image {
  using OptPath = std::optional<std::filesystem::path>;

  SampleBuffer data;                  // width × height × 4
  std::optional<SampleBuffer> alpha;  // width × height, same sample width as data
  std::uint32_t x_dpi = 0;
  std::uint32_t y_dpi = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ColorType color_type = ColorType::Cmyk;

  // RGB samples (3 per pixel) converted to FOGRA39 CMYK from `icc` (or sRGB).
  static kv::Result<Image, IccError> from_vec_rgb(std::uint32_t width, std::uint32_t height,
                                                  std::span<const std::uint8_t> rgb, std::uint32_t x_dpi,
                                                  std::uint32_t y_dpi, const OptPath& icc);
  // RGBA samples (4 per pixel); with `premultiply` the ink is scaled by alpha.
  static kv::Result<Image, IccError> from_vec_rgba(std::uint32_t width, std::uint32_t height,
                                                   std::span<const std::uint8_t> rgba, std::uint32_t x_dpi,
                                                   std::uint32_t y_dpi, bool premultiply, const OptPath& icc);
  // CMYK + alpha (5 per pixel), ink kept as given.
  static kv::Result<Image, IccError> from_vec_cmyka(std::uint32_t width, std::uint32_t height,
                                                    std::span<const std::uint8_t> cmyka, std::uint32_t x_dpi,
                                                    std::uint32_t y_dpi);
  static kv::Result<Image, IccError> from_vec_cmyka16(std::uint32_t width, std::uint32_t height,
                                                      std::span<const std::uint16_t> cmyka, std::uint32_t x_dpi,
                                                      std::uint32_t y_dpi);
  // CMYK samples taken over as they are (colour type Cmyk or Cmyk16).
  static kv::Result<Image, IccError> from_vec_cmyk(std::uint32_t width, std::uint32_t height, Samples8 cmyk,
                                                   std::uint32_t x_dpi, std::uint32_t y_dpi);
  static kv::Result<Image, IccError> from_vec_cmyk16(std::uint32_t width, std::uint32_t height, Samples16 cmyk,
                                                     std::uint32_t x_dpi, std::uint32_t y_dpi);

  std::size_t pixel_count() const { return static_cast<std::size_t>(width) * height; }
  bool is_16bit() const { return std::holds_alternative<Samples16>(data); }
  const Samples8* data8() const { return std::get_if<Samples8>(&data); }
  const Samples16* data16() const { return std::get_if<Samples16>(&data); }

  // Whether the buffers hold exactly the samples that width and height call for.
  bool consistent() const;

  // Nearest-sample copy with about `target` pixels; resolution and colour type are kept.
  Image scale_to(std::uint32_t target) const;
  // 8-bit RGB (3 per pixel) through the built-in FOGRA39 → sRGB preview conversion.
  kv::Result<std::vector<std::uint8_t>, IccError> to_rgb() const;
  // Colour preview PNG, or with `white` the grayscale PNG of the alpha plane (none without alpha).
  kv::Result<std::optional<std::vector<std::uint8_t>>, LoadError> get_png(bool white) const;
  static kv::Status<LoadError> save_png(std::span<const std::uint8_t> png, const std::filesystem::path& path);
  // Converts the ink samples in place from `input` to `output` (each FOGRA39 when absent).
  kv::Status<IccError> apply_icc(const OptPath& input, const OptPath& output);
};

}  // namespace vintrel
