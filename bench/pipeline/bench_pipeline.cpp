// The engine pipeline on a generated photo-like RGB image: load, thumbnail, process to a print
// file of about 1 m x 0.67 m at 600 x 720 dpi. Prints each stage's wall and CPU time, peak RSS
// and page faults, and in the same run the three floors of processing: the lcms2 transform
// alone, the dither of every block alone (into column buffers, as processing does), and every
// entry of the produced file (dot data and previews) compressed alone (xz preset 2, one kept
// encoder per thread) with the same number of threads, longest first.
//
// A plain program rather than a Google Benchmark: one run of a minute-long pipeline, with the
// peak RSS of each stage, does not fit repeated timing loops.
//
//   bench_pipeline [--threads N] [--repeat R] [--width W --height H] [--keep DIR]
//
// Each of the R runs repeats the whole pipeline, so floor and process runs alternate. Every run
// prints its own ratios, its processing over its own floors, in wall and in CPU seconds, so that
// a run that shared the machine with a build shows as such; the summary gives their minimum and
// median. The best (minimum) wall time of each stage and the highest peak RSS follow for reading
// the figures.
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <lzma.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <korvane_container/compress.h>
#include <korvane_container/decompress.h>
#include "dither/process_block.h"
#include "engine/vintrel.h"
#include <korvane_container/file.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Kernel-reported peak resident set since the last reset, in bytes.
std::uint64_t peak_rss() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

void reset_peak_rss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

// Minor and major page faults of the whole process so far (every thread).
std::pair<std::uint64_t, std::uint64_t> page_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return {std::uint64_t(u.ru_minflt), std::uint64_t(u.ru_majflt)};
}

struct Stage {
  const char* name;
  double wall = 0, cpu = 0;
  std::uint64_t rss = 0;
  std::uint64_t minor_faults = 0, major_faults = 0;
};

template <class F>
Stage measure(const char* name, F&& f) {
  reset_peak_rss();
  const auto f0 = page_faults();
  const double c0 = cpu_seconds();
  const auto t0 = Clock::now();
  f();
  Stage s{name};
  s.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  s.cpu = cpu_seconds() - c0;
  s.rss = peak_rss();
  const auto f1 = page_faults();
  s.minor_faults = f1.first - f0.first;
  s.major_faults = f1.second - f0.second;
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The machine's one-minute load average, 0 when unknown.
double load_average() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : 0.0;
}

double mib(std::uint64_t b) { return double(b) / (1024.0 * 1024.0); }

void print(const Stage& s) {
  std::printf("%-12s wall %8.3f s   cpu %8.3f s   peak RSS %8.1f MiB   page faults %9llu minor %5llu major\n", s.name,
              s.wall, s.cpu, mib(s.rss), static_cast<unsigned long long>(s.minor_faults),
              static_cast<unsigned long long>(s.major_faults));
}

