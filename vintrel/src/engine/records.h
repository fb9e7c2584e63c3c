#pragma once
// The engine's own records of a processing request and of its replies, as the engine object
// holds them. Their wire layouts belong to the native library.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <korvane_container/error.h>
#include <korvane_container/result.h>

namespace vintrel {

// Ink intensities per channel; only recorded in the print file, they change no dot.
struct IntensityProcessingParameters {
  std::int32_t cyan = 0;
  std::int32_t magenta = 0;
  std::int32_t yellow = 0;
  std::int32_t black = 0;
  std::int32_t fifth = 0;
  bool operator==(const IntensityProcessingParameters&) const = default;
};

struct GeneralProcessingParameters {
  std::uint32_t vdpi = 0;  // vertical print resolution
  std::uint32_t dpi = 0;   // horizontal print resolution
  std::optional<std::string> rgb_input_profile;
  std::optional<std::string> cmyk_input_profile;
  std::optional<std::string> output_profile;
  bool icc_transformation = false;
  std::uint8_t no_filter = 0;
  // Width, then height, in millimetres.
  std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>> custom_size;
  bool operator==(const GeneralProcessingParameters&) const = default;
};

struct ProcessingParameters {
  IntensityProcessingParameters intensities;
  GeneralProcessingParameters general;
  bool operator==(const ProcessingParameters&) const = default;
};

struct ProcessImageParams {
  std::string output_path;
  ProcessingParameters parameters;
  bool operator==(const ProcessImageParams&) const = default;
};

// Diagnostic forms, e.g. IntensityProcessingParameters { cyan: 1, magenta: 2, ... }.
std::string diagnostic(const IntensityProcessingParameters& p);
std::string diagnostic(const GeneralProcessingParameters& p);
std::string diagnostic(const ProcessingParameters& p);
std::string diagnostic(const ProcessImageParams& p);

// The reply of a load or thumbnail request.
struct Thumbnail {
  std::vector<std::uint8_t> thumbnail_png;
  std::optional<std::vector<std::uint8_t>> thumbnail_white_png;
  std::pair<std::uint64_t, std::uint64_t> print_size_mm{0, 0};  // width, height
  std::pair<std::uint32_t, std::uint32_t> image_dpi{0, 0};      // x, y as the loader reported
  bool operator==(const Thumbnail&) const = default;
};

struct Finished {
  std::string path;
  bool operator==(const Finished&) const = default;
};

// One item of a processing stream: exactly one of the three is set.
struct ProgressMessage {
  std::optional<std::int32_t> progress;
  std::optional<std::string> message;
  std::optional<Finished> finished;

  static ProgressMessage percent(std::int32_t p) { return {p, std::nullopt, std::nullopt}; }
  static ProgressMessage failure(std::string text) { return {std::nullopt, std::move(text), std::nullopt}; }
  static ProgressMessage done(std::string path) { return {std::nullopt, std::nullopt, Finished{std::move(path)}}; }
  bool operator==(const ProgressMessage&) const = default;
};

// "Failed to process image: " followed by the error's diagnostic form.
std::string processing_failure_text(const std::string& engine_error_diagnostic);

// A print file's details as the application shows them.
struct KorVaneFile {
  std::string path;
  std::string filename;
  std::uint32_t width = 0;  // low 32 bits of the metadata's value
  std::uint32_t height = 0;
  std::uint64_t timestamp = 0;
  std::uint32_t x_dpi = 0;
  std::uint32_t y_dpi = 0;
  std::optional<std::string> icc_output_profile;
  std::vector<std::uint32_t> color_multiples;
  std::string engine_version;
  std::vector<std::uint8_t> preview_png;
  std::optional<std::vector<std::uint8_t>> preview_white_png;  // none when it cannot be read
  std::array<std::uint64_t, 5> ink_droplets_total{};

  // Opens the print file and reads its metadata and previews; a missing or unreadable colour
  // preview is the container's error.
  static kv::ContainerResult<KorVaneFile> read(const std::string& path);
};

}  // namespace vintrel
