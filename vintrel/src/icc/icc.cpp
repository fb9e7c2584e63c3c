#include "icc/icc.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "error/text_form.h"
#include "icc/builtin_profiles.h"
#include <korvane_container/file.h>

namespace vintrel::icc {

namespace {

constexpr const char* kLcmsTransformText =
    "Could not create the object.\nThe reason is not known, but it's usually caused by wrong input parameters.";

std::optional<cmsUInt32Number> format_of(ColorType t) {
  switch (t) {
    case ColorType::Rgb:
      return TYPE_RGB_8;
    case ColorType::Rgba:
      return TYPE_RGBA_8;
    case ColorType::Cmyk:
      return TYPE_CMYK_8;
    case ColorType::Cmyk16:
      return TYPE_CMYK_16;
    default:
      return std::nullopt;  // Cmyka, Gray and Cmyka16 are not accepted.
  }
}

std::size_t bytes_of(cmsUInt32Number format) {
  const auto channels = T_CHANNELS(format) + T_EXTRA(format);
  const auto bytes = T_BYTES(format) == 0 ? 8 : T_BYTES(format);
  return static_cast<std::size_t>(channels) * bytes;
}

// The whole file, or the I/O failure's text. Only a regular file is read (a named pipe would
// keep the caller, and the engine object's lock, waiting), and only one of a profile's size: a
// larger one is refused by its size, before anything is allocated or read.
kv::Result<std::vector<char>, std::string> read_file(const std::filesystem::path& path) {
  auto opened = kv::File::open_read(path.string());
  if (!opened) return kv::err(opened.error().message());
  kv::File& file = opened.value();
  auto size = file.size();
  if (!size) return kv::err(size.error().message());
  if (size.value() > kMaxProfileBytes) return kv::err(profile_too_large(size.value()));
  std::vector<char> bytes(static_cast<std::size_t>(size.value()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    auto n = file.read(reinterpret_cast<std::uint8_t*>(bytes.data()) + done, bytes.size() - done);
    if (!n) return kv::err(n.error().message());
    if (n.value() == 0) break;  // shrank while reading
    done += n.value();
  }
  bytes.resize(done);
  return bytes;
}

enum class Formats { Plain, Sixteen, ToRgb };

kv::Result<Transform, IccError> build(ColorType in, const OptPath& in_path, ColorType out, const OptPath& out_path,
                                      Formats formats) {
  auto in_profile = load_profile_with_fallback(in_path, in, ProfileType::Source);
  if (!in_profile) return kv::err(std::move(in_profile).error());
  auto out_profile = load_profile_with_fallback(out_path, out, ProfileType::Device);
  if (!out_profile) return kv::err(std::move(out_profile).error());

  const auto in_fmt = format_of(in);
  const auto out_fmt = format_of(out);
  if (!in_fmt || !out_fmt) return kv::err(IccError::invalid_color_space());
  cmsUInt32Number fin = *in_fmt;
  cmsUInt32Number fout = *out_fmt;
  if (formats == Formats::Sixteen) fin = fout = TYPE_CMYK_16;
  if (formats == Formats::ToRgb) fout = TYPE_RGB_8;

  // Flags 0: Little CMS keeps the last pixel's result and reuses it for a run of equal pixels
  // (white margins, flat fills), in a copy of its own per call, so a shared transform stays safe
  // to use from several threads.
  cmsHTRANSFORM h =
      cmsCreateTransformTHR(nullptr, in_profile->get(), fin, out_profile->get(), fout, INTENT_PERCEPTUAL, 0);
  if (!h) return kv::err(IccError::transformation_creation_failed(kLcmsTransformText));
  return Transform(h, bytes_of(fin), bytes_of(fout));
}

}  // namespace

std::string profile_too_large(std::uint64_t bytes) {
  return "Too large for an ICC profile: " + std::to_string(bytes) + " bytes (at most " +
         std::to_string(kMaxProfileBytes) + ")";
}

Profile& Profile::operator=(Profile&& o) noexcept {
  if (this != &o) {
    if (h_) cmsCloseProfile(h_);
    h_ = o.h_;
    o.h_ = nullptr;
  }
  return *this;
}

Profile::~Profile() {
  if (h_) cmsCloseProfile(h_);
}

Transform& Transform::operator=(Transform&& o) noexcept {
  if (this != &o) {
    if (h_) cmsDeleteTransform(h_);
    h_ = o.h_;
    in_bytes_ = o.in_bytes_;
    out_bytes_ = o.out_bytes_;
    o.h_ = nullptr;
  }
  return *this;
}

Transform::~Transform() {
  if (h_) cmsDeleteTransform(h_);
}

void Transform::apply(const void* in, void* out, std::uint32_t pixels) const {
  if (pixels) cmsDoTransform(h_, in, out, pixels);
}

kv::Result<Profile, IccError> load_profile_with_fallback(const OptPath& path, ColorType type, ProfileType role) {
  if (path) {
    auto bytes = read_file(*path);
    if (!bytes) return kv::err(IccError::profile_load_failed(bytes.error(), role));
    if (bytes->empty()) return kv::err(IccError::profile_load_failed("other error", role));
    cmsHPROFILE h = cmsOpenProfileFromMemTHR(nullptr, bytes->data(), static_cast<cmsUInt32Number>(bytes->size()));
    if (!h) return kv::err(IccError::profile_load_failed("other error", role));
    return Profile(h);
  }
  std::span<const std::uint8_t> builtin;
  switch (type) {
    case ColorType::Rgb:
    case ColorType::Rgba:
      builtin = builtin_srgb_profile();
      break;
    case ColorType::Cmyk:
    case ColorType::Cmyk16:
      builtin = builtin_fogra39_profile();
      break;
    default:
      return kv::err(IccError::invalid_color_space());
  }
  cmsHPROFILE h = cmsOpenProfileFromMemTHR(nullptr, builtin.data(), static_cast<cmsUInt32Number>(builtin.size()));
  if (!h) return kv::err(IccError::profile_fallback_failed());
  return Profile(h);
}

kv::Result<Transform, IccError> get_transform(ColorType in, const OptPath& in_path, ColorType out,
                                              const OptPath& out_path) {
  return build(in, in_path, out, out_path, Formats::Plain);
}

kv::Result<Transform, IccError> get_transform16(ColorType in, const OptPath& in_path, ColorType out,
                                                const OptPath& out_path) {
  return build(in, in_path, out, out_path, Formats::Sixteen);
}

kv::Result<Transform, IccError> get_transform_rgb(ColorType in, const OptPath& in_path, ColorType out,
                                                  const OptPath& out_path) {
  return build(in, in_path, out, out_path, Formats::ToRgb);
}

std::size_t run_length(std::size_t pixels, std::size_t workers) {
  if (pixels == 0) return 0;
  constexpr std::size_t kMinRun = 8192;
  constexpr std::size_t kMaxRun = std::size_t{1} << 24;
  constexpr std::size_t kRunsPerWorker = 4;
  workers = std::max<std::size_t>(workers, 1);
  const std::size_t runs = workers * kRunsPerWorker;
  std::size_t len = pixels / runs + (pixels % runs != 0);
  len = std::clamp(len, kMinRun, kMaxRun);
  return std::min(len, pixels);
}

namespace {

// The results of colours already converted, for pixels of four bytes into at most four: photos
// repeat most of their colours within a few lines, and a look-up costs a fraction of an
// evaluation. Each slot holds a colour and what the transform gave for it; every slot starts as
// the colour 0 and its result, so no slot is ever empty.
class ColourMemo {
 public:
  static constexpr unsigned kBits = 16;

