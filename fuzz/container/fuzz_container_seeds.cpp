// Writes seed inputs for the container and metadata fuzz targets into two folders.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <korvane_container/compress.h>
#include <korvane_container/metadata.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Binary mode keeps the bytes as they are on platforms that would otherwise translate line ends.
void save(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A file that cannot be opened yields an empty vector, since the stream iterator then starts at
// its end.
Bytes read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

kv::Metadata sample() {
  kv::Metadata m;
  m.uuid = "00000000-0000-4000-8000-000000000000";
  m.timestamp = 1718000000;
  m.version = "0.2.4";
  m.filename = "photo.korvane";
  m.width = 900;
  m.height = 600;
  m.x_dpi = 600;
  m.y_dpi = 720;
  m.engine_metadata = {"0000000000000000000000000000000000000000", "0.2.4"};
  m.color_settings_metadata.icc_profile_used = true;
  m.color_settings_metadata.icc_output_profile = "K5_600x720_Bi_V1.icc";
  m.color_settings_metadata.color_multiples = {100, 100, 100, 100, 100};
  m.ink_droplets_total = {20, 15, 30, 40, 0};
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <container seeds dir> <metadata seeds dir>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path cdir = argv[1], mdir = argv[2];
  std::filesystem::create_directories(cdir);
  std::filesystem::create_directories(mdir);
  const std::string json = *sample().to_json();
  save(mdir / "example.json", Bytes(json.begin(), json.end()));
  // A hand-written array whose values carry no keys, so the fuzzer also starts from nulls and
  // nested arrays next to the text that to_json() writes.
  const std::string arr = R"(["u",1,"0.2.4","f",1,2,3,4,["b","v"],[false,null,null,[1,2,3,4,5]],[0,0,0,0,0]])";
  save(mdir / "array.json", Bytes(arr.begin(), arr.end()));

  const std::string tmp = (cdir / "tmp.korvane").string();
  // Each variant keeps the entries of the one before and adds to them: file0 holds c_0 and
  // metadata.json, file1 adds preview.png, and file2 adds preview_white.png as well.
  for (int variant = 0; variant < 3; ++variant) {
    auto f = kv::File::create(tmp);
    auto w = kv::ConcurrentCompressor::create(std::move(*f));
    if (!w) return 1;
    (void)w->append_data_concurrent("c_0", Bytes(100, 7));
    (void)w->append_data_concurrent("metadata.json", Bytes(json.begin(), json.end()));
    // The four bytes are only the first half of the PNG signature, so the entry has an image's
    // name but no image.
    if (variant > 0) (void)w->append_data_concurrent("preview.png", Bytes{0x89, 'P', 'N', 'G'});
    if (variant > 1) (void)w->append_data_concurrent("preview_white.png", Bytes(300, 1));
    (void)w->finish();
    // Copied after finish() and before the next variant creates its file at the same tmp path.
    save(cdir / ("file" + std::to_string(variant) + ".korvane"), read(tmp));
  }
  // The working file lies inside the seed folder and would otherwise stay there as one more input.
  std::filesystem::remove(tmp);
  return 0;
}
