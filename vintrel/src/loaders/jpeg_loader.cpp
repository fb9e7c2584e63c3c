// JPEG loader over libjpeg(-turbo). The codec reports failures by longjmp, so every call that can
// fail runs in a small frame that holds no C++ objects.
#include <csetjmp>
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "error/text_form.h"
#include "loaders/image_loader.h"

#include <korvane_container/kv_log.h>

namespace vintrel::detail {

constexpr const char* kLogTarget = "vintrel::primitive::loaders::jpeg";

namespace {

struct JpegErr {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
  int logged = 0;
};

void on_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->text);
  std::longjmp(err->jump, 1);
}

// The codec fills what is missing with grey and goes on after these: the picture would be
// printed damaged. Extraneous bytes before the end marker follow complete image data.
bool is_damage(const jpeg_error_mgr& mgr) {
  switch (mgr.msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_BOGUS_ICC:
      return true;
    case JWRN_EXTRANEOUS_DATA:
      return mgr.msg_parm.i[1] != 0xD9;
    default:
      return false;
  }
}

constexpr int kLoggedWarnings = 8;

// Warnings of a damaged file end the decode like an error; others go to the engine log.
void on_emit(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
  ++cinfo->err->num_warnings;
  if (is_damage(err->mgr)) {
    (*cinfo->err->format_message)(cinfo, err->text);
    std::longjmp(err->jump, 1);
  }
  if (err->logged++ < kLoggedWarnings) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    kv::log::warn(kLogTarget, std::string("JPEG warning: ") + text);
  }
}

bool read_header(jpeg_decompress_struct* cinfo, JpegErr* err) {
  if (setjmp(err->jump)) return false;
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(cinfo, TRUE);
  return true;
}

bool read_profile(jpeg_decompress_struct* cinfo, JpegErr* err, JOCTET** data, unsigned int* len) {
  if (setjmp(err->jump)) return false;
  if (!jpeg_read_icc_profile(cinfo, data, len)) {
    *data = nullptr;
    *len = 0;
  }
  return true;
}

bool decode(jpeg_decompress_struct* cinfo, JpegErr* err, J_COLOR_SPACE space, unsigned char* out, std::size_t stride) {
  if (setjmp(err->jump)) return false;
  cinfo->out_color_space = space;
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out + static_cast<std::size_t>(cinfo->output_scanline) * stride;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  return true;
}

class JpegLoader final : public ImageLoader {
 public:
  explicit JpegLoader(std::filesystem::path path) : path_(std::move(path)) {}
  ~JpegLoader() override {
    if (created_) jpeg_destroy_decompress(&cinfo_);
    if (file_) std::fclose(file_);
  }

