// Print-file processing: colour management, the output size, the block grid dithered column by
// column on the parallel pool, and the container written where only this run can reach it.
//
// Pool contract: one task per worker of the current arena; each takes the next column index
// (0, 1, ... in increasing order) until none is left or a column has failed. A worker holds only
// its own column's planes (5 x 12,288 x rows bytes); their compression runs as nested tasks,
// each through the encoder of the thread that runs it (one per thread for the whole run, set up
// again for every entry), so memory beyond the image grows with the worker count, never with
// the print size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <mutex>
#include <random>
#include <thread>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <korvane_container/compress.h>
#include "dither/process_block.h"
#include "engine/output_file.h"
#include "engine/vintrel.h"
#include "error/text_form.h"
#include <korvane_container/file.h>
#include <korvane_container/kv_log.h>

namespace vintrel {
namespace fs = std::filesystem;
namespace {

constexpr const char* kLogTarget = "vintrel::process";
// Blocks dithered as one task: enough to keep the task overhead out of sight, few enough that
// a column splits over several workers at the end of a run.
constexpr std::uint64_t kRowsPerRun = 8;

std::string seconds_text(std::chrono::steady_clock::duration d) {
  return std::to_string(std::chrono::duration<double>(d).count()) + "s";
}

std::optional<std::string> file_name_of(const fs::path& p) {
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == ".." || !kv::is_valid_utf8(name)) return std::nullopt;
  return name;
}

// Looks at the blocks done every interval and sends the truncated percentage when it changed.
class ProgressThread {
 public:
  ProgressThread(const ProgressSender& send, const std::atomic<std::uint64_t>& done, std::uint64_t total,
                 std::chrono::milliseconds interval)
      : thread_([this, &send, &done, total, interval] { run(send, done, total, interval); }) {}
  ~ProgressThread() { stop(); }