// Smooth gradients with some noise, like a photograph rather than white noise.
bool write_rgb_tiff(const fs::path& path, std::uint32_t w, std::uint32_t h) {
  TIFF* t = TIFFOpen(path.c_str(), "w8");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 150.0f);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 150.0f);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<std::uint8_t> row(std::size_t(w) * 3);
  std::mt19937 rng(11);
  bool ok = true;
  for (std::uint32_t y = 0; y < h && ok; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const double fx = double(x) / w, fy = double(y) / h;
      const int n = int(rng() % 24) - 12;
      row[x * 3 + 0] = std::uint8_t(std::clamp(int(255 * fx) + n, 0, 255));
      row[x * 3 + 1] = std::uint8_t(std::clamp(int(255 * fy) + n, 0, 255));
      row[x * 3 + 2] = std::uint8_t(std::clamp(int(128 + 127 * std::sin(12 * fx + 7 * fy)) + n, 0, 255));
    }
    ok = TIFFWriteScanline(t, row.data(), y, 0) >= 0;
  }
  TIFFClose(t);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 0;
  int repeat = 3;
  std::uint32_t width = 6000, height = 4000;
  std::optional<fs::path> keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--threads")
      threads = std::atoi(argv[i + 1]);
    else if (a == "--width")
      width = std::uint32_t(std::atoi(argv[i + 1]));
    else if (a == "--height")
      height = std::uint32_t(std::atoi(argv[i + 1]));
    else if (a == "--keep")
      keep = argv[i + 1];
    else if (a == "--repeat")
      repeat = std::max(1, std::atoi(argv[i + 1]));
  }
  if (threads <= 0) threads = tbb::this_task_arena::max_concurrency();
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));

  const fs::path dir = keep ? *keep : fs::temp_directory_path() / ("bench-pipeline-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path input = dir / "photo.tif";
  const fs::path output = dir / "photo.korvane";
  std::printf("generating %u x %u RGB image ...\n", width, height);
  if (!write_rgb_tiff(input, width, height)) {
    std::fprintf(stderr, "cannot write %s\n", input.c_str());
    return 1;
  }

  auto created = vintrel::Vintrel::create_in(dir / "cache");
  vintrel::Vintrel engine = std::move(created).value();
  std::printf("threads %d, lzma preset 2 encoder memory %.1f MiB\n", threads, mib(lzma_easy_encoder_memusage(2)));

  std::uint64_t image_bytes = 0, dot_bytes = 0;
  std::atomic<std::uint64_t> packed{0};
  std::pair<std::uint32_t, std::uint32_t> size{0, 0};
  Stage load{"load"}, thumb{"thumbnail"}, lcms_floor{"lcms2 floor"}, process{"process"}, dither{"dither floor"},
      xz_floor{"xz floor"};
  // Best wall time of the repetitions (the machine may be shared), with that run's faults, and
  // the highest peak RSS.
  auto keep_best = [](Stage& best, const Stage& s, int rep) {
    if (rep == 0 || s.wall < best.wall) {
      best.wall = s.wall;
      best.cpu = s.cpu;
      best.minor_faults = s.minor_faults;
      best.major_faults = s.major_faults;
    }
    best.rss = std::max(best.rss, s.rss);
  };
  // Each run's processing over that same run's floors.
  std::vector<double> ratios_all, ratios_xz, cpu_ratios_all;
  for (int rep = 0; rep < repeat; ++rep) {
    Stage lcms_s{"lcms2 floor"}, dither_s{"dither floor"};
    bool ok = true;
    const Stage load_s = measure("load", [&] { ok = engine.load(input).ok() && ok; });
    const Stage thumb_s = measure("thumbnail", [&] { ok = engine.generate_thumbnail(1'000'000, true).ok() && ok; });
    if (!ok) {
      std::fprintf(stderr, "load or thumbnail failed\n");
      return 1;
    }
    image_bytes = vintrel::sample_count(engine.image()->data) * (engine.image()->is_16bit() ? 2 : 1);

    // The colour management step of processing, alone, on a copy of the loaded image.
    {
      vintrel::Image copy = *engine.image();
      lcms_s = measure("lcms2 floor", [&] { ok = copy.apply_icc(std::nullopt, std::nullopt).ok() && ok; });
      keep_best(lcms_floor, lcms_s, rep);
    }

    vintrel::ProcessImageParams params;
    params.output_path = output.string();
    params.parameters.general.dpi = 600;
    params.parameters.general.vdpi = 720;
    params.parameters.general.icc_transformation = true;
    params.parameters.general.custom_size = {1000, 667};
    params.parameters.intensities = {100, 100, 100, 100, 100};
    // The progress items mark the phases: 0 after colour management, 99 after the blocks, 100 at
    // the end of the file.
    Clock::time_point started{}, at0{}, at99{}, at100{};
    const Stage process_s = measure("process", [&] {
      started = Clock::now();
      auto r = engine.process_image(params, [&](std::int32_t p) {
        if (p == 0) at0 = Clock::now();
        if (p == 99) at99 = Clock::now();
        if (p == 100) at100 = Clock::now();
      });
      if (!r) {
        std::fprintf(stderr, "processing failed: %s\n", r.error().diagnostic().c_str());
        ok = false;
      }
    });
    auto secs = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    std::printf("       process phases: colour %.3f s, blocks %.3f s, metadata to synced file %.3f s\n",
                secs(at0 - started), secs(at99 - at0), secs(at100 - at99));
    if (!ok) return 1;
    size = *engine.output_size();

    // The block dithering alone: every block into a column buffer per worker, as processing
    // does, nothing compressed.
    {
      auto again = vintrel::Vintrel::create_in(dir / "cache");
      vintrel::Vintrel other = std::move(again).value();
      if (!other.load(input).ok()) return 1;
      const vintrel::Image& img = *other.image();
      const auto* d8 = img.data8();
      const auto src = vintrel::DitherSource::u8(d8->data(), d8->size(), img.width, img.height);
      const std::uint32_t cols = (size.first + 383) / 384;
      const std::uint64_t rows = (size.second + 255) / 256;
      std::atomic<std::uint64_t> dots{0};
      using Column = std::array<std::vector<std::uint8_t>, 4>;
      tbb::enumerable_thread_specific<Column> columns;
      dither_s = measure("dither floor", [&] {
        tbb::parallel_for(
            std::uint32_t(0), cols,
            [&](std::uint32_t c) {
              Column& column = columns.local();
              if (column[0].empty())
                for (auto& plane : column) plane.resize(vintrel::kBlockPlaneBytes * rows);
              for (std::uint64_t r = 0; r < rows; ++r) {
                vintrel::BlockPlanes at;
                for (std::size_t k = 0; k < 4; ++k) at.plane[k] = column[k].data() + r * vintrel::kBlockPlaneBytes;
                dots += vintrel::process_block_into(c, r, src, size.first, size.second, at)[0];
              }
            },
            tbb::simple_partitioner());
      });
    }

    // Every entry of the file, decoded, then compressed alone with the same threads, the
    // longest first so that no long one is left for the end.
    std::vector<std::vector<std::uint8_t>> entries;
    dot_bytes = 0;
    {
      auto d = kv::Decompressor::create(output.string());
      for (const auto& [key, where] : d.value().directory().table()) {
        auto e = d.value().decompress_key(key);
        auto bytes = kv::read_all(e.value(), std::size_t(1) << 32);
        if (key.size() > 2 && key[1] == '_') dot_bytes += bytes.value().size();
        entries.push_back(std::move(bytes).value());
      }
      std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    }
    packed = 0;
    const Stage xz_s = measure("xz floor", [&] {
      tbb::enumerable_thread_specific<kv::EntryEncoder> encoders;
      tbb::parallel_for(
          std::size_t(0), entries.size(),
          [&](std::size_t i) {
            kv::MemorySource src(entries[i]);
            auto out = encoders.local().compress(src);
            if (out) packed += out.value().size();
          },
          tbb::simple_partitioner());
    });
    entries.clear();

    keep_best(load, load_s, rep);
    keep_best(thumb, thumb_s, rep);
    keep_best(process, process_s, rep);
    keep_best(xz_floor, xz_s, rep);
    keep_best(dither, dither_s, rep);
    // The run's own ratios, for telling a quiet run from one that shared the machine.
    const double all = process_s.wall / (xz_s.wall + lcms_s.wall + dither_s.wall);
    const double xz_only = process_s.wall / xz_s.wall;
    ratios_all.push_back(all);
    ratios_xz.push_back(xz_only);
    std::printf(
        "run %d: process %.3f s, xz floor %.3f s, lcms2 floor %.3f s, dither floor %.3f s, "
        "process / floors %.3f, process / xz %.3f, load %.1f\n",
        rep + 1, process_s.wall, xz_s.wall, lcms_s.wall, dither_s.wall, all, xz_only, load_average());
    // CPU seconds do not grow with other programs' load the way wall time does: on a shared
    // machine they show what processing adds to its floors even when the wall ratios scatter.
    const double cpu_all = process_s.cpu / (xz_s.cpu + lcms_s.cpu + dither_s.cpu);
    cpu_ratios_all.push_back(cpu_all);
    std::printf(
        "       cpu: process %.3f s, xz %.3f s, lcms2 %.3f s, dither %.3f s, process / floors %.3f, process / xz "
        "%.3f\n",
        process_s.cpu, xz_s.cpu, lcms_s.cpu, dither_s.cpu, cpu_all, process_s.cpu / xz_s.cpu);
    std::printf(
        "       page faults (minor/major): process %llu/%llu, xz %llu/%llu, lcms2 %llu/%llu, dither %llu/%llu\n",
        static_cast<unsigned long long>(process_s.minor_faults),
        static_cast<unsigned long long>(process_s.major_faults), static_cast<unsigned long long>(xz_s.minor_faults),
        static_cast<unsigned long long>(xz_s.major_faults), static_cast<unsigned long long>(lcms_s.minor_faults),
        static_cast<unsigned long long>(lcms_s.major_faults), static_cast<unsigned long long>(dither_s.minor_faults),
        static_cast<unsigned long long>(dither_s.major_faults));
    std::fflush(stdout);
  }
  std::printf(
      "\nimage %u x %u (%.1f MiB decoded), output %u x %u dots, %.1f MiB dot data, all entries -> %.1f MiB, file %.1f "
      "MiB\n",
      width, height, mib(image_bytes), size.first, size.second, mib(dot_bytes), mib(packed.load()),
      mib(fs::file_size(output)));
  print(load);
  print(thumb);
  print(process);
  print(lcms_floor);
  print(xz_floor);
  print(dither);
  const double budget = mib(image_bytes) + 64.0 + 40.0 * threads;
  auto minimum = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  std::printf("\nper run, process / (xz + lcms2 + dither floors):");
  for (double r : ratios_all) std::printf(" %.3f", r);
  std::printf("   min %.3f, median %.3f   (target <= 1.05)\n", minimum(ratios_all), median(ratios_all));
  std::printf("per run, process / xz floor:");
  for (double r : ratios_xz) std::printf(" %.3f", r);
  std::printf("   min %.3f, median %.3f   (target <= 1.05 at 8 threads)\n", minimum(ratios_xz), median(ratios_xz));
  std::printf("per run, process / floors in cpu seconds:");
  for (double r : cpu_ratios_all) std::printf(" %.3f", r);
  std::printf("   min %.3f, median %.3f\n", minimum(cpu_ratios_all), median(cpu_ratios_all));
  std::printf("process peak RSS %.1f MiB / budget %.1f MiB (image + 64 + 40 x %d) = %.3f   (target <= 1)\n",
              mib(process.rss), budget, threads, mib(process.rss) / budget);
  if (!keep) fs::remove_all(dir);
  return 0;
}
