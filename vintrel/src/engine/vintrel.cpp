/*
 * Keeps one decoded image together with its description and temporary files, and derives sizes,
 * previews and print-file metadata from them. A load goes through a loader, which gives the ICC
 * profile first and then the pixels; the decoded image then replaces the old one, the old previews
 * are deleted and the description is filled in. Previews, the size getters and ICC conversion all
 * read that stored image, so they depend on an earlier load. The public load and preview calls are
 * thin wrappers that turn allocation failures into error results. The size functions are free
 * functions on doubles and share the saturating rounders.
 */
#include "engine/vintrel.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "error/text_form.h"
#include <korvane_container/file.h>
#include <korvane_container/kv_log.h>
#include "loaders/image_loader.h"
#include "primitive/color_type.h"

namespace vintrel {
namespace fs = std::filesystem;
namespace {

constexpr const char* kLogTarget = "vintrel::vintrel";
constexpr const char* kInputIcc = "input.icc";
// Holds a new image's profile until its decode has succeeded; load_file then renames it to
// kInputIcc or deletes it.
constexpr const char* kInputIccPending = "input-pending.icc";
constexpr const char* kPreview = "preview.png";
constexpr const char* kPreviewWhite = "preview_white.png";

// Physical cores (distinct package and core ids) and the first processor's MHz, 0 when unknown.
std::pair<unsigned, unsigned> cpu_info() {
  std::ifstream in("/proc/cpuinfo");
  // A set, because hyperthreads of one core report the same pair of ids: 16 processors with two
  // threads per core leave 8 entries.
  std::set<std::pair<std::string, std::string>> cores;
  std::string line, physical, core;
  unsigned mhz = 0;
  bool have_mhz = false;
  unsigned processors = 0;
  auto value_of = [](const std::string& l) {
    const auto colon = l.find(':');
    if (colon == std::string::npos) return std::string();
    // Skips the blanks after the colon; a line with no colon or no value gives an empty string.
    const auto start = l.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : l.substr(start);
  };
  while (std::getline(in, line)) {
    if (line.rfind("processor", 0) == 0) {
      ++processors;
      // Each processor block starts with no ids, so a block that lacks one cannot inherit it from
      // the block before.
      physical.clear();
      core.clear();
    } else if (line.rfind("physical id", 0) == 0) {
      physical = value_of(line);
    } else if (line.rfind("core id", 0) == 0) {
      core = value_of(line);
      // The pair is stored at the "core id" line, so it relies on "physical id" coming earlier in
      // the same block.
      cores.insert({physical, core});
    } else if (line.rfind("cpu MHz", 0) == 0 && !have_mhz) {
      have_mhz = true;
      // The cast drops the fraction, so 2399.998 becomes 2399; text that is no number gives 0.
      mhz = static_cast<unsigned>(std::strtod(value_of(line).c_str(), nullptr));
    }
  }
  // Where no core ids are listed, the number of processor entries stands in for the number of
  // cores.
  const unsigned n = cores.empty() ? processors : static_cast<unsigned>(cores.size());
  return {n, mhz};
}

// The fallback also covers a path ending in a slash, whose filename() is empty, and a name that is
// not valid UTF-8.
std::string last_component_or(const fs::path& p, const char* fallback) {
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == ".." || !kv::is_valid_utf8(name)) return fallback;
  return name;
}

std::string opt_path_diagnostic(const std::optional<fs::path>& p) {
  return p ? "Some(" + quote_text(p->string()) + ")" : std::string("None");
}

// std::round ignores the current rounding mode: 2.5 gives 3 and -2.5 gives -3.
double round_half_away(double v) { return std::round(v); }

}  // namespace

