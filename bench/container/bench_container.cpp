// Opening print files of growing size, and failing on ones whose trailer was cut. The files are
// sparse: the entries sit at the start and the end, the middle is a hole, so a 2 GB file costs
// only a few kilobytes of disk. They are made once in the benchmark's temp folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <korvane_container/compress.h>
#include <korvane_container/container.h>
#include <korvane_container/directory.h>
#include <korvane_container/metadata.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path bench_dir() {
  fs::path dir = fs::temp_directory_path() / "kv-bench-container";
  fs::create_directories(dir);
  return dir;
}

Bytes compress(const Bytes& data) {
  kv::MemorySource src(data);
  return *kv::compress_entry(src);
}

Bytes metadata_bytes() {
  kv::Metadata m;
  m.uuid = "00000000-0000-4000-8000-000000000000";
  m.version = "0.2.4";
  m.filename = "bench.korvane";
  m.engine_metadata = {"0000000000000000000000000000000000000000", "0.2.4"};
  m.color_settings_metadata.color_multiples = {100, 100, 100, 100, 100};
  const std::string json = *m.to_json();
  return compress(Bytes(json.begin(), json.end()));
}

enum class Cut { None, InsideDirectory, InsideMarker, WholeTrailer };

// A print file of about `size` bytes: metadata at 17, a hole, then 64 column entries and the
// preview just before the trailer, as the engine writes them.
std::string make_file(uint64_t size, Cut cut) {
  const std::string name = "print-" + std::to_string(size) + "-" + std::to_string(static_cast<int>(cut)) + ".korvane";
  const fs::path path = bench_dir() / name;
  if (fs::exists(path)) return path.string();
  const std::string tmp = path.string() + ".part";
  auto f = kv::File::create(tmp);
  kv::Directory dir;
  const std::string sig(kv::kContainerSignature);
  (void)f->write_all({reinterpret_cast<const uint8_t*>(sig.data()), sig.size()});
  const Bytes meta = metadata_bytes();
  dir.insert("metadata.json", {17, meta.size()});
  (void)f->write_all(meta);
  (void)f->seek_set(size - (1u << 20));
  const Bytes column = compress(Bytes(20000, 0x55));
  for (int i = 0; i < 64; ++i) {
    for (const char* ch : {"c_", "m_", "y_", "k_"}) {
      dir.insert(ch + std::to_string(i), {*f->position(), column.size()});
      (void)f->write_all(column);
    }
  }
  const Bytes preview = compress(Bytes(4096, 0x89));
  dir.insert("preview.png", {*f->position(), preview.size()});
  (void)f->write_all(preview);
  const uint64_t trailer = *f->position();
  (void)dir.write(*f);
  const uint64_t end = *f->position();
  switch (cut) {
    case Cut::None:
      break;
    case Cut::InsideDirectory:
      (void)::ftruncate(f->fd(), static_cast<off_t>(end - 5));
      break;
    case Cut::InsideMarker:
      (void)::ftruncate(f->fd(), static_cast<off_t>(trailer + 3));
      break;
    case Cut::WholeTrailer:
      (void)::ftruncate(f->fd(), static_cast<off_t>(trailer));
      break;
  }
  f = kv::File();
  fs::rename(tmp, path);
  return path.string();
}

constexpr int64_t kMiB = 1 << 20;

void BM_OpenPrintFile(benchmark::State& state) {
  const std::string path = make_file(static_cast<uint64_t>(state.range(0)) * kMiB, Cut::None);
  for (auto _ : state) {
    auto c = kv::Container::open(path);
    if (!c) state.SkipWithError(c.error().diagnostic().c_str());
    benchmark::DoNotOptimize(c);
  }
  state.SetLabel(std::to_string(state.range(0)) + " MiB");
}
BENCHMARK(BM_OpenPrintFile)->Arg(16)->Arg(256)->Arg(2048)->Unit(benchmark::kMicrosecond);

void BM_OpenAndReadPreview(benchmark::State& state) {
  const std::string path = make_file(static_cast<uint64_t>(state.range(0)) * kMiB, Cut::None);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    auto c = kv::Container::open(path);
    out.clear();
    if (!c || !c->get_asset(kv::ContainerAsset::Preview, out)) state.SkipWithError("preview failed");
  }
}
BENCHMARK(BM_OpenAndReadPreview)->Arg(2048)->Unit(benchmark::kMicrosecond);

void BM_FailOnTruncatedDirectory(benchmark::State& state) {
  const std::string path = make_file(static_cast<uint64_t>(state.range(0)) * kMiB, Cut::InsideDirectory);
  for (auto _ : state) {
    auto c = kv::Container::open(path);
    if (c || c.error().kind() != kv::ContainerError::Kind::DirectoryError)
      state.SkipWithError("expected DirectoryError");
  }
}
BENCHMARK(BM_FailOnTruncatedDirectory)->Arg(16)->Arg(256)->Arg(2048)->Unit(benchmark::kMicrosecond);

void BM_FailOnTruncatedMarker(benchmark::State& state) {
  const std::string path = make_file(static_cast<uint64_t>(state.range(0)) * kMiB, Cut::InsideMarker);
  for (auto _ : state) {
    auto c = kv::Container::open(path);
    if (c || c.error().kind() != kv::ContainerError::Kind::IoError) state.SkipWithError("expected IoError");
  }
}
BENCHMARK(BM_FailOnTruncatedMarker)->Arg(16)->Arg(2048)->Unit(benchmark::kMicrosecond);

// Without any marker the search must read back to the start to keep its exact result, so this
// one grows with the size; it shows the block reads' throughput.
void BM_FailWithoutTrailer(benchmark::State& state) {
  const std::string path = make_file(static_cast<uint64_t>(state.range(0)) * kMiB, Cut::WholeTrailer);
  for (auto _ : state) {
    auto c = kv::Container::open(path);
    if (c || c.error().kind() != kv::ContainerError::Kind::SignatureError)
      state.SkipWithError("expected SignatureError");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
}
BENCHMARK(BM_FailWithoutTrailer)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
