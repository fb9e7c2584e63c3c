// libFuzzer target for one image loader: the input is written to a file with the loader's
// extension and taken through the engine's load sequence. A pixel cap keeps runs short.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "loaders/image_loader.h"

#ifndef KV_FUZZ_EXT
#error "KV_FUZZ_EXT names the file extension"
#endif

namespace {

const std::filesystem::path& scratch() {
  static const std::filesystem::path p = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::filesystem::path(dir && *dir ? dir : "/tmp") /
           ("fuzz-imaging-" + std::to_string(::getpid()) + "." KV_FUZZ_EXT);
  }();
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // About 4 megapixels of decoded samples.
  vintrel::set_image_memory_limit(std::uint64_t{64} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& path = scratch();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  // The scratch files go after each input, so that a run leaves nothing behind in TMPDIR.
  struct Scratch {
    const std::filesystem::path& path;
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      std::filesystem::remove(path.string() + ".icc", ignored);
    }
  } scratch_files{path};
  auto loader = vintrel::create_loader(path);
  if (!loader) return 0;
  auto& l = **loader;
  std::optional<std::filesystem::path> icc;
  if (auto prof = l.get_icc_profile(); prof && *prof) {
    const auto icc_path = path.string() + ".icc";
    if (std::FILE* f = std::fopen(icc_path.c_str(), "wb")) {
      if (!(*prof)->empty()) std::fwrite((*prof)->data(), 1, (*prof)->size(), f);
      std::fclose(f);
      icc = icc_path;
    }
  }
  (void)l.get_color_type();
  (void)l.get_dpi();
  (void)l.get_dimensions();
  auto img = l.load(icc);
  if (img) {
    // The preview path runs on what the loader produced.
    const auto small = img->scale_to(64);
    (void)small.get_png(false);
    (void)small.get_png(true);
  }
  return 0;
}