  // Ends the thread and waits for it, so nothing it sends can follow what the caller sends next.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run(const ProgressSender& send, const std::atomic<std::uint64_t>& done_counter, std::uint64_t total,
           std::chrono::milliseconds interval) {
    try {
      std::uint64_t last = 0;
      std::unique_lock lock(mutex_);
      while (!stopping_) {
        const std::uint64_t done = done_counter.load(std::memory_order_relaxed);
        if (done == total) return;
        if (done != last) {
          last = done;
          const float p = static_cast<float>(done) / static_cast<float>(total) * 100.0f;
          const std::int32_t percent = p >= 2147483647.0f ? 2147483647 : p > 0 ? static_cast<std::int32_t>(p) : 0;
          lock.unlock();
          if (send) send(percent);
          lock.lock();
        }
        cv_.wait_for(lock, interval, [this] { return stopping_; });
      }
    } catch (const std::exception& e) {
      kv::log::error(kLogTarget, std::string("Progress thread failed: ") + e.what());
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;
};

DitherSource dither_source(const Image& image) {
  if (const auto* d16 = image.data16()) {
    const Samples16* a = image.alpha ? std::get_if<Samples16>(&*image.alpha) : nullptr;
    return DitherSource::u16(d16->data(), d16->size(), image.width, image.height, a ? a->data() : nullptr,
                             a ? a->size() : 0);
  }
  const Samples8& d8 = *image.data8();
  const Samples8* a = image.alpha ? std::get_if<Samples8>(&*image.alpha) : nullptr;
  return DitherSource::u8(d8.data(), d8.size(), image.width, image.height, a ? a->data() : nullptr, a ? a->size() : 0);
}

// What one run carries from step to step. Its members end in the reverse order of their
// declaration, whichever step returns: the previews are waited for before their slots and the
// encoders go, the writer lets go of its handle before the output closes, and the temporary
// file is removed last unless it was committed.
struct ProcessRun {
  explicit ProcessRun(const fs::path& path) : output_path(path) {}

  fs::path output_path;
  // Put in the output's place only when complete and synced; a failed run leaves any earlier
  // file at that path as it was.
  std::optional<OutputFile> target;
  kv::File output;
  std::optional<kv::ConcurrentCompressor> writer;
  // One encoder per thread that compresses, kept for the whole run: a new one per entry would
  // allocate and fault in its match finder again every time. Ended when the run returns.
  tbb::enumerable_thread_specific<kv::EntryEncoder> encoders;
  bool white = false;
  std::optional<kv::ContainerResult<kv::CompressedEntry>> preview, preview_white;
  tbb::task_group previews;
  // Every way out of the call waits for them: they write into the slots above.
  struct WaitFor {
    tbb::task_group& group;
    ~WaitFor() { group.wait(); }
  } previews_done{previews};
};

// The output is checked before any work, so that a bad path fails at once instead of after the
// whole run. The handle the writer gets shares its position with the output file's own.
kv::Status<EngineError> open_output(ProcessRun& run, const fs::path& spare_folder) {
  auto opened = OutputFile::open(run.output_path, spare_folder);
  if (!opened) return kv::err(std::move(opened).error());
  run.target.emplace(std::move(opened).value());
  const int fd = ::fcntl(run.target->fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return kv::err(EngineError(RuntimeError::io_error_from_errno(errno)));
  run.output = kv::File(fd);
  return kv::Nothing{};
}

// A size that saturates cannot be printed (processing it would exhaust memory); it is refused
// before anything is allocated. A side of 0 gives a print file without dots.
kv::Result<OutputSize, EngineError> printable_size(const GeneralProcessingParameters& general, const ImageInfo& info,
                                                   const Image& image) {
  const OutputSize size =
      compute_output_size(general, info.print_size_mm, image.width, image.height, image.x_dpi, image.y_dpi);
  if (size.saturated) {
    return kv::err(EngineError(RuntimeError::io_error(
        "Output size cannot be printed: " + std::to_string(size.width) + " x " + std::to_string(size.height) +
        " (or more) pixels at " + std::to_string(general.dpi) + " x " + std::to_string(general.vdpi) + " dpi")));
  }
  return size;
}

kv::Status<EngineError> start_writer(ProcessRun& run) {
  auto dup = run.output.duplicate();
  if (!dup) return kv::err(EngineError(RuntimeError::from(dup.error())));
  auto writer_created = kv::ConcurrentCompressor::create(std::move(dup).value());
  if (!writer_created) return kv::err(EngineError(writer_created.error()));
  run.writer.emplace(std::move(writer_created).value());
  return kv::Nothing{};
}

// The previews do not depend on the colour management, so their compression starts before it:
// it fills the cores that the profile set-up leaves idle instead of delaying the block work.
// Their finished streams are placed after "metadata.json", so the entry order stays the same.
void start_previews(ProcessRun& run, const fs::path& temp_dir, bool white) {
  run.white = white;
  auto compress_preview = [&encoders = run.encoders](const fs::path& path,
                                                     std::optional<kv::ContainerResult<kv::CompressedEntry>>& slot) {
    try {
      slot.emplace(kv::compress_path(path.string(), encoders.local()));
    } catch (...) {
      slot.emplace(kv::err(kv::ContainerError::compression_error()));
    }
  };
  run.previews.run([&run, compress_preview, path = temp_dir / "preview.png"] { compress_preview(path, run.preview); });
  if (white) {
    run.previews.run(
        [&run, compress_preview, path = temp_dir / "preview_white.png"] { compress_preview(path, run.preview_white); });
  }
}

// Names the profiles in the image's description and converts the image through them.
kv::Status<EngineError> transform_colours(Vintrel& engine, ImageInfo& info,
                                          const GeneralProcessingParameters& general) {
  info.icc_output_profile = general.output_profile ? file_name_of(*general.output_profile) : std::nullopt;
  std::optional<fs::path> input;
  switch (engine.image()->color_type) {
    case ColorType::Cmyk:
    case ColorType::Cmyka:
    case ColorType::Cmyk16:
    case ColorType::Cmyka16:
      if (engine.input_icc_path()) {
        input = *engine.input_icc_path();
      } else if (general.cmyk_input_profile) {
        input = fs::path(*general.cmyk_input_profile);
      }
      break;
    default:
      break;
  }
  info.icc_input_profile = input ? file_name_of(*input) : std::nullopt;
  std::optional<fs::path> output_profile;
  if (general.output_profile) output_profile = fs::path(*general.output_profile);
  // Isolated, so that this thread does not take up a preview while the transform waits on it.
  auto applied = tbb::this_task_arena::isolate([&] { return engine.apply_icc(input, output_profile); });
  if (!applied) return kv::err(EngineError(std::move(applied).error()));
  return kv::Nothing{};
}

// The block grid dithered column by column on the pool (see the pool contract at the top), each
// column's planes compressed into the writer as soon as they are done.
class ColumnRun {
 public:
  ColumnRun(const Image& image, std::uint32_t width, std::uint32_t height, kv::ConcurrentCompressor& writer,
            tbb::enumerable_thread_specific<kv::EntryEncoder>& encoders)
      : width_(width),
        height_(height),
        columns_(static_cast<std::uint32_t>((static_cast<std::uint64_t>(width) + kBlockWidth - 1) / kBlockWidth)),
        rows_((static_cast<std::uint64_t>(height) + kBlockHeight - 1) / kBlockHeight),
        writer_(writer),
        encoders_(encoders),
        source_(dither_source(image)),
        column_bytes_(kBlockPlaneBytes * static_cast<std::size_t>(rows_)),
        channels_(source_.has_alpha() ? 5 : 4) {}

  // The droplets of every ink, or the first failure of a column.
  kv::Result<std::array<std::uint64_t, 5>, EngineError> run(const ProgressSender& progress,
                                                            std::chrono::milliseconds interval) {
    {
      const std::uint64_t total_blocks = static_cast<std::uint64_t>(columns_) * rows_;
      ProgressThread progress_thread(progress, blocks_done_, total_blocks, interval);
      const std::uint32_t workers = std::clamp<std::uint32_t>(
          static_cast<std::uint32_t>(std::max(1, tbb::this_task_arena::max_concurrency())), 1, std::max(columns_, 1u));
      tbb::task_group group;
      for (std::uint32_t i = 0; i < workers; ++i) group.run([this] { work(); });
      group.wait();
      progress_thread.stop();
    }
    if (failure_) return kv::err(std::move(*failure_));
    std::array<std::uint64_t, 5> sums{};
    for (std::size_t k = 0; k < 5; ++k) sums[k] = totals_[k].load();
    return sums;
  }

 private:
  // Each worker keeps its column buffers for the whole run: the next column reuses them, so
  // the planes are not faulted in afresh for every column. Blocks dither straight into them.
  using Planes = std::array<std::vector<std::uint8_t>, 5>;

  void fail(EngineError e) {
    std::lock_guard lock(failure_mutex_);
    if (!failure_) failure_ = std::move(e);
    failed_.store(true, std::memory_order_relaxed);
  }

  // One worker: the next column until none is left or one has failed.
  void work() {
    try {
      Planes planes;
      for (;;) {
        if (failed_.load(std::memory_order_relaxed)) return;
        const std::uint32_t c = next_column_.fetch_add(1, std::memory_order_relaxed);
        if (c >= columns_) return;
        if (planes[0].size() != column_bytes_)
          for (std::size_t k = 0; k < channels_; ++k) planes[k].resize(column_bytes_);
        dither(c, planes);
        compress(c, planes);
      }
    } catch (const std::bad_alloc&) {
      fail(EngineError(RuntimeError::io_error_from_errno(ENOMEM)));
    } catch (const std::length_error&) {
      fail(EngineError(RuntimeError::io_error_from_errno(ENOMEM)));
    } catch (...) {
      // Anything else is an abort of the run: the other workers stop, the caller records it.
      failed_.store(true, std::memory_order_relaxed);
      throw;
    }
  }

  void dither(std::uint32_t c, Planes& planes) {
    // The blocks of a column go in runs of rows: while every worker has a column of its own one
    // worker does them all, and once no column is left idle workers take runs of the last ones,
    // so the last columns' compression does not wait for their dither on one core.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(
          tbb::blocked_range<std::uint64_t>(0, rows_, kRowsPerRun),
          [&](const tbb::blocked_range<std::uint64_t>& run) {
            std::array<std::uint64_t, 5> sums{};
            for (std::uint64_t r = run.begin(); r < run.end(); ++r) {
              if (failed_.load(std::memory_order_relaxed)) return;
              BlockPlanes at;
              for (std::size_t k = 0; k < channels_; ++k) at.plane[k] = planes[k].data() + r * kBlockPlaneBytes;
              const auto droplets = process_block_into(c, r, source_, width_, height_, at);
              blocks_done_.fetch_add(1, std::memory_order_relaxed);
              for (std::size_t k = 0; k < 5; ++k) sums[k] += droplets[k];
            }
            for (std::size_t k = 0; k < 5; ++k) totals_[k].fetch_add(sums[k], std::memory_order_relaxed);
          },
          tbb::simple_partitioner());
    });
  }

