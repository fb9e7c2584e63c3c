/*
 * Turns uploaded bytes into a named print file on disk and reads back what a printer would list
 * about it. An upload passes through safeName, a hidden temporary file, readInfo as the check that
 * the bytes are a container, and a rename onto the final name. The map from id to path is the
 * shared state: store() and list() fill it, and pathOf(), preview() and contents() find only what
 * is in it, so a new object knows no file until one of those two has run.
 */
#include "printer/simulation/core/upload_folder.h"

#include <korvane_container/container.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <system_error>

namespace kv::sim {

namespace {

namespace fs = std::filesystem;

// Rounds to the nearest whole picolitre, so 1000 droplets give 12400. A product near or above the
// top of int64 (about 9.22e18) becomes the maximum, since llround has no defined result for a
// value that does not fit.
std::int64_t picolitres(std::uint64_t droplets) {
  const double value = static_cast<double>(droplets) * kDropletPicolitres;
  if (!(value < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::llround(value));
}

// Pixels over dots per inch give inches, and 25.4 turns those into millimetres: 6000 pixels at 600
// dpi are 10 inches, so 254. A zero dpi gives 0 instead of a division by zero.
std::uint64_t millimetres(std::uint64_t pixels, std::uint64_t dpi) {
  if (dpi == 0) return 0;
  return static_cast<std::uint64_t>(std::llround(static_cast<double>(pixels) / static_cast<double>(dpi) * 25.4));
}

// The generator is seeded once and kept between calls, so repeated uploads of one name get
// different temporary files.
std::string randomSuffix() {
  static std::mt19937_64 random{std::random_device{}()};
  return std::to_string(random());
}

}  // namespace

UploadFolder::UploadFolder(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::string UploadFolder::safeName(std::string_view name) {
  // Both separators count on every platform: "art\fox" and "art/fox" both give "fox". A name that
  // ends in a separator leaves nothing and takes the fallback name.
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  std::string safe;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // The comparison is unsigned so that UTF-8 bytes from 0x80 up are kept; where char is signed
    // they would be negative and dropped as control characters.
    if (byte < 0x20 || byte == 0x7f || c == ':') continue;
    safe.push_back(c);
  }
  if (safe.empty() || safe == "." || safe == "..") return "upload.korvane";
  // A name that starts with a dot would hide the file, and would clash with the temporary files.
  if (safe.front() == '.') safe.insert(safe.begin(), '_');
  return safe;
}

// The name and id are passed in, not taken from the path, because store() calls this while the
// file still has its temporary name. `error` may be null.
std::optional<k5::filesystem::FileInfo> UploadFolder::readInfo(const fs::path& path, const std::string& id,
                                                               const std::string& name, std::string* error) {
  auto opened = Container::open(path.string());
  if (!opened) {
    if (error) *error = "not a print file: " + opened.error().message();
    return std::nullopt;
  }
  const Container& container = opened.value();
  const Metadata m = container.metadata();
  k5::filesystem::FileInfo info;
  info.set_fileid(id);
  info.set_filename(name);
  std::error_code ec;
  info.set_filesize(static_cast<std::uint64_t>(fs::file_size(path, ec)));
  info.set_processingtime(m.timestamp);
  info.set_creationtime(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()));
  auto* ink = info.mutable_inkestimate();
  ink->set_cyan(picolitres(m.ink_droplets_total[0]));
  ink->set_magenta(picolitres(m.ink_droplets_total[1]));
  ink->set_yellow(picolitres(m.ink_droplets_total[2]));
  ink->set_key(picolitres(m.ink_droplets_total[3]));
  ink->set_fifth(picolitres(m.ink_droplets_total[4]));
  info.set_engineversion(m.engine_metadata.version);
  info.set_printwidth(millimetres(m.width, m.x_dpi));
  info.set_printheight(millimetres(m.height, m.y_dpi));
  // Only looks for a directory entry; the white layer itself is not read.
  info.set_iswhite(container.directory().find(asset_key(ContainerAsset::PreviewWhite)).has_value());
  info.set_vdpi(static_cast<std::uint32_t>(m.y_dpi));
  info.set_hdpi(static_cast<std::uint32_t>(m.x_dpi));
  info.set_iccprofileused(m.color_settings_metadata.icc_profile_used);
  if (m.color_settings_metadata.icc_input_profile)
    info.set_iccinputprofile(*m.color_settings_metadata.icc_input_profile);
  if (m.color_settings_metadata.icc_output_profile) {
    info.set_iccoutputprofile(*m.color_settings_metadata.icc_output_profile);
  }
  // The list may be shorter than the five channels: with four entries the fifth is left unset.
  const auto& multiples = m.color_settings_metadata.color_multiples;
  auto* colors = info.mutable_colormultiples();
  if (multiples.size() > 0) colors->set_cyan(multiples[0]);
  if (multiples.size() > 1) colors->set_magenta(multiples[1]);
  if (multiples.size() > 2) colors->set_yellow(multiples[2]);
  if (multiples.size() > 3) colors->set_key(multiples[3]);
  if (multiples.size() > 4) colors->set_fifth(multiples[4]);
  return info;
}

std::optional<k5::filesystem::FileInfo> UploadFolder::store(std::string_view name, std::span<const std::uint8_t> bytes,
                                                            std::string* error, std::optional<std::string> id) {
  const std::string safe = safeName(name);
  std::error_code ec;
  fs::create_directories(directory_, ec);
  if (ec) {
    if (error) *error = "cannot create " + directory_.string() + ": " + ec.message();
    return std::nullopt;
  }
  const fs::path target = directory_ / safe;
  // Lies in the target's own folder so that the rename stays within one directory, and starts with
  // a dot so that list() passes over it.
  const fs::path temporary = directory_ / ("." + safe + "." + randomSuffix() + ".part");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Brings out a write error, such as a full disk, before the check. The enclosing block then
    // closes the file before it is read back and renamed.
    out.flush();
    if (!out) {
      if (error) *error = "cannot write " + temporary.string();
      fs::remove(temporary, ec);
      return std::nullopt;
    }
  }
  const std::string fileId = id.value_or(safe);
  // Runs before the rename, so bytes that are no container never replace a stored file of the same
  // name.
  auto info = readInfo(temporary, fileId, safe, error);
  if (!info) {
    fs::remove(temporary, ec);
    return std::nullopt;
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    if (error) *error = "cannot store " + target.string() + ": " + ec.message();
    fs::remove(temporary, ec);
    return std::nullopt;
  }
  // Entered only after the rename succeeded. An id given by the caller lives in this map alone:
  // list() enters the same file under its file name.
  byId_[fileId] = target;
  return info;
}

