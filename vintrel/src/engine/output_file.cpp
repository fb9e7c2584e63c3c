#include "engine/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include <korvane_container/directory.h>
#include <korvane_container/file.h>
#include <korvane_container/kv_log.h>
#include "error/text_form.h"

namespace vintrel {
namespace fs = std::filesystem;
namespace {

constexpr const char* kLogTarget = "vintrel::process";
// ".kv" + 8 hex digits of the writer's process + "-" + 8 random hex digits + ".part": 25 bytes.
constexpr std::string_view kTempPrefix = ".kv";
constexpr std::string_view kTempSuffix = ".part";
constexpr std::size_t kTempNameLength = 3 + 8 + 1 + 8 + 5;
// Links followed before a path counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

kv::Err<EngineError> io_failure(int errnum) { return kv::err(EngineError(RuntimeError::io_error_from_errno(errnum))); }

bool is_hex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string hex8(unsigned value) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", value);
  return buf;
}

std::string temporary_candidate(std::random_device& rd) {
  return std::string(kTempPrefix) + hex8(static_cast<unsigned>(::getpid())) + "-" + hex8(static_cast<unsigned>(rd())) +
         std::string(kTempSuffix);
}

// Gives an open (possibly unnamed) file a name in a folder; fails with EEXIST when it is taken.
bool link_descriptor(int fd, int folder_fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), folder_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
         ::linkat(fd, "", folder_fd, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The file a path stands for: symbolic links are followed to the file they name (which may not
// exist yet), so that it is the target that is replaced and the link stays.
kv::Result<fs::path, EngineError> resolve_links(fs::path path) {
  for (int i = 0; i <= kMaxLinks; ++i) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return io_failure(errno);
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return io_failure(errno);
    if (static_cast<std::size_t>(n) >= buf.size()) return io_failure(ENAMETOOLONG);
    const fs::path link(std::string(buf.data(), static_cast<std::size_t>(n)));
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return io_failure(ELOOP);
}

// Temporary files of writers that have ended (a crash, a kill) are removed by the next run that
// writes into the same folder. Only this user's files, and only those of processes that are gone.
void sweep_abandoned(int folder_fd) {
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> abandoned;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (!OutputFile::is_temporary_name(name)) continue;
    const auto pid = static_cast<pid_t>(std::stoul(name.substr(kTempPrefix.size(), 8), nullptr, 16));
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    abandoned.push_back(name);
  }
  for (const std::string& name : abandoned) {
    if (::unlinkat(fd, name.c_str(), 0) == 0)
      kv::log::debug(kLogTarget, "Removed an abandoned temporary file: " + name);
  }
  ::closedir(dir);
}

// Whether this user may rename over (or remove) a file of a sticky folder.
bool sticky_forbids(const struct stat& folder, const struct stat& file) {
  if ((folder.st_mode & S_ISVTX) == 0) return false;
  const uid_t me = ::geteuid();
  return me != 0 && file.st_uid != me && folder.st_uid != me;
}

void sync_folder(int folder_fd) {
  if (folder_fd >= 0) ::fsync(folder_fd);
}

}  // namespace

bool OutputFile::is_temporary_name(const std::string& name) {
  if (name.size() != kTempNameLength || name.compare(0, kTempPrefix.size(), kTempPrefix) != 0 ||
      name.compare(name.size() - kTempSuffix.size(), kTempSuffix.size(), kTempSuffix) != 0 || name[11] != '-')
    return false;
  return is_hex(std::string_view(name).substr(3, 8)) && is_hex(std::string_view(name).substr(12, 8));
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : target_(std::move(other.target_)),
      folder_(std::move(other.folder_)),
      folder_fd_(std::exchange(other.folder_fd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      target_fd_(std::exchange(other.target_fd_, -1)),
      replaced_(other.replaced_),
      temporary_name_(std::exchange(other.temporary_name_, std::string())),
      in_target_folder_(other.in_target_folder_),
      write_over_(other.write_over_),
      committed_(other.committed_) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (target_fd_ >= 0) ::close(target_fd_);
  drop_temporary_name();
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

void OutputFile::drop_temporary_name() {
  if (!temporary_name_.empty() && folder_fd_ >= 0) ::unlinkat(folder_fd_, temporary_name_.c_str(), 0);
  temporary_name_.clear();
}

kv::Result<OutputFile, EngineError> OutputFile::open(const fs::path& requested, const fs::path& spare_folder) {
  if (requested.empty()) return io_failure(ENOENT);
  auto resolved = resolve_links(requested);
  if (!resolved) return kv::err(std::move(resolved).error());

  OutputFile out;
  out.target_ = std::move(resolved).value();
  out.folder_ = out.target_.has_parent_path() ? out.target_.parent_path() : fs::path(".");
  if (out.target_.filename().empty()) return io_failure(EISDIR);

  struct stat folder {};
  if (::stat(out.folder_.c_str(), &folder) != 0) return io_failure(errno);
  if (!S_ISDIR(folder.st_mode)) return io_failure(ENOTDIR);
  const bool folder_writable = ::faccessat(AT_FDCWD, out.folder_.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  const int folder_errno = errno;

  struct stat st {};
  if (::stat(out.target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return kv::err(EngineError(RuntimeError::from(kv::not_a_regular_file(st.st_mode))));
    // Whatever way it is replaced, the file must be one that opening for writing would accept:
    // a file its owner made read-only is protected, from root as well.
    if ((st.st_mode & S_IWUSR) == 0) return io_failure(EACCES);
    if (::faccessat(AT_FDCWD, out.target_.c_str(), W_OK, AT_EACCESS) != 0) return io_failure(errno);
    out.replaced_ = st;
    // A rename would split a hard link, is refused in a sticky folder for another's file, and
    // needs a folder that may be written: the finished file is then written over the output.
    out.write_over_ = st.st_nlink > 1 || sticky_forbids(folder, st) || !folder_writable;
  } else if (errno != ENOENT) {
    return io_failure(errno);
  } else if (!folder_writable) {
    return io_failure(folder_errno);
  }

  if (out.write_over_) {
    out.target_fd_ = ::open(out.target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (out.target_fd_ < 0) return io_failure(errno);
  }
  out.in_target_folder_ = folder_writable;
  const fs::path& home = folder_writable ? out.folder_ : spare_folder;
  out.folder_fd_ = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (out.folder_fd_ < 0) return io_failure(errno);

  sweep_abandoned(out.folder_fd_);
  // An unnamed file: nothing to find, nothing left behind when the process ends however it ends.
  out.fd_ = ::openat(out.folder_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (out.fd_ < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return io_failure(errno);
    std::random_device rd;
    for (int attempt = 0; attempt < 16 && out.fd_ < 0; ++attempt) {
      const std::string name = temporary_candidate(rd);
      out.fd_ = ::openat(out.folder_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (out.fd_ >= 0)
        out.temporary_name_ = name;
      else if (errno != EEXIST)
        return io_failure(errno);
    }
    if (out.fd_ < 0) return io_failure(EEXIST);
  }

  if (out.replaced_ && !out.write_over_) {
    // The new file takes the old one's owner and group where the system lets this user keep them
    // (root, or a group of this user's), then its mode: a change of owner clears set-id bits.
    if (::fchown(out.fd_, out.replaced_->st_uid, out.replaced_->st_gid) != 0 &&
        ::fchown(out.fd_, static_cast<uid_t>(-1), out.replaced_->st_gid) != 0) {
      kv::log::debug(kLogTarget, "The output keeps this user's owner and group");
    }
    if (::fchmod(out.fd_, out.replaced_->st_mode & 07777) != 0) {
      kv::log::warn(kLogTarget, "Could not give the output its earlier permissions: " + io_error_text(errno));
    }
  }
  return out;
}

kv::Status<EngineError> OutputFile::commit() {
  // The file must be the one this run wrote from its start to its end: another process that
  // reached it (by its temporary name, or through this process's descriptors) could have cut it.
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return io_failure(errno);
  const off_t end = ::lseek(fd_, 0, SEEK_CUR);
  char head[kv::kContainerSignature.size()];
  const ssize_t got = ::pread(fd_, head, sizeof head, 0);
  if (end < 0 || st.st_size != end || got != static_cast<ssize_t>(sizeof head) ||
      std::string_view(head, sizeof head) != kv::kContainerSignature) {
    return kv::err(EngineError(RuntimeError::io_error("The print file was changed while it was written")));
  }
  if (write_over_) return write_over();
  if (!replaced_) {
    auto linked = link_new();
    if (linked) return linked;
    if (::stat(target_.c_str(), &st) != 0) return linked;
    // Another process created the output meanwhile: it is replaced as any earlier file is.
  }
  return replace_by_rename();
}

// Gives the unnamed file the output's name; fails with EEXIST when the name was taken meanwhile.
kv::Status<EngineError> OutputFile::link_new() {
  const std::string name = target_.filename().string();
  if (!temporary_name_.empty()) {
    // renameat2 with RENAME_NOREPLACE is not everywhere; a link and an unlink keep the same rule.
    if (::linkat(folder_fd_, temporary_name_.c_str(), folder_fd_, name.c_str(), 0) != 0) return io_failure(errno);
    drop_temporary_name();
  } else if (!link_descriptor(fd_, folder_fd_, name)) {
    return io_failure(errno);
  }
  committed_ = true;
  sync_folder(folder_fd_);
  return kv::Nothing{};
}

kv::Status<EngineError> OutputFile::replace_by_rename() {
  const std::string name = target_.filename().string();
  if (temporary_name_.empty()) {
    // An unnamed file cannot be renamed: it gets a short name of its own first.
    std::random_device rd;
    for (int attempt = 0; attempt < 16 && temporary_name_.empty(); ++attempt) {
      const std::string candidate = temporary_candidate(rd);
      if (link_descriptor(fd_, folder_fd_, candidate)) {
        temporary_name_ = candidate;
      } else if (errno != EEXIST) {
        return io_failure(errno);
      }
    }
    if (temporary_name_.empty()) return io_failure(EEXIST);
  }
  if (::renameat(folder_fd_, temporary_name_.c_str(), folder_fd_, name.c_str()) != 0) {
    const int e = errno;
    if (e != EPERM && e != EACCES) return io_failure(e);
    // Refused where the checks could not foresee it (a rule of the file system): written over
    // in place instead, as opening the output would.
    drop_temporary_name();
    target_fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (target_fd_ < 0) return io_failure(e);
    return write_over();
  }
  temporary_name_.clear();
  committed_ = true;
  sync_folder(folder_fd_);
  return kv::Nothing{};
}

// Copies the finished file into the opened output, which keeps its inode, links, owner and mode.
kv::Status<EngineError> OutputFile::write_over() {
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  if (size < 0) return io_failure(errno);
  if (::ftruncate(target_fd_, 0) != 0) return io_failure(errno);
  std::vector<char> buf(1 << 20);
  off_t at = 0;
  while (at < size) {
    const ssize_t n = ::pread(fd_, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return io_failure(n < 0 ? errno : EIO);
    for (ssize_t put = 0; put < n;) {
      const ssize_t w = ::pwrite(target_fd_, buf.data() + put, static_cast<std::size_t>(n - put), at + put);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return io_failure(w < 0 ? errno : EIO);
      put += w;
    }
    at += n;
  }
  if (::fsync(target_fd_) != 0) return io_failure(errno);
  committed_ = true;
  return kv::Nothing{};
}

}  // namespace vintrel
