/*
 * Builds images whose colour samples are held as four ink channels per pixel, 8 or 16 bits deep,
 * with alpha in a separate optional plane of the same depth. RGB input is converted through the
 * icc functions, while CMYK input is kept as given. Each builder checks the sample count against
 * the dimensions before it reads pixels. to_rgb and apply_icc repeat that check through
 * consistent(), because the fields can be changed after building and the converters receive bare
 * pointers. PNG saving is separate and writes bytes that are already encoded.
 */
#include "primitive/image.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

#include <tbb/parallel_for.h>

#include "error/text_form.h"
#include "icc/icc.h"

#include <korvane_container/kv_log.h>

namespace vintrel {

constexpr const char* kLogTarget = "vintrel::primitive";

namespace {

constexpr const char* kSizeMismatch = "width and height don't match image size";
constexpr const char* kNotWholePixels = "not an integer amount of pixels";

// Converting an out-of-range float to an integer is undefined, so both ends are cut off first.
// Fractions are dropped: 2.9 gives 2.
std::uint32_t saturate_u32(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  // The constant rounds to 2^32 as a float, so >= also catches the first value that does not fit.
  if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::uint64_t saturate_u64(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 18446744073709551615.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

// Picks one source pixel for each target pixel, without blending: column x/s and row y/s, both
// rounded down. For a 4x4 source at s = 0.5, target pixel (1, 1) reads column 2 of row 2, index 2
// * 4 + 2 = 10. per is the number of samples per pixel, 4 for ink and 1 for alpha.
template <class T>
SampleVector<T> scale_plane(const SampleVector<T>& src, std::uint32_t sw, std::uint32_t nw, std::uint32_t nh, float s,
                            std::size_t per) {
  SampleVector<T> out(static_cast<std::size_t>(nw) * nh * per);
  // With less than one whole pixel, the subtraction below would wrap around to a huge index.
  if (src.size() < per || out.empty()) return out;
  const std::size_t last = src.size() / per - 1;
  std::vector<std::uint64_t> cols(nw);
  // The source columns are the same for every row, so they are worked out once.
  for (std::uint32_t x = 0; x < nw; ++x) cols[x] = saturate_u64(static_cast<float>(x) / s);
  for (std::uint32_t y = 0; y < nh; ++y) {
    const std::uint64_t row = saturate_u64(static_cast<float>(y) / s);
    T* dst = out.data() + static_cast<std::size_t>(y) * nw * per;
    for (std::uint32_t x = 0; x < nw; ++x) {
      std::uint64_t idx = last;
      // Tests by division that row * sw + cols[x] fits in 64 bits; if it does not, the last pixel
      // is used. The sw == 0 test comes first to avoid dividing by zero.
      if (sw == 0 || row <= (std::numeric_limits<std::uint64_t>::max() - cols[x]) / sw) {
        // Float rounding can push the index past the end, so it is held to the last pixel.
        idx = std::min<std::uint64_t>(row * sw + cols[x], last);
      }
      std::memcpy(dst + static_cast<std::size_t>(x) * per, src.data() + idx * per, per * sizeof(T));
    }
  }
  return out;
}

}  // namespace

// Counts single samples, neither pixels nor bytes.
std::size_t sample_count(const SampleBuffer& b) {
  return std::visit([](const auto& v) { return v.size(); }, b);
}

// Returns nothing on overflow instead of a wrapped, too small count: a side of 4294967295 squared
// still fits in 64 bits, but times 3 it does not. A zero side gives 0, so an empty image with an
// empty buffer is accepted.
std::optional<std::size_t> checked_samples(std::uint64_t width, std::uint64_t height, std::uint64_t per_pixel) {
  std::uint64_t n = 0;
  if (__builtin_mul_overflow(width, height, &n) || __builtin_mul_overflow(n, per_pixel, &n)) return std::nullopt;
  if (n > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(n);
}

kv::Result<Image, IccError> Image::from_vec_rgb(std::uint32_t width, std::uint32_t height,
                                                std::span<const std::uint8_t> rgb, std::uint32_t x_dpi,
                                                std::uint32_t y_dpi, const OptPath& icc) {
  const auto want = checked_samples(width, height, 3);
  if (!want || rgb.size() != *want) return kv::err(IccError::invalid_image_size(kSizeMismatch));
  const std::size_t pixels = *want / 3;
  // Three bytes become four per pixel: a 2x1 image takes 6 bytes and stores 8.
  Samples8 cmyk(pixels * 4);
  auto st = icc::convert_rgb_to_cmyk(rgb.data(), cmyk.data(), pixels, icc);
  if (!st) return kv::err(std::move(st).error());
  Image img;
  img.data = std::move(cmyk);
  img.x_dpi = x_dpi;
  img.y_dpi = y_dpi;
  img.width = width;
  img.height = height;
  img.color_type = ColorType::Rgb;
  return img;
}

// Splits off the alpha, lets from_vec_rgb convert the colours, then attaches the alpha plane and
// replaces the colour type set there.
kv::Result<Image, IccError> Image::from_vec_rgba(std::uint32_t width, std::uint32_t height,
                                                 std::span<const std::uint8_t> rgba, std::uint32_t x_dpi,
                                                 std::uint32_t y_dpi, bool premultiply, const OptPath& icc) {
  // Checked before the dimensions so that a buffer ending inside a pixel gets its own message.
  if (rgba.size() % 4 != 0) return kv::err(IccError::invalid_image_size(kNotWholePixels));
  const auto want = checked_samples(width, height, 4);
  if (!want || rgba.size() != *want) return kv::err(IccError::invalid_image_size(kSizeMismatch));
  const std::size_t pixels = *want / 4;
  Samples8 rgb(pixels * 3);
  Samples8 alpha(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgb[i * 3] = rgba[i * 4];
    rgb[i * 3 + 1] = rgba[i * 4 + 1];
    rgb[i * 3 + 2] = rgba[i * 4 + 2];
    alpha[i] = rgba[i * 4 + 3];
  }
  auto img = from_vec_rgb(width, height, rgb, x_dpi, y_dpi, icc);
  if (!img) return img;
  // from_vec_rgb stores 8-bit samples, so this get cannot fail.
  Samples8& ink = std::get<Samples8>(img->data);
  if (premultiply && pixels > 0) {
    // Scales the converted ink, not the RGB input, so the colour conversion sees the original
    // colours. Ink 200 at alpha 128 becomes 200 * 128 / 255 = 100, rounded down. Each task writes
    // its own pixels and only reads alpha, so no lock is needed.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pixels, 65536), [&](const auto& r) {
      for (std::size_t i = r.begin(); i < r.end(); ++i) {
        const unsigned a = alpha[i];
        for (std::size_t c = 0; c < 4; ++c) ink[i * 4 + c] = static_cast<std::uint8_t>(ink[i * 4 + c] * a / 255u);
      }
    });
  }
  // Moved only now because the loop above still reads it.
  img->alpha = std::move(alpha);
  img->color_type = ColorType::Rgba;
  return img;
}

namespace {
// Separates five interleaved samples into four of ink and one of alpha. Both planes use T, which
// gives them the equal depth that consistent() demands.
template <class T>
kv::Result<Image, IccError> split_cmyka(std::uint32_t width, std::uint32_t height, std::span<const T> cmyka,
                                        std::uint32_t x_dpi, std::uint32_t y_dpi, ColorType type) {
  if (cmyka.size() % 5 != 0) return kv::err(IccError::invalid_image_size(kNotWholePixels));
  const auto want = checked_samples(width, height, 5);
  if (!want || cmyka.size() != *want) return kv::err(IccError::invalid_image_size(kSizeMismatch));
  const std::size_t pixels = *want / 5;
  SampleVector<T> ink(pixels * 4);
  SampleVector<T> alpha(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    std::memcpy(&ink[i * 4], &cmyka[i * 5], 4 * sizeof(T));
    alpha[i] = cmyka[i * 5 + 4];
  }
  Image img;
  img.data = std::move(ink);
  img.alpha = SampleBuffer(std::move(alpha));
  img.x_dpi = x_dpi;
  img.y_dpi = y_dpi;
  img.width = width;
  img.height = height;
  img.color_type = type;
  return img;
}

// Takes the vector by value and moves it into the image, so callers that move theirs in avoid a
// copy of the samples.
template <class T>
kv::Result<Image, IccError> take_cmyk(std::uint32_t width, std::uint32_t height, SampleVector<T> cmyk,
                                      std::uint32_t x_dpi, std::uint32_t y_dpi, ColorType type) {
  const auto want = checked_samples(width, height, 4);
  if (!want || cmyk.size() != *want) return kv::err(IccError::invalid_image_size(kSizeMismatch));
  Image img;
  img.data = std::move(cmyk);
  img.x_dpi = x_dpi;
  img.y_dpi = y_dpi;
  img.width = width;
  img.height = height;
  img.color_type = type;
  return img;
}
}  // namespace

kv::Result<Image, IccError> Image::from_vec_cmyka(std::uint32_t width, std::uint32_t height,
                                                  std::span<const std::uint8_t> cmyka, std::uint32_t x_dpi,
                                                  std::uint32_t y_dpi) {
  return split_cmyka(width, height, cmyka, x_dpi, y_dpi, ColorType::Cmyka);
}

kv::Result<Image, IccError> Image::from_vec_cmyka16(std::uint32_t width, std::uint32_t height,
                                                    std::span<const std::uint16_t> cmyka, std::uint32_t x_dpi,
                                                    std::uint32_t y_dpi) {
  return split_cmyka(width, height, cmyka, x_dpi, y_dpi, ColorType::Cmyka16);
}

kv::Result<Image, IccError> Image::from_vec_cmyk(std::uint32_t width, std::uint32_t height, Samples8 cmyk,
                                                 std::uint32_t x_dpi, std::uint32_t y_dpi) {
  return take_cmyk(width, height, std::move(cmyk), x_dpi, y_dpi, ColorType::Cmyk);
}

kv::Result<Image, IccError> Image::from_vec_cmyk16(std::uint32_t width, std::uint32_t height, Samples16 cmyk,
                                                   std::uint32_t x_dpi, std::uint32_t y_dpi) {
  return take_cmyk(width, height, std::move(cmyk), x_dpi, y_dpi, ColorType::Cmyk16);
}

// target is a number of pixels, not a side length, so the factor is a square root: 400x100 with
// target 10000 gives s = 0.5 and 200x50. A target above the current count enlarges the image. With
// no source pixels the factor is infinite or NaN, which saturate_u32 turns into a defined number.
Image Image::scale_to(std::uint32_t target) const {
  const float s = std::sqrt(static_cast<float>(target) / static_cast<float>(pixel_count()));
  const std::uint32_t nw = saturate_u32(static_cast<float>(width) * s);
  const std::uint32_t nh = saturate_u32(static_cast<float>(height) * s);
  kv::log::debug(kLogTarget, "Scaling to " + std::to_string(nw) + "x" + std::to_string(nh));
  Image out;
  out.x_dpi = x_dpi;
  out.y_dpi = y_dpi;
  out.color_type = color_type;
  out.width = nw;
  out.height = nh;
  // An empty source has nothing to copy; an empty result needs no rows.
  const bool empty = pixel_count() == 0 || nw == 0 || nh == 0;
  // A thin image can lose a side: 100x1 with target 25 gives 50x0. Both sides then become 0 to
  // agree with the empty buffers.
  if (empty) out.width = out.height = 0;
  // Ink and alpha go through the same factor and sizes, so they stay aligned.
  const auto scale = [&](const SampleBuffer& b, std::size_t per) -> SampleBuffer {
    return std::visit(
        [&](const auto& v) -> SampleBuffer {
          using V = std::decay_t<decltype(v)>;
          // An empty plane still keeps its sample type, so ink and alpha continue to match in
          // depth.
          if (empty) return V{};
          return scale_plane(v, width, nw, nh, s, per);
        },
        b);
  };
  out.data = scale(data, 4);
  if (alpha) out.alpha = scale(*alpha, 1);
  return out;
}

// Alpha must have one sample per pixel and the same sample type as the ink.
bool Image::consistent() const {
  const auto want = checked_samples(width, height, 4);
  if (!want || sample_count(data) != *want) return false;
  return !alpha || (sample_count(*alpha) == *want / 4 && alpha->index() == data.index());
}

// The result is 8 bits per channel for either source depth, and the alpha plane is left out.
kv::Result<std::vector<std::uint8_t>, IccError> Image::to_rgb() const {
  if (!consistent()) return kv::err(IccError::invalid_image_size(kSizeMismatch));
  const std::size_t pixels = sample_count(data) / 4;
  std::vector<std::uint8_t> rgb(pixels * 3);
  kv::Status<IccError> st = kv::Nothing{};
  if (const auto* d8 = data8()) {
    st = icc::convert_cmyk_to_rgb(d8->data(), rgb.data(), pixels);
  } else {
    st = icc::convert_cmyk16_to_rgb(data16()->data(), rgb.data(), pixels);
  }
  if (!st) return kv::err(std::move(st).error());
  return rgb;
}

// Changes the ink samples in place; alpha, dimensions and colour type stay as they are.
kv::Status<IccError> Image::apply_icc(const OptPath& input, const OptPath& output) {
  if (!consistent()) return kv::err(IccError::invalid_image_size(kSizeMismatch));
  const std::size_t pixels = sample_count(data) / 4;
  if (auto* d16 = std::get_if<Samples16>(&data))
    return icc::convert_cmyk16_in_place(d16->data(), pixels, input, output);
  return icc::convert_cmyk_in_place(std::get<Samples8>(data).data(), pixels, input, output);
}

kv::Status<LoadError> Image::save_png(std::span<const std::uint8_t> png, const std::filesystem::path& path) {
  kv::log::debug(kLogTarget, "Saving PNG to " + quote_text(path.string()));
  // An existing file is emptied at once, so an error further on leaves it incomplete.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return kv::err(LoadError::io(io_error_text(errno)));
  std::size_t done = 0;
  while (done < png.size()) {
    // One write may take fewer bytes than asked, so the loop continues from what was accepted.
    const ssize_t n = ::write(fd, png.data() + done, png.size() - done);
    if (n < 0) {
      // Interrupted before anything was written, so the same range is tried again.
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      const int e = errno;
      ::close(fd);
      return kv::err(LoadError::io(io_error_text(e)));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts as well.
  if (::close(fd) != 0) return kv::err(LoadError::io(io_error_text(errno)));
  return kv::Nothing{};
}

}  // namespace vintrel