std::vector<k5::filesystem::FileInfo> UploadFolder::list() {
  std::vector<k5::filesystem::FileInfo> files;
  std::error_code ec;
  // A folder that does not exist yet gives an empty list, not an error.
  if (!fs::is_directory(directory_, ec)) return files;
  for (const auto& entry : fs::directory_iterator(directory_, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.') continue;  // temporary files of an unfinished upload
    std::string error;
    if (auto info = readInfo(entry.path(), name, name, &error)) {
      byId_[name] = entry.path();
      files.push_back(std::move(*info));
    }
  }
  return files;
}

std::optional<fs::path> UploadFolder::pathOf(const std::string& id) const {
  const auto it = byId_.find(id);
  if (it == byId_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::vector<std::uint8_t>> UploadFolder::preview(const std::string& id, bool white) const {
  const auto path = pathOf(id);
  if (!path) return std::nullopt;
  auto opened = Container::open(path->string());
  if (!opened) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (!opened.value().get_asset(white ? ContainerAsset::PreviewWhite : ContainerAsset::Preview, bytes)) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::vector<std::uint8_t>> UploadFolder::contents(const std::string& id) const {
  const auto path = pathOf(id);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  // Reads the whole file into memory. An empty file gives an empty vector, which differs from
  // none.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kv::sim