  explicit ColourMemo(const Transform& t) : colour_(std::size_t{1} << kBits, 0), result_(std::size_t{1} << kBits) {
    const std::uint32_t zero = 0;
    std::uint32_t first = 0;
    t.apply(&zero, &first, 1);
    std::fill(result_.begin(), result_.end(), first);
  }

  // Converts pixels in pieces: the colours not held are converted together in one call, then
  // kept. All of a piece's input is read before any of its output is written, so in and out
  // may be the same buffer.
  void convert(const Transform& t, const std::uint8_t* in, std::uint8_t* out, std::size_t pixels, std::size_t ob) {
    constexpr std::size_t kPiece = 1024;
    std::uint32_t results[kPiece];
    std::uint32_t missed[kPiece];
    std::uint16_t missed_at[kPiece];
    for (std::size_t first = 0; first < pixels; first += kPiece) {
      const std::size_t n = std::min(kPiece, pixels - first);
      std::size_t misses = 0;
      for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t c;
        std::memcpy(&c, in + (first + i) * 4, 4);
        const std::size_t slot = slot_of(c);
        if (colour_[slot] == c) {
          results[i] = result_[slot];
        } else {
          missed[misses] = c;
          missed_at[misses] = static_cast<std::uint16_t>(i);
          ++misses;
        }
      }
      if (misses) {
        // Results are packed ob bytes apart; spread them out to one word each.
        std::uint8_t packed[kPiece * 4];
        t.apply(missed, packed, static_cast<std::uint32_t>(misses));
        for (std::size_t m = 0; m < misses; ++m) {
          std::uint32_t result = 0;
          std::memcpy(&result, packed + m * ob, ob);
          const std::size_t slot = slot_of(missed[m]);
          colour_[slot] = missed[m];
          result_[slot] = result;
          results[missed_at[m]] = result;
        }
      }
      for (std::size_t i = 0; i < n; ++i) std::memcpy(out + (first + i) * ob, &results[i], ob);
    }
  }

