// The preview encoders of Image: 8-bit RGB or grayscale PNG into memory.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "primitive/image.h"

namespace vintrel {

namespace {

// Turns an image into an 8-bit PNG held in memory. get_png gathers packed samples, RGB from to_rgb
// or gray from the alpha plane, checks their count and sets up a pointer per row; encode then
// drives libpng. The sink takes the finished bytes from on_write and the error text from on_error,
// so it has to stay alive while libpng works.
struct PngSink {
  std::vector<std::uint8_t>* out;
  char error[256];
};

void on_error(png_structp png, png_const_charp msg) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->error, sizeof sink->error, "%s", msg ? msg : "unknown error");
  // libpng requires that an error handler not return. During encoding the jump lands at the setjmp
  // in encode, so the message is stored first.
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t len) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + len);
}

void on_flush(png_structp) {}

// The steps that can longjmp live in frames that own no C++ objects.
enum class Stage { Header, Rows, End, Done };

Stage encode(png_structp png, png_infop info, std::uint32_t w, std::uint32_t h, int color, png_bytep* rows) {
  // Changed after setjmp and read after the jump back; without volatile its value would be
  // indeterminate. A failure in png_write_image thus returns Rows.
  volatile Stage stage = Stage::Header;
  if (setjmp(png_jmpbuf(png))) return stage;
  png_set_IHDR(png, info, w, h, 8, color, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  stage = Stage::Rows;
  png_write_image(png, rows);
  stage = Stage::End;
  png_write_end(png, nullptr);
  stage = Stage::Done;
  return stage;
}

}  // namespace

kv::Result<std::optional<std::vector<std::uint8_t>>, LoadError> Image::get_png(bool white) const {
  std::vector<std::uint8_t> samples;
  int color = PNG_COLOR_TYPE_RGB;
  std::size_t per = 3;
  if (!white) {
    auto rgb = to_rgb();
    // Only built-in profiles take part; their failure would be a broken build.
    if (!rgb) return kv::err(LoadError::png_error(rgb.error().message()));
    samples = std::move(rgb).value();
  } else {
    // A missing alpha plane is a success with an empty optional, not an error.
    if (!alpha) return std::optional<std::vector<std::uint8_t>>{};
    color = PNG_COLOR_TYPE_GRAY;
    per = 1;
    if (const auto* a8 = std::get_if<Samples8>(&*alpha)) {
      samples.assign(a8->begin(), a8->end());
    } else {
      const auto& a16 = std::get<Samples16>(*alpha);
      samples.resize(a16.size());
      // Keeps the high byte: 0x80FF becomes 0x80.
      for (std::size_t i = 0; i < a16.size(); ++i) samples[i] = static_cast<std::uint8_t>(a16[i] >> 8);
    }
  }
  // The row pointers below rely on this count; with too few samples libpng would read past the
  // end. A 4 × 2 RGB image needs 24.
  if (samples.size() != pixel_count() * per)
    return kv::err(LoadError::png_error("sample buffer does not match the image size"));

  std::vector<std::uint8_t> out;
  PngSink sink{&out, {0}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (!png) return kv::err(LoadError::png_error("out of memory"));
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return kv::err(LoadError::png_error("out of memory"));
  }
  png_set_write_fn(png, &sink, on_write, on_flush);
  std::vector<png_bytep> rows(height);
  // The cast makes the offset a size_t product instead of a 32-bit one. At width 4 in RGB, row 1
  // starts at byte 12.
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = samples.data() + static_cast<std::size_t>(y) * width * per;

  const Stage stage = encode(png, info, width, height, color, rows.data());
  // Runs on success and failure alike; the error text lives in the sink and remains readable
  // afterwards.
  png_destroy_write_struct(&png, &info);
  switch (stage) {
    case Stage::Done:
      return std::optional<std::vector<std::uint8_t>>(std::move(out));
    case Stage::Rows:
      return kv::err(LoadError::png_error(std::string("Error writing image data: ") + sink.error));
    default:
      return kv::err(LoadError::png_error(sink.error));
  }
}

}  // namespace vintrel
