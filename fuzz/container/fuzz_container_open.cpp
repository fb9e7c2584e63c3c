// Opens arbitrary bytes as a print file and reads both assets, under tight limits; also checks
// the block trailer search against the byte-by-byte model on the same bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <korvane_container/container.h>
#include <korvane_container/directory.h>

namespace {

// The descriptor is created on the first call and kept for the life of the process, so each input
// reuses the same memory file; a failed creation is kept too.
int memory_file() {
  static int fd = ::memfd_create("fuzz-container", 0);
  return fd;
}

// The trailer search's reference: one probe per byte, over memory.
kv::TrailerSearch reference(const uint8_t* data, size_t size) {
  if (size == 0) return {std::nullopt, kv::ContainerError::io_error(kv::IoError::from_errno(22))};
  // The matched count is not reset when the position moves back, so the limit covers the whole
  // search.
  uint64_t p = size - 1, matched = 0;
  for (;;) {
    // Offset 0 ends the search before it is compared, so a marker at the very start is not found.
    if (p == 0) return {std::nullopt, kv::ContainerError::signature_error()};
    size_t i = 0;
    for (; i < kv::kTrailerMarker.size(); ++i) {
      // Reached only when every byte up to the end matched: a partial marker at the end stops the
      // search with an error instead of moving on.
      if (p + i >= size) {
        return {std::nullopt, kv::ContainerError::io_error(
                                  kv::IoError::custom(kv::IoErrorKind::UnexpectedEof, "failed to fill whole buffer"))};
      }
      if (data[p + i] != static_cast<uint8_t>(kv::kTrailerMarker[i])) break;
      if (++matched > kv::kTrailerMatchLimit) return {std::nullopt, kv::ContainerError::signature_error()};
    }
    if (i == kv::kTrailerMarker.size()) return {p, std::nullopt};
    --p;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memory_file();
  if (fd < 0) std::abort();
  // Without this, a shorter input would keep the tail of the previous one.
  if (::ftruncate(fd, 0) != 0) std::abort();
  size_t done = 0;
  while (done < size) {
    // A write may be partial, so the loop resumes at the offset reached.
    const ssize_t w = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (w <= 0) std::abort();
    done += static_cast<size_t>(w);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  {
    auto f = kv::File::open_read(path);
    if (!f) std::abort();
    const auto fast = kv::find_trailer(*f, size);
    const auto slow = reference(data, size);
    if (fast.marker != slow.marker) __builtin_trap();
    if (fast.error.has_value() != slow.error.has_value()) __builtin_trap();
    if (fast.error && !(*fast.error == *slow.error)) __builtin_trap();
  }

  kv::ReadLimits limits;
  limits.decoder_memory = 16u << 20;
  limits.metadata_bytes = 64u << 10;
  limits.asset_bytes = 1u << 20;
  auto c = kv::Container::open(path, limits);
  if (!c) {
    (void)c.error().diagnostic();
    (void)c.error().message();
    return 0;
  }
  (void)c->metadata().to_json();
  for (auto asset : {kv::ContainerAsset::Preview, kv::ContainerAsset::PreviewWhite}) {
    std::vector<uint8_t> out;
    auto r = c->get_asset(asset, out);
    if (!r) (void)r.error().diagnostic();
    // Checked after a failed read too, since the limit holds for whatever was left in the buffer.
    if (out.size() > limits.asset_bytes) __builtin_trap();
  }
  return 0;
}
