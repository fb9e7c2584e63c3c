// PNG loader over libpng. libpng reports failures by longjmp, so every call that can fail runs in
// a small frame that holds no C++ objects.
#include <csetjmp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <png.h>
#include <unistd.h>

#include "error/text_form.h"
#include "loaders/image_loader.h"

#include <korvane_container/kv_log.h>

namespace vintrel::detail {

constexpr const char* kLogTarget = "vintrel::primitive::loaders::png";

namespace {

struct PngErrorSlot {
  char text[512];
  // The codec's warning when it left the file's profile out, for example one larger than the
  // chunk limit, refused by its declared length before it is inflated.
  char profile_refused[512];
};

void on_error(png_structp png, png_const_charp msg) {
  auto* slot = static_cast<PngErrorSlot*>(png_get_error_ptr(png));
  std::snprintf(slot->text, sizeof slot->text, "%s", msg ? msg : "unknown error");
  png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp msg) {
  auto* slot = static_cast<PngErrorSlot*>(png_get_error_ptr(png));
  if (msg && std::strncmp(msg, "iCCP", 4) == 0 && slot->profile_refused[0] == '\0')
    std::snprintf(slot->profile_refused, sizeof slot->profile_refused, "%s", msg);
}

bool read_header(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

// Sets the transformations that bring RGB and RGBA to 8 bits and reads the resulting row size.
bool prepare_rows(png_structp png, png_infop info, png_size_t* rowbytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *rowbytes = png_get_rowbytes(png, info);
  return true;
}

bool read_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

class PngLoader final : public ImageLoader {
 public:
  explicit PngLoader(std::filesystem::path path) : path_(std::move(path)) {}
  ~PngLoader() override {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    if (file_) std::fclose(file_);
  }

  kv::Result<int, LoadError> open() {
    kv::log::debug(kLogTarget, "Initializing PNG loader");
    auto opened = open_image_file(path_);
    if (!opened) return kv::err(std::move(opened).error());
    file_size_ = opened->size;
    file_ = ::fdopen(opened->fd, "rb");
    if (!file_) {
      const int e = errno;
      ::close(opened->fd);
      return kv::err(LoadError::io(io_error_text(e)));
    }
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error_, on_error, on_warning);
    if (!png_) return kv::err(LoadError::png_decoding("out of memory"));
    info_ = png_create_info_struct(png_);
    if (!info_) return kv::err(LoadError::png_decoding("out of memory"));
    png_init_io(png_, file_);
    // Bounds what one ancillary chunk (a compressed profile among them) may allocate.
    png_set_chunk_malloc_max(png_, kPngChunkLimit);
    if (!read_header(png_, info_)) return kv::err(LoadError::png_decoding(error_.text));
    return 0;
  }

  kv::Result<std::optional<std::vector<std::uint8_t>>, LoadError> get_icc_profile() override {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 len = 0;
    if (png_get_iCCP(png_, info_, &name, &compression, &profile, &len) != PNG_INFO_iCCP || !profile) {
      if (error_.profile_refused[0] != '\0') return kv::err(LoadError::png_decoding(error_.profile_refused));
      return std::optional<std::vector<std::uint8_t>>{};
    }
    return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(profile, profile + len));
  }

  kv::Result<Dpi, LoadError> get_dpi() override { return Dpi{72, 72}; }

  kv::Result<ColorType, LoadError> get_color_type() override {
    switch (png_get_color_type(png_, info_)) {
      case PNG_COLOR_TYPE_RGB:
        return ColorType::Rgb;
      case PNG_COLOR_TYPE_RGB_ALPHA:
        return ColorType::Rgba;
      case PNG_COLOR_TYPE_GRAY:
        return kv::err(LoadError::unsupported_color_type("PNG_conv_Grayscale"));
      case PNG_COLOR_TYPE_PALETTE:
        return kv::err(LoadError::unsupported_color_type("PNG_conv_Indexed"));
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        return kv::err(LoadError::unsupported_color_type("PNG_conv_GrayscaleAlpha"));
      default:
        return kv::err(LoadError::unsupported_color_type("PNG_conv_Unknown"));
    }
  }

  kv::Result<Dimensions, LoadError> get_dimensions() override {
    return Dimensions{png_get_image_width(png_, info_), png_get_image_height(png_, info_)};
  }

  const std::filesystem::path& get_path() const override { return path_; }

  kv::Result<Image, LoadError> load(const std::optional<std::filesystem::path>& icc_path) override {
    kv::log::debug(kLogTarget, "Loading PNG image");
    auto type = get_color_type();
    if (!type) return kv::err(std::move(type).error());
    if (loaded_) return kv::err(LoadError::png_decoding("image data already read"));
    loaded_ = true;
    const std::uint32_t w = png_get_image_width(png_, info_);
    const std::uint32_t h = png_get_image_height(png_, info_);
    const std::uint64_t channels = *type == ColorType::Rgba ? 4 : 3;
    // Decoded samples (at most 16 bits) plus the ink and alpha planes of the result.
    if (auto st = check_image_memory(w, h, channels * 2 + 5); !st) return kv::err(std::move(st).error());
    // The rows as stored are deflate data inside the file: a header that announces more than the
    // file can decode to is a damaged file, refused before anything of its size is allocated.
    const std::uint64_t stored = static_cast<std::uint64_t>(png_get_rowbytes(png_, info_)) * h;
    if (!file_can_hold(stored, file_size_, kDeflateMaxRatio))
      return kv::err(LoadError::png_decoding("Not enough image data: " + too_little_data(file_size_, w, h)));

    png_size_t rowbytes = 0;
    if (!prepare_rows(png_, info_, &rowbytes)) return kv::err(LoadError::png_decoding(error_.text));
    const auto total = checked_samples(rowbytes, h, 1);
    if (!total || rowbytes != static_cast<std::size_t>(w) * channels)
      return kv::err(LoadError::png_decoding("unexpected row size"));
    Samples8 samples(*total);
    std::vector<png_bytep> rows(h);
    for (std::uint32_t y = 0; y < h; ++y) rows[y] = samples.data() + static_cast<std::size_t>(y) * rowbytes;
    if (!read_rows(png_, rows.data())) return kv::err(LoadError::png_decoding(error_.text));
    rows = {};

    auto img = *type == ColorType::Rgba ? Image::from_vec_rgba(w, h, samples, 72, 72, true, icc_path)
                                        : Image::from_vec_rgb(w, h, samples, 72, 72, icc_path);
    if (!img) return kv::err(LoadError::png_error(img.error().message()));
    return std::move(img).value();
  }

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::uint64_t file_size_ = 0;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  PngErrorSlot error_{{0}, {0}};
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<ImageLoader> make_png_loader(const std::filesystem::path& path, kv::Result<int, LoadError>& status) {
  auto loader = std::make_unique<PngLoader>(path);
  status = loader->open();
  return loader;
}

}  // namespace vintrel::detail
