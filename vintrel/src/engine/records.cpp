/*
 * Builds the text forms of a processing request and reads a print file back into a plain record.
 * The request's text is nested: an outer record's form calls the overloads for the records inside
 * it, down to two helpers that write optional values. Reading shares nothing with this and ends at
 * the first failure to open the container or fetch the colour preview.
 */
#include "engine/records.h"

#include <korvane_container/container.h>
#include "error/text_form.h"
#include <korvane_container/metadata.h>

namespace vintrel {
namespace {

// The wrapper keeps an absent value apart from one that is present but empty.
std::string opt_text(const std::optional<std::string>& v) {
  return v ? "Some(" + quote_text(*v) + ")" : std::string("None");
}

std::string opt_u32(const std::optional<std::uint32_t>& v) {
  return v ? "Some(" + std::to_string(*v) + ")" : std::string("None");
}

}  // namespace

std::string diagnostic(const IntensityProcessingParameters& p) {
  return "IntensityProcessingParameters { cyan: " + std::to_string(p.cyan) + ", magenta: " + std::to_string(p.magenta) +
         ", yellow: " + std::to_string(p.yellow) + ", black: " + std::to_string(p.black) +
         ", fifth: " + std::to_string(p.fifth) + " }";
}

std::string diagnostic(const GeneralProcessingParameters& p) {
  // The vertical resolution comes first. The byte no_filter is widened to int by to_string, so 1
  // prints as the digit; a custom width of 100 without a height gives "(Some(100), None)".
  return "GeneralProcessingParameters { vdpi: " + std::to_string(p.vdpi) + ", dpi: " + std::to_string(p.dpi) +
         ", rgb_input_profile: " + opt_text(p.rgb_input_profile) +
         ", cmyk_input_profile: " + opt_text(p.cmyk_input_profile) + ", output_profile: " + opt_text(p.output_profile) +
         ", icc_transformation: " + (p.icc_transformation ? "true" : "false") +
         ", no_filter: " + std::to_string(p.no_filter) + ", custom_size: (" + opt_u32(p.custom_size.first) + ", " +
         opt_u32(p.custom_size.second) + ") }";
}

std::string diagnostic(const ProcessingParameters& p) {
  return "ProcessingParameters { intensities: " + diagnostic(p.intensities) + ", general: " + diagnostic(p.general) +
         " }";
}

std::string diagnostic(const ProcessImageParams& p) {
  return "ProcessImageParams { output_path: " + quote_text(p.output_path) +
         ", parameters: " + diagnostic(p.parameters) + " }";
}

std::string processing_failure_text(const std::string& engine_error_diagnostic) {
  return "Failed to process image: " + engine_error_diagnostic;
}

kv::ContainerResult<KorVaneFile> KorVaneFile::read(const std::string& path) {
  auto opened = kv::Container::open(path);
  if (!opened) return kv::err(std::move(opened).error());
  // Refers into `opened`, which must therefore outlive the asset reads below.
  const kv::Container& c = opened.value();
  const kv::Metadata m = c.metadata();

  KorVaneFile f;
  f.path = path;
  f.filename = m.filename;
  // The casts keep the low 32 bits without an error: 4294967301 would become 5.
  f.width = static_cast<std::uint32_t>(m.width);
  f.height = static_cast<std::uint32_t>(m.height);
  f.timestamp = m.timestamp;
  f.x_dpi = static_cast<std::uint32_t>(m.x_dpi);
  f.y_dpi = static_cast<std::uint32_t>(m.y_dpi);
  f.icc_output_profile = m.color_settings_metadata.icc_output_profile;
  f.color_multiples = m.color_settings_metadata.color_multiples;
  f.engine_version = m.engine_metadata.version;
  f.ink_droplets_total = m.ink_droplets_total;

  auto preview = c.get_asset(kv::ContainerAsset::Preview, f.preview_png);
  if (!preview) return kv::err(std::move(preview).error());
  // Read into a local first, so a failed read leaves the field unset and the call still succeeds.
  std::vector<std::uint8_t> white;
  if (c.get_asset(kv::ContainerAsset::PreviewWhite, white)) f.preview_white_png = std::move(white);
  return f;
}

}  // namespace vintrel
