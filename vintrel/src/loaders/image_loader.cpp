/*
 * Picks the codec for an image from its file extension and holds the checks that the codecs share:
 * the pixel memory limit, the opening of the file together with its size, and the test whether a
 * file is big enough for what its header declares. create_loader lower-cases the extension, passes
 * the path to one factory and returns either an opened loader or the error the factory left in the
 * status. The memory limit is worked out anew on each query, from the override first, then the
 * environment, then physical memory, so a change applies from the next check on.
 */
#include "loaders/image_loader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <korvane_container/file.h>
#include <korvane_container/kv_log.h>

namespace vintrel {

constexpr const char* kLogTarget = "vintrel::primitive::loaders";

namespace {

std::atomic<std::uint64_t> g_limit_override{0};  // 0: none

std::uint64_t machine_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return std::uint64_t{4} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

// The whole value has to be digits: for "512M" the parse stops at the M, and the variable counts
// as unset, just as 0 does.
std::uint64_t env_limit() {
  const char* v = std::getenv("VINTREL_MAX_IMAGE_BYTES");
  if (!v || !*v) return 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v, &end, 10);
  return (end && *end == '\0') ? n : 0;
}

bool is_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::uint64_t image_memory_limit() {
  if (const auto o = g_limit_override.load(std::memory_order_relaxed)) return o;
  if (const auto e = env_limit()) return e;
  return machine_memory();
}

void set_image_memory_limit(std::optional<std::uint64_t> bytes) {
  // Zero marks the absence of an override, so a request for 0 bytes is stored as 1 instead of
  // bringing the default back.
  g_limit_override.store(bytes ? std::max<std::uint64_t>(*bytes, 1) : 0, std::memory_order_relaxed);
}

kv::Status<LoadError> check_image_memory(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel) {
  std::uint64_t n = 0;
  // Both products are checked because a wrapped one could look small: two sides of 4294967295
  // still fit in 64 bits, but times 3 they do not.
  if (__builtin_mul_overflow(width, height, &n) || __builtin_mul_overflow(n, bytes_per_pixel, &n) ||
      n > image_memory_limit())
    return kv::err(LoadError::image_too_large());
  return kv::Nothing{};
}

kv::Result<ImageFile, LoadError> open_image_file(const std::filesystem::path& path) {
  auto opened = kv::File::open_read(path.string());
  if (!opened) return kv::err(LoadError::io(opened.error().message()));
  auto size = opened.value().size();
  if (!size) return kv::err(LoadError::io(size.error().message()));
  // The descriptor leaves the file object here; the loader that receives it has to close it.
  return ImageFile{opened.value().release(), size.value()};
}

bool file_can_hold(std::uint64_t declared, std::uint64_t available, std::uint64_t ratio) {
  std::uint64_t most = 0;
  // A bound beyond 64 bits is larger than any declared size, so overflow means yes.
  if (__builtin_mul_overflow(available, ratio, &most)) return true;
  return declared <= most;
}

std::string too_little_data(std::uint64_t file_bytes, std::uint64_t width, std::uint64_t height) {
  return "a file of " + std::to_string(file_bytes) + " bytes cannot hold " + std::to_string(width) + " x " +
         std::to_string(height) + " pixels";
}

kv::Result<std::unique_ptr<ImageLoader>, LoadError> create_loader(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (ext.size() < 2) return kv::err(LoadError::unsupported_file_extension());
  ext.erase(0, 1);
  // Only ASCII extensions can match; others never lower-case to one of ours.
  if (!is_ascii(ext)) return kv::err(LoadError::unsupported_file_extension());
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  kv::Result<int, LoadError> status = 0;
  std::unique_ptr<ImageLoader> loader;
  if (ext == "png") {
    kv::log::debug(kLogTarget, "Detected PNG file ending");
    loader = detail::make_png_loader(path, status);
  } else if (ext == "jpg" || ext == "jpeg") {
    kv::log::debug(kLogTarget, "Detected JPEG file ending");
    loader = detail::make_jpeg_loader(path, status);
  } else if (ext == "tif" || ext == "tiff") {
    kv::log::debug(kLogTarget, "Detected TIFF file ending");
    loader = detail::make_tiff_loader(path, status);
  } else {
    return kv::err(LoadError::unsupported_file_extension());
  }
  // A factory returns its loader even when opening failed, so the status decides and the half-open
  // loader is destroyed here.
  if (!status) return kv::err(std::move(status).error());
  return loader;
}

}  // namespace vintrel
