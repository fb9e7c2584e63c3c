#pragma once
// Loaders for PNG, JPEG and TIFF files, chosen by the file's extension alone.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error/load_error.h"
#include "primitive/color_type.h"
#include "primitive/image.h"
#include <korvane_container/result.h>

namespace vintrel {

using Dimensions = std::pair<std::uint32_t, std::uint32_t>;  // width, height
using Dpi = std::pair<std::uint32_t, std::uint32_t>;         // x, y

// One loader per load: it owns the open file and the codec state. The engine asks for the
// embedded profile, then decodes with `load`, then asks for colour type and resolution.
class ImageLoader {
 public:
  virtual ~ImageLoader() = default;
  virtual kv::Result<std::optional<std::vector<std::uint8_t>>, LoadError> get_icc_profile() = 0;
  virtual kv::Result<Dpi, LoadError> get_dpi() = 0;
  virtual kv::Result<ColorType, LoadError> get_color_type() = 0;
  virtual kv::Result<Dimensions, LoadError> get_dimensions() = 0;
  virtual const std::filesystem::path& get_path() const = 0;
  // Decodes the pixels; RGB sources are converted to CMYK with `icc_path` (or sRGB) as input.
  virtual kv::Result<Image, LoadError> load(const std::optional<std::filesystem::path>& icc_path) = 0;
};

// "png" → PNG, "jpg"/"jpeg" → JPEG, "tif"/"tiff" → TIFF, case-insensitive; opens the file and reads
// its headers.
kv::Result<std::unique_ptr<ImageLoader>, LoadError> create_loader(const std::filesystem::path& path);

// The most bytes that decoding one image may allocate for its pixels. A header that announces more
// fails with ImageTooLarge before anything large is allocated. By default the machine's physical
// memory; VINTREL_MAX_IMAGE_BYTES in the environment or set_image_memory_limit overrides it.
std::uint64_t image_memory_limit();
// nullopt returns to the default.
void set_image_memory_limit(std::optional<std::uint64_t> bytes);

// Fails with ImageTooLarge when width × height × bytes_per_pixel exceeds the limit or overflows.
kv::Status<LoadError> check_image_memory(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel);

// PNG's limit on one ancillary chunk's allocation (the decompressed ICC profile among them).
inline constexpr std::size_t kPngChunkLimit = 64u << 20;

// The most bytes that one byte of deflate data can decode to (a 258-byte match in two bits).
inline constexpr std::uint64_t kDeflateMaxRatio = 1032;

// An image file open for reading, and its size.
struct ImageFile {
  int fd = -1;
  std::uint64_t size = 0;
};

// Opens only a regular file, through the container's kv::File::open_read: never waits on a FIFO
// (the engine object is locked meanwhile); a directory gives "Is a directory (os error 21)", a
// FIFO, device or socket an IO error naming what it is.
kv::Result<ImageFile, LoadError> open_image_file(const std::filesystem::path& path);

// Whether `declared` bytes of samples can come out of `available` bytes of file data that expand
// at most `ratio` times.
bool file_can_hold(std::uint64_t declared, std::uint64_t available, std::uint64_t ratio);

// Why a file too small for its header's size is refused: "a file of N bytes cannot hold W x H
// pixels", after the codec's own words for missing data.
std::string too_little_data(std::uint64_t file_bytes, std::uint64_t width, std::uint64_t height);

namespace detail {
std::unique_ptr<ImageLoader> make_png_loader(const std::filesystem::path& path, kv::Result<int, LoadError>& status);
std::unique_ptr<ImageLoader> make_jpeg_loader(const std::filesystem::path& path, kv::Result<int, LoadError>& status);
std::unique_ptr<ImageLoader> make_tiff_loader(const std::filesystem::path& path, kv::Result<int, LoadError>& status);
}  // namespace detail

}  // namespace vintrel
