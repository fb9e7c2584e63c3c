#pragma once
// The engine object: one loaded image at a time, its description, a private temporary folder,
// and the operations the native library runs on it (load, previews, sizes, processing).
//
// Not internally synchronised: every operation needs exclusive access to the object (the native
// library holds its write lock for a whole request). Pixel work runs on the current TBB arena.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/records.h"
#include "engine/temp_folder.h"
#include "error/engine_error.h"
#include "error/icc_error.h"
#include "error/load_error.h"
#include <korvane_container/metadata.h>
#include "primitive/image.h"
#include <korvane_container/result.h>

namespace vintrel {

inline constexpr const char* kVintrelVersion = "0.2.4";
// The engine build's identifier: 40 lowercase hexadecimal characters fixed by the build.
const char* engine_build_id();

struct ImageInfo {
  std::string filename;
  std::string color_type_name;
  std::vector<std::uint32_t> color_multiples;  // cyan, magenta, yellow, black, fifth
  std::optional<std::string> icc_input_profile;
  std::optional<std::string> icc_output_profile;
  std::uint64_t file_size = 0;
  std::pair<std::uint64_t, std::uint64_t> print_size_mm{0, 0};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t x_dpi = 0;
  std::uint32_t y_dpi = 0;
  bool icc_profile_used = false;
};

// Percentages of one processing run. process_image calls it from its own thread and from its
// progress thread, never two calls at once, and never after process_image has returned.
using ProgressSender = std::function<void(std::int32_t)>;

// Size arithmetic, also used on its own by tests.
// round(v) with halves away from zero, saturated to 0 .. UINT64_MAX (NaN gives 0).
std::uint64_t round_sat_u64(double v);
// The same, saturated to 0 .. UINT32_MAX.
std::uint32_t round_sat_u32(double v);
// Natural print size in millimetres of a pixel size at a resolution.
std::pair<std::uint64_t, std::uint64_t> print_size_mm(std::uint32_t width, std::uint32_t height, std::uint32_t x_dpi,
                                                      std::uint32_t y_dpi);
// Output pixels of an image at (vdpi, dpi): the first argument goes to the height.
std::pair<std::uint32_t, std::uint32_t> output_image_size(std::uint32_t width, std::uint32_t height,
                                                          std::uint32_t x_dpi, std::uint32_t y_dpi, std::uint32_t vdpi,
                                                          std::uint32_t dpi);

// The output size of a run, and whether it can be printed at all.
struct OutputSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool saturated = false;  // a side did not fit in 32 bits
};
// From the custom size (mm) if any side is given, else from the image's pixels and resolution.
OutputSize compute_output_size(const GeneralProcessingParameters& general,
                               std::pair<std::uint64_t, std::uint64_t> natural_mm, std::uint32_t width,
                               std::uint32_t height, std::uint32_t x_dpi, std::uint32_t y_dpi);

class Vintrel {
 public:
  // Under the engine's per-user cache folder (or "temp" in the working directory).
  static kv::Result<Vintrel, EngineError> create();
  // Under a chosen base folder (tests, tools).
  static kv::Result<Vintrel, EngineError> create_in(const std::filesystem::path& base);

  Vintrel(Vintrel&&) noexcept = default;
  Vintrel& operator=(Vintrel&&) noexcept = default;

  // An allocation that fails anywhere in it is ImageTooLarge, like a size over the limit.
  kv::Status<LoadError> load(const std::filesystem::path& path);
  // Colour preview and optional white-layer preview; with `save` they are kept in the temporary
  // folder for the print file.
  kv::Result<std::pair<std::vector<std::uint8_t>, std::optional<std::vector<std::uint8_t>>>, EngineError>
  generate_thumbnail(std::uint32_t pixels, bool save);
  std::optional<std::pair<std::uint64_t, std::uint64_t>> get_print_size() const;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> get_output_image_size(std::uint32_t vdpi,
                                                                               std::uint32_t dpi) const;
  kv::Status<IccError> apply_icc(const std::optional<std::filesystem::path>& input,
                                 const std::optional<std::filesystem::path>& output);
  // Writes the print file; returns its path. Progress: 0, then percentages of blocks done at
  // most every progress interval, then 99 after the dot data and 100 when the file is complete.
  kv::Result<std::string, EngineError> process_image(const ProcessImageParams& params, const ProgressSender& progress);
  kv::Metadata build_metadata(const std::array<std::uint64_t, 5>& totals) const;

  bool has_image() const { return image_.has_value(); }
  const std::optional<Image>& image() const { return image_; }
  const ImageInfo& image_info() const { return info_; }
  const std::filesystem::path& temp_dir() const { return temp_.path(); }
  const std::optional<std::filesystem::path>& input_icc_path() const { return input_icc_path_; }
  const std::optional<std::string>& output_filename() const { return output_filename_; }
  const std::optional<std::pair<std::uint32_t, std::uint32_t>>& output_size() const { return output_size_; }
  const std::optional<std::pair<std::uint32_t, std::uint32_t>>& output_dpi() const { return output_dpi_; }

  // How often the progress thread looks at the blocks done (100 ms).
  void set_progress_interval(std::chrono::milliseconds interval) { progress_interval_ = interval; }

 private:
  explicit Vintrel(TempFolder temp) : temp_(std::move(temp)) {}
  kv::Status<LoadError> load_file(const std::filesystem::path& path);
  kv::Result<std::pair<std::vector<std::uint8_t>, std::optional<std::vector<std::uint8_t>>>, EngineError>
  make_thumbnail(std::uint32_t pixels, bool save);

  std::optional<Image> image_;
  ImageInfo info_;
  TempFolder temp_;
  std::optional<std::filesystem::path> input_icc_path_;
  std::optional<std::string> output_filename_;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> output_size_;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> output_dpi_;
  std::chrono::milliseconds progress_interval_{100};
};

}  // namespace vintrel