  void compress(std::uint32_t c, Planes& planes) {
    // A column whose dither stopped short gives no entries.
    if (failed_.load(std::memory_order_relaxed)) return;
    // The entries of one column are compressed as separate tasks: while every worker is busy
    // with its own column they run one after the other in that worker, and at the end of the
    // run idle workers take some of them, so no worker waits for the last long column alone.
    static constexpr const char* kPrefixes[5] = {"c_", "m_", "y_", "k_", "f_"};
    // An empty fifth plane (an output height of 0) is no entry; the four inks always are.
    const std::size_t entries = column_bytes_ > 0 ? channels_ : 4;
    // Isolated: while waiting for them a worker never starts another worker's loop of columns,
    // which would hold this column's planes until that whole loop is done.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(
          std::size_t(0), entries,
          [&](std::size_t k) {
            if (failed_.load(std::memory_order_relaxed)) return;
            auto appended =
                writer_.append_data_concurrent(kPrefixes[k] + std::to_string(c), planes[k], encoders_.local());
            if (!appended) fail(EngineError(appended.error()));
          },
          tbb::simple_partitioner());
    });
  }

  const std::uint32_t width_;
  const std::uint32_t height_;
  const std::uint32_t columns_;
  const std::uint64_t rows_;
  kv::ConcurrentCompressor& writer_;
  tbb::enumerable_thread_specific<kv::EntryEncoder>& encoders_;
  const DitherSource source_;
  const std::size_t column_bytes_;
  const std::size_t channels_;

  std::atomic<std::uint64_t> blocks_done_{0};
  std::array<std::atomic<std::uint64_t>, 5> totals_{};
  std::atomic<std::uint32_t> next_column_{0};
  std::atomic<bool> failed_{false};
  std::mutex failure_mutex_;
  std::optional<EngineError> failure_;
};

