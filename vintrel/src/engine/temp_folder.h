#pragma once
// An engine object's private temporary folder: a fresh subfolder of the engine's temporary base
// that no other object or running application shares. It holds a lock file locked for the
// object's life; folders whose lock nobody holds any more (left by a process that ended) are
// removed when the next object is created, and an object removes its own folder when it ends.
#include <filesystem>

namespace vintrel {

class TempFolder {
 public:
  // The engine's temporary base: the per-user cache folder of the engine, or "temp" in the
  // working directory when there is no home folder.
  static std::filesystem::path default_base();

  // Creates the base (with missing parents) and a new subfolder in it. When the subfolder cannot
  // be made, the object still exists and uses the base's path for a folder it never created;
  // later saves into it fail.
  static TempFolder create(const std::filesystem::path& base);

  TempFolder(TempFolder&& o) noexcept;
  TempFolder& operator=(TempFolder&& o) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }
  bool owned() const { return lock_fd_ >= 0; }

 private:
  TempFolder(std::filesystem::path p, int fd) : path_(std::move(p)), lock_fd_(fd) {}
  void release();
  std::filesystem::path path_;
  int lock_fd_ = -1;
};

}  // namespace vintrel
