#pragma once
// Colour management over Little CMS: profiles from a file or built in, perceptual transforms, and
// conversions of pixel buffers split into runs that run in parallel.
//
// One transform is built per conversion and shared by all runs: cmsDoTransform is safe to call
// from several threads at once, each call starting from the transform's own cached pixel. A
// pixel equal to the one before it takes that one's result, which is what converting it would
// give, so the result never depends on the thread count or the runs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <lcms2.h>

#include "error/icc_error.h"
#include "primitive/color_type.h"
#include <korvane_container/result.h>

namespace vintrel::icc {

using OptPath = std::optional<std::filesystem::path>;

// The most bytes of a profile, in a file or embedded in an image: far above any real profile (the
// largest, with fine tables, take a few MiB), so that a huge file named as one is refused before
// it is read instead of being read whole.
inline constexpr std::uint64_t kMaxProfileBytes = std::uint64_t{64} << 20;
// Why a profile of `bytes` bytes is refused: "Too large for an ICC profile: N bytes (at most M)".
std::string profile_too_large(std::uint64_t bytes);

// An open Little CMS profile, closed on destruction.
class Profile {
 public:
  explicit Profile(cmsHPROFILE h) : h_(h) {}
  Profile(Profile&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Profile& operator=(Profile&& o) noexcept;
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;
  ~Profile();
  cmsHPROFILE get() const { return h_; }
  cmsColorSpaceSignature color_space() const { return cmsGetColorSpace(h_); }

 private:
  cmsHPROFILE h_;
};

// A Little CMS transform, deleted on destruction. Safe to share between threads.
class Transform {
 public:
  Transform(cmsHTRANSFORM h, std::size_t in_bytes, std::size_t out_bytes)
      : h_(h), in_bytes_(in_bytes), out_bytes_(out_bytes) {}
  Transform(Transform&& o) noexcept : h_(o.h_), in_bytes_(o.in_bytes_), out_bytes_(o.out_bytes_) { o.h_ = nullptr; }
  Transform& operator=(Transform&& o) noexcept;
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;
  ~Transform();

  // Bytes of one input and one output pixel.
  std::size_t input_pixel_bytes() const { return in_bytes_; }
  std::size_t output_pixel_bytes() const { return out_bytes_; }
  // Converts `pixels` pixels (at most UINT32_MAX - 1); in and out may be the same buffer.
  void apply(const void* in, void* out, std::uint32_t pixels) const;

 private:
  cmsHTRANSFORM h_;
  std::size_t in_bytes_;
  std::size_t out_bytes_;
};

// Opens the profile at `path`, or without a path the built-in profile for `type`
// (sRGB for Rgb/Rgba, FOGRA39 for Cmyk/Cmyk16). A failing path is never replaced by a built-in one.
// Only a regular file of at most kMaxProfileBytes is read.
kv::Result<Profile, IccError> load_profile_with_fallback(const OptPath& path, ColorType type, ProfileType role);

// Perceptual transforms. Pixel formats follow the colour types: Rgb TYPE_RGB_8, Rgba TYPE_RGBA_8,
// Cmyk TYPE_CMYK_8, Cmyk16 TYPE_CMYK_16; other types give InvalidColorSpace.
kv::Result<Transform, IccError> get_transform(ColorType in, const OptPath& in_path, ColorType out,
                                              const OptPath& out_path);
// Four 16-bit samples in and out.
kv::Result<Transform, IccError> get_transform16(ColorType in, const OptPath& in_path, ColorType out,
                                                const OptPath& out_path);
// Four 8- or 16-bit samples (after `in`) into three 8-bit RGB samples.
kv::Result<Transform, IccError> get_transform_rgb(ColorType in, const OptPath& in_path, ColorType out,
                                                  const OptPath& out_path);

// Pixels per run for a conversion of `pixels` pixels on `workers` threads: a few runs per worker
// for balance, never fewer than a few thousand pixels (so tiny runs do not dominate), never more
// than one cmsDoTransform call can take. 0 only for 0 pixels.
std::size_t run_length(std::size_t pixels, std::size_t workers);

// Converts `pixels` pixels from `in` to `out` (may be equal) in parallel runs on the current task
// arena. The buffers must hold pixels × the transform's pixel sizes.
void convert_in_runs(const Transform& t, const void* in, void* out, std::size_t pixels);

// The three conversions of the engine.
// load: 8-bit RGB (3 per pixel) from `input` (or sRGB) into 8-bit CMYK in the FOGRA39 space.
kv::Status<IccError> convert_rgb_to_cmyk(const std::uint8_t* rgb, std::uint8_t* cmyk, std::size_t pixels,
                                         const OptPath& input);
// processing: CMYK in place from `input` to `output` (each FOGRA39 when absent).
kv::Status<IccError> convert_cmyk_in_place(std::uint8_t* cmyk, std::size_t pixels, const OptPath& input,
                                           const OptPath& output);
kv::Status<IccError> convert_cmyk16_in_place(std::uint16_t* cmyk, std::size_t pixels, const OptPath& input,
                                             const OptPath& output);
// preview: built-in FOGRA39 to built-in sRGB, 3 bytes per pixel out.
kv::Status<IccError> convert_cmyk_to_rgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels);
kv::Status<IccError> convert_cmyk16_to_rgb(const std::uint16_t* cmyk, std::uint8_t* rgb, std::size_t pixels);

}  // namespace vintrel::icc
