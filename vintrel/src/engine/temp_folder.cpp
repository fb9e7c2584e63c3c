#include "engine/temp_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "error/text_form.h"
#include <korvane_container/kv_log.h>
#include "log/engine_log.h"

namespace vintrel {
namespace fs = std::filesystem;
namespace {

constexpr const char* kLogTarget = "vintrel::temp";
constexpr const char* kPrefix = "session-";
constexpr const char* kLockName = ".lock";

// Opens and locks the lock file of a folder; -1 when another holder has it or it cannot be opened.
int try_lock(const fs::path& folder) {
  const int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Removes the session folders of objects that no longer exist: their lock is free.
void remove_abandoned(const fs::path& base) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPrefix, 0) != 0 || !it->is_directory(ec)) continue;
    const int fd = try_lock(it->path());
    if (fd < 0) continue;  // in use, or not one of ours
    stale.push_back(it->path());
    ::close(fd);
  }
  for (const auto& p : stale) {
    // Re-check under the lock so that a folder just taken by a new object is never removed.
    const int fd = try_lock(p);
    if (fd < 0) continue;
    kv::log::debug(kLogTarget, "Deleting temp dir contents: " + quote_text(p.string()));
    fs::remove_all(p, ec);
    ::close(fd);
  }
}

}  // namespace

fs::path TempFolder::default_base() {
  if (auto dir = engine_cache_dir()) return *dir;
  std::error_code ec;
  return fs::current_path(ec) / "temp";
}

TempFolder TempFolder::create(const fs::path& base) {
  std::error_code ec;
  fs::create_directories(base, ec);
  remove_abandoned(base);

  std::string pattern = (base / (std::string(kPrefix) + "XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    kv::log::warn(kLogTarget,
                  "Failed to create temp dir in " + quote_text(base.string()) + ": " + io_error_text(errno));
    return TempFolder(base / "unavailable", -1);
  }
  fs::path folder(buf.data());
  // mkdtemp makes the folder private (0700); the files in it follow the process's mask.
  // The lock file is locked before it gets its name, so no other creator can take it as free.
  int fd = ::open((folder / ".lock-new").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0 && (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
                  ::rename((folder / ".lock-new").c_str(), (folder / kLockName).c_str()) != 0)) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    kv::log::warn(kLogTarget, "Failed to lock temp dir " + quote_text(folder.string()));
  }
  kv::log::debug(kLogTarget, "Using temp dir " + quote_text(folder.string()));
  return TempFolder(std::move(folder), fd);
}

TempFolder::TempFolder(TempFolder&& o) noexcept : path_(std::move(o.path_)), lock_fd_(o.lock_fd_) {
  o.lock_fd_ = -1;
  o.path_.clear();
}

TempFolder& TempFolder::operator=(TempFolder&& o) noexcept {
  if (this != &o) {
    release();
    path_ = std::move(o.path_);
    lock_fd_ = o.lock_fd_;
    o.lock_fd_ = -1;
    o.path_.clear();
  }
  return *this;
}

TempFolder::~TempFolder() { release(); }

void TempFolder::release() {
  if (lock_fd_ < 0) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  ::close(lock_fd_);
  lock_fd_ = -1;
}

}  // namespace vintrel