// The entries after the dot data: the metadata, the previews compressed ahead, then the trailer.
kv::Status<EngineError> package(ProcessRun& run, const kv::Metadata& metadata) {
  auto json = metadata.to_json();
  if (!json) return kv::err(EngineError(json.error()));
  kv::log::debug(kLogTarget, "Metadata: " + quote_text(json.value()));
  {
    const std::string& text = json.value();
    auto appended = run.writer->append_data_concurrent(
        "metadata.json", std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        run.encoders.local());
    if (!appended) return kv::err(EngineError(appended.error()));
  }
  {
    if (!*run.preview) return kv::err(EngineError(run.preview->error()));
    auto appended = run.writer->append_compressed(std::move(*run.preview).value());
    if (!appended) return kv::err(EngineError(appended.error()));
  }
  // Only an image with a white layer gets a white preview.
  if (run.white) {
    kv::ContainerStatus appended = kv::Nothing{};
    if (!*run.preview_white) {
      appended = kv::err(run.preview_white->error());
    } else {
      appended = run.writer->append_compressed(std::move(*run.preview_white).value());
    }
    if (!appended) {
      kv::log::warn(kLogTarget, "Failed to package white preview: Err(" + appended.error().diagnostic() + ")");
    }
  }
  auto finished = run.writer->finish();
  if (!finished) return kv::err(EngineError(finished.error()));
  return kv::Nothing{};
}