  kv::Result<int, LoadError> open() {
    kv::log::debug(kLogTarget, "Initializing JPEG loader for " + path_.string());
    auto opened = open_image_file(path_);
    if (!opened) return kv::err(std::move(opened).error());
    file_size_ = opened->size;
    file_ = ::fdopen(opened->fd, "rb");
    if (!file_) {
      const int e = errno;
      ::close(opened->fd);
      return kv::err(LoadError::io(io_error_text(e)));
    }
    cinfo_.err = jpeg_std_error(&err_.mgr);
    err_.mgr.error_exit = on_error_exit;
    err_.mgr.emit_message = on_emit;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    cinfo_.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(image_memory_limit(), LONG_MAX));
    jpeg_stdio_src(&cinfo_, file_);
    if (!read_header(&cinfo_, &err_)) return kv::err(LoadError::jpeg_error(err_.text));
    return 0;
  }

  kv::Result<std::optional<std::vector<std::uint8_t>>, LoadError> get_icc_profile() override {
    JOCTET* data = nullptr;
    unsigned int len = 0;
    if (!read_profile(&cinfo_, &err_, &data, &len)) return kv::err(LoadError::jpeg_error(err_.text));
    if (!data) return std::optional<std::vector<std::uint8_t>>{};
    std::vector<std::uint8_t> bytes(data, data + len);
    std::free(data);
    return std::optional<std::vector<std::uint8_t>>(std::move(bytes));
  }

  kv::Result<Dpi, LoadError> get_dpi() override { return Dpi{72, 72}; }

  kv::Result<ColorType, LoadError> get_color_type() override {
    switch (cinfo_.num_components) {
      case 3:
        return ColorType::Rgb;
      case 4:
        return ColorType::Cmyk;
      case 1:
        return kv::err(
            LoadError::unsupported_color_type(cinfo_.data_precision <= 8 ? "JPEG_conv_L8" : "JPEG_conv_L16"));
      default:
        return kv::err(LoadError::unsupported_color_type("JPEG_conv_" + std::to_string(cinfo_.num_components) + "ch"));
    }
  }

  kv::Result<Dimensions, LoadError> get_dimensions() override {
    return Dimensions{cinfo_.image_width, cinfo_.image_height};
  }

  const std::filesystem::path& get_path() const override { return path_; }

  // Huffman-coded data spends at least one bit on every 8 x 8 block of a component that a scan
  // covers, and the first scan covers one component at least: a file with fewer bits than the
  // smallest component has blocks cannot hold the frame its header announces. Arithmetic coding
  // has no such floor; its files end in the codec's own premature-end warning instead. The
  // codec itself refuses sides above 65,500.
  bool data_can_fill_frame() const {
    if (cinfo_.arith_code || cinfo_.num_components <= 0) return true;
    std::uint64_t fewest = UINT64_MAX;
    for (int c = 0; c < cinfo_.num_components; ++c) {
      const jpeg_component_info& comp = cinfo_.comp_info[c];
      fewest = std::min<std::uint64_t>(
          fewest, static_cast<std::uint64_t>(comp.width_in_blocks) * static_cast<std::uint64_t>(comp.height_in_blocks));
    }
    return file_size_ >= fewest / 8;
  }

  kv::Result<Image, LoadError> load(const std::optional<std::filesystem::path>& icc_path) override {
    kv::log::debug(kLogTarget, "Loading JPEG image");
    auto type = get_color_type();
    if (!type) return kv::err(std::move(type).error());
    if (loaded_) return kv::err(LoadError::jpeg_error("image data already read"));
    loaded_ = true;
    const std::uint32_t w = cinfo_.image_width;
    const std::uint32_t h = cinfo_.image_height;
    const bool cmyk = *type == ColorType::Cmyk;
    const std::size_t per = cmyk ? 4 : 3;
    // Decoded samples, the result's ink, and the codec's coefficient buffers of a progressive file.
    const std::uint64_t coefficients =
        cinfo_.progressive_mode ? 2 * static_cast<std::uint64_t>(cinfo_.num_components) : 0;
    if (auto st = check_image_memory(w, h, per + (cmyk ? 0 : 4) + coefficients); !st)
      return kv::err(std::move(st).error());
    if (!data_can_fill_frame())
      return kv::err(LoadError::jpeg_error("Premature end of JPEG file: " + too_little_data(file_size_, w, h)));

    const auto total = checked_samples(w, h, per);
    if (!total) return kv::err(LoadError::image_too_large());
    Samples8 samples(*total);
    if (!decode(&cinfo_, &err_, cmyk ? JCS_CMYK : JCS_RGB, samples.data(), static_cast<std::size_t>(w) * per))
      return kv::err(LoadError::jpeg_error(err_.text));
    if (cinfo_.output_width != w || cinfo_.output_height != h || cinfo_.output_components != static_cast<int>(per))
      return kv::err(LoadError::jpeg_error("unexpected output size"));

    if (cmyk) {
      // Files with the Adobe marker store inverted CMYK (0 is full ink); Image wants 0 as no ink.
      if (cinfo_.saw_Adobe_marker)
        for (auto& s : samples) s = static_cast<std::uint8_t>(255 - s);
      auto img = Image::from_vec_cmyk(w, h, std::move(samples), 72, 72);
      if (!img) return kv::err(LoadError::jpeg_error(img.error().message()));
      return std::move(img).value();
    }
    auto img = Image::from_vec_rgb(w, h, samples, 72, 72, icc_path);
    if (!img) return kv::err(LoadError::jpeg_error(img.error().message()));
    return std::move(img).value();
  }

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::uint64_t file_size_ = 0;
  jpeg_decompress_struct cinfo_{};
  JpegErr err_{};
  bool created_ = false;
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<ImageLoader> make_jpeg_loader(const std::filesystem::path& path, kv::Result<int, LoadError>& status) {
  auto loader = std::make_unique<JpegLoader>(path);
  status = loader->open();
  return loader;
}

}  // namespace vintrel::detail