std::uint64_t round_sat_u64(double v) {
  const double r = round_half_away(v);
  if (!(r > 0)) return 0;  // negative and NaN
  // The limit is 2^64, because UINT64_MAX has no exact double. Every double below it fits, so the
  // cast that follows is defined; casting a larger value would be undefined behaviour.
  if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

std::uint32_t round_sat_u32(double v) {
  const double r = round_half_away(v);
  if (!(r > 0)) return 0;
  // Unlike the 64-bit limit, 4294967295 is exact as a double, so the value itself can be the
  // bound.
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

// Pixels divided by dots per inch give inches, and 25.4 turns them into millimetres: 1200 pixels
// at 300 dpi are 4 inches, 101.6 mm, returned as 102. With 0 pixels at 0 dpi the quotient is NaN,
// which gives 0.
std::pair<std::uint64_t, std::uint64_t> print_size_mm(std::uint32_t width, std::uint32_t height, std::uint32_t x_dpi,
                                                      std::uint32_t y_dpi) {
  // A resolution of 0 gives an infinite quotient, which saturates.
  const double w = static_cast<double>(width) / static_cast<double>(x_dpi) * 25.4;
  const double h = static_cast<double>(height) / static_cast<double>(y_dpi) * 25.4;
  return {round_sat_u64(w), round_sat_u64(h)};
}

std::pair<std::uint32_t, std::uint32_t> output_image_size(std::uint32_t width, std::uint32_t height,
                                                          std::uint32_t x_dpi, std::uint32_t y_dpi, std::uint32_t vdpi,
                                                          std::uint32_t dpi) {
  // The ratio of target to source resolution keeps the physical size: 1000 pixels at 300 dpi
  // become 4000 at 1200 dpi.
  const double rx = static_cast<double>(dpi) / static_cast<double>(x_dpi);
  const double ry = static_cast<double>(vdpi) / static_cast<double>(y_dpi);
  return {round_sat_u32(static_cast<double>(width) * rx), round_sat_u32(static_cast<double>(height) * ry)};
}

// Each side goes through take, which rounds, clamps and records an overflow. A custom width and
// height are used as given, a single custom side sets the other by proportion, and with neither
// the pixels are rescaled to the target resolution.
OutputSize compute_output_size(const GeneralProcessingParameters& g, std::pair<std::uint64_t, std::uint64_t> natural,
                               std::uint32_t width, std::uint32_t height, std::uint32_t x_dpi, std::uint32_t y_dpi) {
  OutputSize out;
  auto take = [&out](double v) {
    const double r = round_half_away(v);
    // The check uses the rounded value before clamping, so a side of exactly 4294967295 still
    // counts as fitting. Infinity sets the flag; NaN does not and gives 0.
    if (r > 4294967295.0) out.saturated = true;
    return round_sat_u32(v);
  };
  const double dpi = g.dpi;
  const double vdpi = g.vdpi;
  const double pw = static_cast<double>(natural.first);
  const double ph = static_cast<double>(natural.second);
  const auto& [cw, ch] = g.custom_size;
  if (cw && ch) {
    // Millimetres to inches to dots: 100 mm at 600 dpi is 2362.2, stored as 2362.
    out.width = take(*cw / 25.4 * dpi);
    out.height = take(*ch / 25.4 * vdpi);
  } else if (cw) {
    out.width = take(*cw / 25.4 * dpi);
    // The height scales from the width already rounded to pixels. For a natural size of 200 x 100
    // mm and a custom width of 100 mm at 600 dpi, the width is 2362 and the height 100 * (2362 /
    // 200) = 1181.
    out.height = take(ph * (static_cast<double>(out.width) / pw));
  } else if (ch) {
    out.height = take(*ch / 25.4 * vdpi);
    // The mirror case: the height must be computed first, because the width is scaled from it.
    out.width = take(pw * (static_cast<double>(out.height) / ph));
  } else {
    const double rx = dpi / static_cast<double>(x_dpi);
    const double ry = vdpi / static_cast<double>(y_dpi);
    out.width = take(static_cast<double>(width) * rx);
    out.height = take(static_cast<double>(height) * ry);
  }
  return out;
}

kv::Result<Vintrel, EngineError> Vintrel::create() { return create_in(TempFolder::default_base()); }

kv::Result<Vintrel, EngineError> Vintrel::create_in(const fs::path& base) {
  // TempFolder::create reports no error, so a folder that could not be made shows up only when
  // something is saved into it.
  Vintrel v(TempFolder::create(base));
  const auto [cores, mhz] = cpu_info();
  kv::log::info(kLogTarget, "CPU cores: " + std::to_string(cores));
  kv::log::info(kLogTarget, "CPU frequency: " + std::to_string(mhz));
  return v;
}

// Both exceptions mean that a buffer could not be had: bad_alloc when memory runs out,
// length_error when a container is asked for more than its maximum size. The empty handlers fall
// through to the shared warning and error below.
kv::Status<LoadError> Vintrel::load(const fs::path& path) {
  try {
    return load_file(path);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  kv::log::warn(kLogTarget, "Not enough memory to load " + quote_text(path.string()));
  return kv::err(LoadError::image_too_large());
}

kv::Status<LoadError> Vintrel::load_file(const fs::path& path) {
  info_.filename = last_component_or(path, "unknown");
  // The steady clock is not moved by changes to the system time, so the elapsed time cannot come
  // out negative.
  const auto started = std::chrono::steady_clock::now();

  auto created = create_loader(path);
  if (!created) return kv::err(std::move(created).error());
  ImageLoader& loader = *created.value();

  // The profile is written under a pending name and becomes "input.icc" only when the decode
  // succeeds, so a failed load keeps the previous image's profile.
  const fs::path pending = temp_.path() / kInputIccPending;
  std::optional<fs::path> new_icc;
  auto profile = loader.get_icc_profile();
  if (!profile) {
    // An unreadable profile is no reason to refuse the image: new_icc stays empty and the decode
    // goes on without a profile.
    kv::log::warn(kLogTarget, "Failed to load ICC profile: " + profile.error().diagnostic());
  } else if (!profile.value()) {
    kv::log::info(kLogTarget, "No embedded ICC profile found");
  } else {
    auto file = kv::File::create(pending.string());
    if (!file) return kv::err(LoadError::io(file.error().message()));
    kv::log::info(kLogTarget, "Writing embedded input ICC profile to " + quote_text(pending.string()));
    auto wrote = file.value().write_all(*profile.value());
    if (!wrote) {
      std::error_code ec;
      fs::remove(pending, ec);
      // A failed write ends the load, unlike an unreadable profile, and the partial pending file
      // is removed first. The result of the removal is ignored so that the write error is the one
      // reported.
      return kv::err(LoadError::io(wrote.error().message()));
    }
    new_icc = pending;
  }

  // The loader gets the pending path, so the rename has to wait until this call has returned.
  auto decoded = loader.load(new_icc);
  if (!decoded) {
    std::error_code ec;
    if (new_icc) fs::remove(pending, ec);
    return kv::err(std::move(decoded).error());
  }
  if (new_icc) {
    const fs::path committed = temp_.path() / kInputIcc;
    std::error_code ec;
    // On POSIX, rename replaces an existing input.icc in one step, so the name refers to either
    // the old profile or the new one.
    fs::rename(pending, committed, ec);
    if (ec) {
      fs::remove(pending, ec);
      // The pixels are already decoded, so a failed rename costs only the stored profile path and
      // the load continues.
      new_icc.reset();
      kv::log::warn(kLogTarget, "Failed to keep the embedded ICC profile: " + ec.message());
    } else {
      new_icc = committed;
    }
  }
  // Assigned even when empty, so an image without a profile does not keep the path of the previous
  // one.
  input_icc_path_ = new_icc;

  image_ = std::move(decoded).value();
  // The previews in the folder belong to the previous image; a print file must never carry them.
  {
    std::error_code ec;
    // Removing a file that does not exist is not an error, so this also works when no preview was
    // saved.
    fs::remove(temp_.path() / kPreview, ec);
    fs::remove(temp_.path() / kPreviewWhite, ec);
  }
  const auto natural = print_size_mm(image_->width, image_->height, image_->x_dpi, image_->y_dpi);

  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return kv::err(LoadError::io(io_error_text(ec.value())));
  info_.file_size = size;
  info_.width = image_->width;
  info_.height = image_->height;

  auto color = loader.get_color_type();
  kv::log::trace(kLogTarget, "Loading " + std::string(color ? color_type_debug(color.value()) : "error") + " image");
  // The colour type is checked after the trace line, so the log shows "error" in its place before
  // the load fails.
  if (!color) return kv::err(std::move(color).error());
  info_.color_type_name = std::string(color_type_name(color.value()));

  auto dpi = loader.get_dpi();
  if (!dpi) return kv::err(std::move(dpi).error());
  info_.x_dpi = dpi.value().first;
  info_.y_dpi = dpi.value().second;
  info_.print_size_mm = natural;
  const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  kv::log::trace(kLogTarget, "Loading time: " + std::to_string(elapsed) + "s");
  kv::log::trace(kLogTarget, "width: " + std::to_string(info_.width) + ", height: " + std::to_string(info_.height));
  return kv::Nothing{};
}

kv::Result<std::pair<std::vector<std::uint8_t>, std::optional<std::vector<std::uint8_t>>>, EngineError>
Vintrel::generate_thumbnail(std::uint32_t pixels, bool save) {
  try {
    return make_thumbnail(pixels, save);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  kv::log::warn(kLogTarget, "Not enough memory for a preview of " + std::to_string(pixels) + " pixels");
  return kv::err(EngineError(LoadError::image_too_large()));
}

kv::Result<std::pair<std::vector<std::uint8_t>, std::optional<std::vector<std::uint8_t>>>, EngineError>
Vintrel::make_thumbnail(std::uint32_t pixels, bool save) {
  if (!image_) return kv::err(EngineError(RuntimeError::no_image_loaded()));
  // Both previews are encoded from this one scaled copy, so they share its size, and image_ keeps
  // its full resolution.
  const Image scaled = image_->scale_to(pixels);
  auto colour = scaled.get_png(false);
  if (!colour) return kv::err(EngineError(std::move(colour).error()));
  if (!colour.value()) return kv::err(EngineError(RuntimeError::no_image_loaded()));
  auto white = scaled.get_png(true);
  if (!white) return kv::err(EngineError(std::move(white).error()));

  if (save) {
    auto saved = Image::save_png(*colour.value(), temp_.path() / kPreview);
    if (!saved) return kv::err(EngineError(std::move(saved).error()));
    // An empty white result is valid and means there is no white preview; an empty colour result
    // was already returned as an error above.
    if (white.value()) {
      auto saved_white = Image::save_png(*white.value(), temp_.path() / kPreviewWhite);
      if (!saved_white) return kv::err(EngineError(std::move(saved_white).error()));
    } else {
      // An older white preview belongs to another image.
      std::error_code ec;
      fs::remove(temp_.path() / kPreviewWhite, ec);
    }
  }
  return std::make_pair(std::move(*colour.value()), std::move(white.value()));
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> Vintrel::get_print_size() const {
  if (!image_) return std::nullopt;
  return print_size_mm(image_->width, image_->height, image_->x_dpi, image_->y_dpi);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> Vintrel::get_output_image_size(std::uint32_t vdpi,
                                                                                      std::uint32_t dpi) const {
  if (!image_) return std::nullopt;
  return output_image_size(image_->width, image_->height, image_->x_dpi, image_->y_dpi, vdpi, dpi);
}

// Without an image this succeeds and does nothing, whereas make_thumbnail reports an error in that
// case.
kv::Status<IccError> Vintrel::apply_icc(const std::optional<fs::path>& input, const std::optional<fs::path>& output) {
  if (!image_) return kv::Nothing{};
  kv::log::debug(kLogTarget, "Applying ICC profile " + opt_path_diagnostic(output));
  return image_->apply_icc(input, output);
}

kv::Metadata Vintrel::build_metadata(const std::array<std::uint64_t, 5>& totals) const {
  kv::Metadata m;
  std::random_device rd;
  std::array<std::uint8_t, 16> b{};
  // Four draws of 32 bits fill the 16 bytes, lowest byte first.
  for (std::size_t i = 0; i < b.size(); i += 4) {
    const std::uint32_t r = rd();
    for (std::size_t k = 0; k < 4; ++k) b[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  // Marks the UUID as version 4 (random): the high half of byte 6 becomes 4, so 0xAB turns into
  // 0x4B.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  // Sets the standard variant, binary 10 in the top two bits: 0xFF becomes 0xBF, so this digit is
  // 8, 9, a or b.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 grouping, 36 characters in
    // all.
    if (i == 4 || i == 6 || i == 8 || i == 10) m.uuid.push_back('-');
    m.uuid.push_back(kHex[b[i] >> 4]);
    m.uuid.push_back(kHex[b[i] & 15]);
  }
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A clock set before 1970 gives a negative count, which would wrap to a huge unsigned value; it
  // is stored as 0.
  m.timestamp = secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
  m.version = kVintrelVersion;
  m.filename = output_filename_ ? *output_filename_ : info_.filename;
  // With no output size or resolution recorded, the metadata keeps its own initial values for
  // these fields.
  if (output_size_) {
    m.width = output_size_->first;
    m.height = output_size_->second;
  }
  if (output_dpi_) {
    m.x_dpi = output_dpi_->first;
    m.y_dpi = output_dpi_->second;
  }
  m.engine_metadata.build_id = engine_build_id();
  m.engine_metadata.version = kVintrelVersion;
  m.color_settings_metadata.icc_profile_used = info_.icc_profile_used;
  m.color_settings_metadata.icc_input_profile = info_.icc_input_profile;
  m.color_settings_metadata.icc_output_profile = info_.icc_output_profile;
  m.color_settings_metadata.color_multiples = info_.color_multiples;
  m.ink_droplets_total = totals;
  return m;
}

}  // namespace vintrel
