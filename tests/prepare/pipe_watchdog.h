#pragma once
// Named pipes that nobody writes to, for code that must never wait on one. Should it wait after
// all, the watchdog ends the wait: after its deadline it opens each pipe for writing and closes
// it again, until it is destroyed, so a test fails instead of hanging.
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kv::test {

inline bool makeNamedPipe(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

class PipeWatchdog {
 public:
  explicit PipeWatchdog(QStringList pipes, std::chrono::milliseconds deadline = std::chrono::milliseconds(1500))
      : thread_([this, pipes = std::move(pipes), deadline] { run(pipes, deadline); }) {}
  ~PipeWatchdog() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
  }
  PipeWatchdog(const PipeWatchdog&) = delete;
  PipeWatchdog& operator=(const PipeWatchdog&) = delete;

  // Whether a reader waited on a pipe until the watchdog came.
  bool unblockedAReader() const {
    std::lock_guard lock(mutex_);
    return unblocked_;
  }

 private:
  void run(const QStringList& pipes, std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    if (stop_.wait_for(lock, deadline, [this] { return stopping_; })) return;
    while (!stop_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopping_; })) {
      for (const QString& pipe : pipes) {
        // Succeeds only while a reader has the pipe open, so it counts the readers it set free.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          unblocked_ = true;
          ::close(fd);
        }
      }
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  bool unblocked_ = false;
  std::thread thread_;
};

}  // namespace kv::test
