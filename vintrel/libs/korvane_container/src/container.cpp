/*
 * Opens a container file and hands out its preview images. Opening checks the signature at the
 * start of the file, loads the directory, then decompresses and parses the "metadata.json" entry,
 * and a Container exists only once all of these have succeeded. The decompressor then moves into a
 * shared state together with a mutex and a poison flag, and get_asset works under that mutex.
 */
#include <korvane_container/container.h>

#include <mutex>

#include <korvane_container/kv_log.h>

namespace kv {

namespace {
constexpr const char* kTarget = "korvane_container::container";

}  // namespace

struct Container::Shared {
  explicit Shared(Decompressor d) : decompressor(std::move(d)) {}
  std::mutex mutex;
  // Set when an exception leaves get_asset while it holds the lock; later get_asset calls then
  // return a poison error.
  bool poisoned = false;
  Decompressor decompressor;
};

std::string_view asset_key(ContainerAsset asset) {
  return asset == ContainerAsset::Preview ? "preview.png" : "preview_white.png";
}

// Only a failure to open is reported here. A shorter file yields its own bytes followed by zeros,
// and is left to the signature comparison.
ContainerResult<std::string> read_head(const std::string& path) {
  auto file = File::open_read(path);
  if (!file) return err(ContainerError::io_error(file.error()));
  uint8_t head[20] = {};
  size_t got = 0;
  while (got < sizeof head) {
    auto r = file->read(head + got, sizeof head - got);
    // Read errors and an early end leave the rest zero.
    if (!r || *r == 0) break;
    got += *r;
  }
  return utf8_lossy({reinterpret_cast<const char*>(head), sizeof head});
}

ContainerResult<Container> Container::open(const std::string& path, ReadLimits limits) {
  log::debug(kTarget, "Opening container " + path);
  auto head = read_head(path);
  if (!head) return err(head.error());
  if (head->size() < kContainerSignature.size() ||
      std::string_view(*head).substr(0, kContainerSignature.size()) != kContainerSignature) {
    log::error(kTarget, "Failed to detect container signature");
    return err(ContainerError::invalid_signature());
  }
  auto decompressor = Decompressor::create(path, limits);
  if (!decompressor) return err(decompressor.error());
  auto entry = decompressor->decompress_key("metadata.json");
  if (!entry) return err(entry.error());
  auto bytes = read_all(*entry, limits.metadata_bytes);
  // A failure while decompressing the entry comes back as a metadata error carrying the I/O
  // message, not as an I/O error.
  if (!bytes) return err(ContainerError::metadata_error(bytes.error().message()));
  auto metadata = Metadata::from_json({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  if (!metadata) return err(metadata.error());
  auto shared = std::make_shared<Shared>(std::move(*decompressor));
  return Container(std::move(*metadata), std::move(shared));
}

// Appends to out without clearing it, so pieces copied before a failure stay there.
ContainerStatus Container::get_asset(ContainerAsset asset, std::vector<uint8_t>& out) const {
  std::unique_lock lock(shared_->mutex);
  if (shared_->poisoned) return err(ContainerError::poison_error());
  try {
    auto entry = shared_->decompressor.decompress_key(asset_key(asset));
    if (!entry) return err(entry.error());
    const size_t cap = shared_->decompressor.limits().asset_bytes;
    size_t taken = 0;
    uint8_t buf[8192];
    for (;;) {
      auto r = entry->read(buf, sizeof buf);
      if (!r) return err(ContainerError::io_error(r.error()));
      if (*r == 0) break;
      // taken never exceeds cap, so the subtraction cannot wrap. With a cap of 10000 and 8192
      // bytes taken, 1808 are left and a piece of 1809 is refused before it is copied.
      if (*r > cap - taken) {
        return err(ContainerError::io_error(IoError::custom(IoErrorKind::InvalidData, "entry exceeds its size limit")));
      }
      taken += *r;
      out.insert(out.end(), buf, buf + *r);
    }
  } catch (...) {
    shared_->poisoned = true;
    throw;
  }
  return Nothing{};
}

// The reference points into the shared state and is valid only while that state is held.
const Directory& Container::directory() const { return shared_->decompressor.directory(); }

}  // namespace kv
