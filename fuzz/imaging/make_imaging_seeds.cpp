// Writes small seed files for the loader fuzz targets: make_imaging_seeds OUT_DIR
// creates OUT_DIR/png, OUT_DIR/jpg and OUT_DIR/tif.
#include <iostream>

#include "imaging_fixtures.h"

using namespace kv::test;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_imaging_seeds OUT_DIR\n";
    return 2;
  }
  const fs::path out(argv[1]);
  for (const char* d : {"png", "jpg", "tif"}) fs::create_directories(out / d);

  int n = 0;
  // One counter runs through all three folders and rises with each call: png gets seed0 to seed9,
  // jpg seed10 to seed15 and tif seed16 to seed22.
  const auto name = [&](const char* dir, const char* ext) { return out / dir / ("seed" + std::to_string(n++) + ext); };
  for (int type : {2, 6, 0, 3, 4}) {
    for (bool interlaced : {false, true}) {
      PngFixture s;
      s.width = 5;
      s.height = 4;
      s.color_type = type;
      s.interlaced = interlaced;
      // Samples per pixel by PNG colour type: RGB 3, RGBA 4, grey with alpha 2, grey or palette
      // index 1. Type 6 thus asks for 5 * 4 * 4 = 80 samples.
      const int ch = type == 2 ? 3 : type == 6 ? 4 : type == 4 ? 2 : 1;
      // n is read before name() raises it, so it matches the number in the file name and differs
      // for each file.
      s.samples = noise(5 * 4 * ch, static_cast<std::uint32_t>(n));
      if (type == 3) {
        // The palette below has two entries, so each sample is brought down to index 0 or 1.
        for (auto& v : s.samples) v %= 2;
        s.palette_rgb = {0, 0, 0, 255, 255, 255};
      }
      if (type == 2 && interlaced) s.icc = srgb_profile();
      write_png(name("png", ".png"), s);
    }
  }
  for (int comps : {1, 3, 4}) {
    for (bool progressive : {false, true}) {
      JpegFixture s;
      s.width = 9;
      s.height = 7;
      s.components = comps;
      s.progressive = progressive;
      s.samples = noise(9 * 7 * comps, static_cast<std::uint32_t>(n));
      if (comps == 3 && !progressive) s.icc = srgb_profile();
      write_jpeg(name("jpg", ".jpg"), s);
    }
  }
  // Photometric 5 is separated ink (CMYK), 2 is RGB and 1 is grey; the rows with five samples set
  // alpha for the extra one.
  const struct {
    std::uint16_t photometric, spp, bits;
    bool alpha, tiled, big, planes;
  } tiffs[] = {
      {5, 4, 8, false, false, false, false}, {5, 4, 16, false, true, true, false},
      {5, 5, 8, true, false, true, true},    {5, 5, 16, true, true, false, true},
      {2, 3, 8, false, false, false, false}, {1, 1, 8, false, false, false, false},
  };
  for (const auto& t : tiffs) {
    TiffFixture s;
    s.width = 6;
    s.height = 5;
    s.photometric = t.photometric;
    s.spp = t.spp;
    s.bits = t.bits;
    s.alpha = t.alpha;
    s.tiled = t.tiled;
    s.big_endian = t.big;
    s.separate_planes = t.planes;
    s.x_res = 300;
    s.y_res = 300;
    s.res_unit = 2;
    s.icc = Bytes{0, 1, 2, 3};
    // Counted in bytes: the second row gives 6 * 5 * 4 * 16 / 8 = 240.
    s.samples = noise(6 * 5 * t.spp * t.bits / 8, static_cast<std::uint32_t>(n));
    write_tiff(name("tif", ".tif"), s);
  }
  write_file(name("tif", ".tif"), raw_tiff_rgb1({3, std::make_pair(11811u, 100u), std::make_pair(300u, 0u)}));
  return 0;
}