 private:
  static std::size_t slot_of(std::uint32_t c) { return (c * 2654435761u) >> (32 - kBits); }

  std::vector<std::uint32_t> colour_;
  std::vector<std::uint32_t> result_;
};

}  // namespace

void convert_in_runs(const Transform& t, const void* in, void* out, std::size_t pixels) {
  const std::size_t len = run_length(pixels, static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()));
  if (len == 0) return;
  const std::size_t runs = pixels / len + (pixels % len != 0);
  const auto* src = static_cast<const std::uint8_t*>(in);
  auto* dst = static_cast<std::uint8_t*>(out);
  const std::size_t ib = t.input_pixel_bytes();
  const std::size_t ob = t.output_pixel_bytes();
  const bool memo = ib == 4 && ob <= 4;
  tbb::enumerable_thread_specific<std::optional<ColourMemo>> memos;
  tbb::parallel_for(std::size_t{0}, runs, [&](std::size_t r) {
    const std::size_t first = r * len;
    const std::size_t n = std::min(len, pixels - first);
    if (memo) {
      auto& m = memos.local();
      if (!m) m.emplace(t);
      m->convert(t, src + first * ib, dst + first * ob, n, ob);
    } else {
      t.apply(src + first * ib, dst + first * ob, static_cast<std::uint32_t>(n));
    }
  });
}

kv::Status<IccError> convert_rgb_to_cmyk(const std::uint8_t* rgb, std::uint8_t* cmyk, std::size_t pixels,
                                         const OptPath& input) {
  auto t = get_transform(ColorType::Rgb, input, ColorType::Cmyk, std::nullopt);
  if (!t) return kv::err(std::move(t).error());
  convert_in_runs(*t, rgb, cmyk, pixels);
  return kv::Nothing{};
}

kv::Status<IccError> convert_cmyk_in_place(std::uint8_t* cmyk, std::size_t pixels, const OptPath& input,
                                           const OptPath& output) {
  auto t = get_transform(ColorType::Cmyk, input, ColorType::Cmyk, output);
  if (!t) return kv::err(std::move(t).error());
  convert_in_runs(*t, cmyk, cmyk, pixels);
  return kv::Nothing{};
}

kv::Status<IccError> convert_cmyk16_in_place(std::uint16_t* cmyk, std::size_t pixels, const OptPath& input,
                                             const OptPath& output) {
  auto t = get_transform16(ColorType::Cmyk16, input, ColorType::Cmyk16, output);
  if (!t) return kv::err(std::move(t).error());
  convert_in_runs(*t, cmyk, cmyk, pixels);
  return kv::Nothing{};
}

kv::Status<IccError> convert_cmyk_to_rgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) {
  auto t = get_transform_rgb(ColorType::Cmyk, std::nullopt, ColorType::Rgb, std::nullopt);
  if (!t) return kv::err(std::move(t).error());
  convert_in_runs(*t, cmyk, rgb, pixels);
  return kv::Nothing{};
}

kv::Status<IccError> convert_cmyk16_to_rgb(const std::uint16_t* cmyk, std::uint8_t* rgb, std::size_t pixels) {
  auto t = get_transform_rgb(ColorType::Cmyk16, std::nullopt, ColorType::Rgb, std::nullopt);
  if (!t) return kv::err(std::move(t).error());
  convert_in_runs(*t, cmyk, rgb, pixels);
  return kv::Nothing{};
}

}  // namespace vintrel::icc
