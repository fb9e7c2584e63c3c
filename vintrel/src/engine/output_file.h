// The print file a run writes: checked before any work, written where no other process can reach
// it, and put in the place of what the user named only once it is complete.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "error/engine_error.h"

namespace vintrel {

class OutputFile {
 public:
  // Checks that the path names a file that can be written or replaced, in a folder that can take
  // it, and opens the new file. `spare_folder` holds the new file when the output's own folder
  // may not be written but the output itself may (it is then written over in place).
  static kv::Result<OutputFile, EngineError> open(const std::filesystem::path& requested,
                                                  const std::filesystem::path& spare_folder);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // The new file, open for writing at its start. Stays owned by this object.
  int fd() const { return fd_; }

  // After the file is complete and synced: checks that it is the file this run wrote, then puts
  // it in the output's place. The earlier file is untouched until then.
  kv::Status<EngineError> commit();

  // Temporary names are only used where the file system has no unnamed files; these are the
  // names of this engine's, of a fixed length so that they fit wherever the output's name does.
  static bool is_temporary_name(const std::string& name);

 private:
  OutputFile() = default;
  kv::Status<EngineError> link_new();
  kv::Status<EngineError> replace_by_rename();
  kv::Status<EngineError> write_over();
  void drop_temporary_name();

  std::filesystem::path target_;  // the file that is replaced: a link's target, not the link
  std::filesystem::path folder_;  // its folder
  int folder_fd_ = -1;            // the folder of the new file (target's or the spare one)
  int fd_ = -1;                   // the new file
  int target_fd_ = -1;            // the output, opened at the start when it is written over
  std::optional<struct stat> replaced_;
  std::string temporary_name_;  // empty for an unnamed file
  bool in_target_folder_ = true;
  bool write_over_ = false;
  bool committed_ = false;
};

}  // namespace vintrel