// Syncs the file and gives it the output's name.
kv::Status<EngineError> commit(ProcessRun& run) {
  auto synced = run.output.sync_all();
  if (!synced) return kv::err(EngineError(RuntimeError::from(synced.error())));
  // Both handles are closed before the file takes its name and the end is reported.
  run.writer.reset();
  run.output = kv::File();
  return run.target->commit();
}

}  // namespace

kv::Result<std::string, EngineError> Vintrel::process_image(const ProcessImageParams& params,
                                                            const ProgressSender& progress) {
  auto send = [&progress](std::int32_t p) {
    if (progress) progress(p);
  };
  if (!image_) return kv::err(EngineError(RuntimeError::no_image_loaded()));
  const GeneralProcessingParameters& general = params.parameters.general;
  const IntensityProcessingParameters& ink = params.parameters.intensities;

  info_.icc_profile_used = general.icc_transformation;
  info_.color_multiples = {static_cast<std::uint32_t>(ink.cyan), static_cast<std::uint32_t>(ink.magenta),
                           static_cast<std::uint32_t>(ink.yellow), static_cast<std::uint32_t>(ink.black),
                           static_cast<std::uint32_t>(ink.fifth)};

  const auto timer_a = std::chrono::steady_clock::now();
  kv::log::debug(kLogTarget, "Processing image: " + diagnostic(params));
  kv::log::debug(kLogTarget, "Output path: " + quote_text(params.output_path));

  const fs::path output_path(params.output_path);
  ProcessRun run{output_path};
  if (auto opened = open_output(run, temp_.path()); !opened) return kv::err(std::move(opened).error());
  auto size = printable_size(general, info_, *image_);
  if (!size) return kv::err(std::move(size).error());
  const std::uint32_t W = size->width;
  const std::uint32_t H = size->height;
  if (auto started = start_writer(run); !started) return kv::err(std::move(started).error());

  const auto timer_b = std::chrono::steady_clock::now();
  start_previews(run, temp_.path(), image_->alpha.has_value());
  if (general.icc_transformation) {
    if (auto transformed = transform_colours(*this, info_, general); !transformed)
      return kv::err(std::move(transformed).error());
  }

  send(0);
  kv::log::debug(kLogTarget, "Output size: (" + std::to_string(W) + ", " + std::to_string(H) + ")");
  const auto mm = print_size_mm(W, H, general.dpi, general.vdpi);
  kv::log::debug(kLogTarget,
                 "Output size in mm: (" + std::to_string(mm.first) + ", " + std::to_string(mm.second) + ")");

  auto droplets = ColumnRun(*image_, W, H, *run.writer, run.encoders).run(progress, progress_interval_);
  run.previews.wait();
  if (!droplets) return kv::err(std::move(droplets).error());

  kv::log::debug(kLogTarget, "Done in " + seconds_text(std::chrono::steady_clock::now() - timer_b));
  send(99);

  output_filename_ = file_name_of(output_path);
  output_size_ = std::make_pair(W, H);
  output_dpi_ = std::make_pair(general.dpi, general.vdpi);
  const std::array<std::uint64_t, 5>& sums = droplets.value();
  kv::log::debug(kLogTarget, "Stats: [" + std::to_string(sums[0]) + ", " + std::to_string(sums[1]) + ", " +
                                 std::to_string(sums[2]) + ", " + std::to_string(sums[3]) + ", " +
                                 std::to_string(sums[4]) + "]");

  if (auto packaged = package(run, build_metadata(sums)); !packaged) return kv::err(std::move(packaged).error());
  if (auto committed = commit(run); !committed) return kv::err(std::move(committed).error());

  send(100);
  kv::log::debug(kLogTarget, "Done in " + seconds_text(std::chrono::steady_clock::now() - timer_a));
  image_.reset();
  return params.output_path;
}

}  // namespace vintrel
