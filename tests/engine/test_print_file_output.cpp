// Where a processing run puts its print file: the path is checked before any work, nothing
// named is left beside the output however the run ends, and the finished file takes the place of
// the one the user named: through a link, over a hard link, in a sticky folder, with its mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <korvane_container/directory.h>
#include "engine/vintrel.h"
#include "imaging_fixtures.h"

extern char** environ;

namespace kv::test {

using namespace vintrel;

namespace {

constexpr auto kDeadline = std::chrono::seconds(30);
constexpr const char* kChildFolderVariable = "KV_TEST_OUTPUT_CHILD_FOLDER";

Vintrel engine_in(const fs::path& cache) {
  auto v = Vintrel::create_in(cache);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error().diagnostic());
  return std::move(v).value();
}

fs::path small_png(const fs::path& folder) {
  PngFixture s;
  s.width = 16;
  s.height = 16;
  s.color_type = 2;
  s.samples = noise(16 * 16 * 3, 5);
  const fs::path p = folder / "a.png";
  write_png(p, s);
  return p;
}

ProcessImageParams request(const fs::path& out) {
  ProcessImageParams p;
  p.output_path = out.string();
  p.parameters.general.dpi = 72;
  p.parameters.general.vdpi = 72;
  p.parameters.intensities = {100, 100, 100, 100, 100};
  return p;
}

bool is_print_file(const fs::path& p) {
  const Bytes b = read_file(p);
  return b.size() > kContainerSignature.size() &&
         std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(kContainerSignature.size())) ==
             kContainerSignature;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Runs a loaded engine into `out` and gives the outcome.
kv::Result<std::string, EngineError> run_into(Vintrel& v, const fs::path& image, const fs::path& out,
                                              const ProgressSender& progress = {}) {
  EXPECT_TRUE(v.load(image).ok());
  EXPECT_TRUE(v.generate_thumbnail(100, true).ok());
  return v.process_image(request(out), progress);
}

}  // namespace

TEST(PrintFileOutput, EveryNameTheFolderTakesIsWritten) {
  TempDir dir;
  Vintrel v = engine_in(dir / "cache");
  const fs::path image = small_png(dir.path());
  // 255 bytes is the longest name of the usual file systems; a temporary name made from the
  // output's would not fit there.
  for (std::size_t length : {std::size_t(20), std::size_t(236), std::size_t(245), std::size_t(255)}) {
    SCOPED_TRACE(length);
    const fs::path out = dir / (std::string(length - 8, 'n') + ".korvane");
    auto r = run_into(v, image, out);
    ASSERT_TRUE(r.ok()) << r.error().diagnostic();
    EXPECT_TRUE(is_print_file(out));
  }
}

TEST(PrintFileOutput, AnEmptyPathIsRefusedBeforeAnyWorkAndLeavesNothing) {
  TempDir dir;
  Vintrel v = engine_in(dir / "cache");
  const fs::path image = small_png(dir.path());
  const fs::path here = dir / "here";
  fs::create_directory(here);
  const fs::path before = fs::current_path();
  fs::current_path(here);
  std::vector<std::int32_t> seen;
  auto r = run_into(v, image, "", [&](std::int32_t p) {
    seen.push_back(p);
    // While the run works, nothing may lie in the current folder.
    EXPECT_TRUE(fs::is_empty(fs::current_path()));
  });
  fs::current_path(before);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().diagnostic(), "RuntimeError(IoError(\"No such file or directory (os error 2)\"))");
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(fs::is_empty(here));
  EXPECT_TRUE(v.has_image());
}

// What the user named stays what it was (a link stays a link, two names of one file stay one
// file); only the content is new.
TEST(PrintFileOutput, ALinkedOutputIsReplacedWhereItLeads) {
  TempDir dir;
  Vintrel v = engine_in(dir / "cache");
  const fs::path image = small_png(dir.path());
  fs::create_directory(dir / "real");
  enum class Kind { RelativeLink, AbsoluteLink, DanglingLink, LinkToLink, HardLink };
  const struct {
    Kind kind;
    const char* name;
  } cases[] = {{Kind::RelativeLink, "relative"},
               {Kind::AbsoluteLink, "absolute"},
               {Kind::DanglingLink, "dangling"},
               {Kind::LinkToLink, "link to a link"},
               {Kind::HardLink, "hard link"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir / "real" / (std::string(c.name) + ".korvane");
    const fs::path named = dir / (std::string(c.name) + "-named.korvane");
    if (c.kind != Kind::DanglingLink) write_file(target, Bytes{1, 2, 3});
    switch (c.kind) {
      case Kind::RelativeLink:
      case Kind::DanglingLink:
        fs::create_symlink(fs::path("real") / target.filename(), named);
        break;
      case Kind::AbsoluteLink:
        fs::create_symlink(target, named);
        break;
      case Kind::LinkToLink:
        fs::create_symlink(target, dir / "middle.korvane");
        fs::create_symlink("middle.korvane", named);
        break;
      case Kind::HardLink:
        fs::create_hard_link(target, named);
        break;
    }
    struct stat old_target {};
    if (c.kind != Kind::DanglingLink) {
      ASSERT_EQ(::stat(target.c_str(), &old_target), 0);
    }

    auto r = run_into(v, image, named);
    ASSERT_TRUE(r.ok()) << r.error().diagnostic();
    EXPECT_EQ(r.value(), named.string());
    EXPECT_TRUE(is_print_file(target));
    if (c.kind == Kind::HardLink) {
      struct stat a {
      }, b{};
      ASSERT_EQ(::stat(target.c_str(), &a), 0);
      ASSERT_EQ(::stat(named.c_str(), &b), 0);
      EXPECT_EQ(a.st_ino, old_target.st_ino);
      EXPECT_EQ(b.st_ino, a.st_ino);
      EXPECT_EQ(a.st_nlink, 2u);
    } else {
      EXPECT_TRUE(fs::is_symlink(named));
      EXPECT_EQ(fs::canonical(named), fs::canonical(target));
    }
  }
}

TEST(PrintFileOutput, AReplacedOutputKeepsItsModeWithItsSetIdBits) {
  TempDir dir;
  Vintrel v = engine_in(dir / "cache");
  const fs::path image = small_png(dir.path());
  for (mode_t mode : {mode_t(0640), mode_t(0664), mode_t(02775)}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    const fs::path out = dir / "mode.korvane";
    write_file(out, Bytes{7});
    // The file's group is this user's own, so the set-group-id bit may stay for anyone.
    ASSERT_EQ(::chmod(out.c_str(), mode), 0);
    const mode_t mask = ::umask(077);
    auto r = run_into(v, image, out);
    ::umask(mask);
    ASSERT_TRUE(r.ok()) << r.error().diagnostic();
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_TRUE(is_print_file(out));
  }
}

// In a sticky folder (a shared temporary folder) a user may write another's 0666 file but not
// rename over it: the finished file is written over it, as opening it for writing would.
TEST(PrintFileOutput, AnotherUsersWritableFileInAStickyFolderIsWrittenOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user and to act as a third";
  const uid_t nobody = 65534, other = 4242;
  char templ[] = "/tmp/kv-sticky-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const fs::path sticky(templ);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  const fs::path out = sticky / "shared.korvane";
  write_file(out, Bytes{1, 2, 3});
  ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
  if (::chown(out.c_str(), other, other) != 0) {
    fs::remove_all(sticky);
    GTEST_SKIP() << "root of a user namespace cannot give a file to a user outside it";
  }
  const fs::path mine = sticky / "mine";
  fs::create_directory(mine);
  ASSERT_EQ(::chown(mine.c_str(), nobody, nobody), 0);
  const fs::path image = small_png(mine);
  ASSERT_EQ(::chmod(image.c_str(), 0644), 0);
  struct stat before {};
  ASSERT_EQ(::stat(out.c_str(), &before), 0);

  kv::Result<std::string, EngineError> r = kv::err(EngineError(RuntimeError::no_image_loaded()));
  {
    // The effective user changes for every thread of the process and comes back afterwards.
    ASSERT_EQ(::setegid(nobody), 0);
    ASSERT_EQ(::seteuid(nobody), 0);
    {
      Vintrel v = engine_in(mine / "cache");
      r = run_into(v, image, out);
    }
    ASSERT_EQ(::seteuid(0), 0);
    ASSERT_EQ(::setegid(0), 0);
  }
  ASSERT_TRUE(r.ok()) << r.error().diagnostic();
  struct stat after {};
  ASSERT_EQ(::stat(out.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, other);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_TRUE(is_print_file(out));
  EXPECT_EQ(names_in(sticky), (std::set<std::string>{"shared.korvane", "mine"}));
  fs::remove_all(sticky);
}

// Another process that reaches the file being written and cuts it: the run fails, and the
// earlier file stays.
TEST(PrintFileOutput, AFileCutWhileItIsWrittenIsNotReportedAsWritten) {
  TempDir dir;
  Vintrel v = engine_in(dir / "cache");
  const fs::path image = small_png(dir.path());
  const fs::path out = dir / "cut.korvane";
  write_file(out, Bytes{4, 5, 6});
  bool cut = false;
  auto r = run_into(v, image, out, [&](std::int32_t p) {
    if (p != 0 || cut) return;
    // The new file is the one this process holds open in the output's folder.
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string at = fs::read_symlink(e.path(), ec).string();
      if (ec || at.rfind(dir.path().string() + "/", 0) != 0) continue;
      if (at.find("(deleted)") == std::string::npos && at.find(".part") == std::string::npos) continue;
      const int fd = ::open(e.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd >= 0) {
        cut = true;
        ::close(fd);
      }
    }
  });
  ASSERT_TRUE(cut);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(read_file(out), (Bytes{4, 5, 6}));
}

TEST(PrintFileOutput, AnAbandonedTemporaryFileIsRemovedByTheNextRunInItsFolder) {
  TempDir dir;
  Vintrel v = engine_in(dir / "cache");
  const fs::path image = small_png(dir.path());
  // A process that has ended: its pid is free until the system hands it out again.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  char name[64];
  std::snprintf(name, sizeof name, ".kv%08x-%08x.part", static_cast<unsigned>(gone), 0x1234abcdu);
  write_file(dir / name, Bytes{1});
  std::snprintf(name, sizeof name, ".kv%08x-%08x.part", static_cast<unsigned>(::getpid()), 0x1234abcdu);
  write_file(dir / name, Bytes{1});  // this process's own: it may still be writing it
  write_file(dir / ".kvnotours.part", Bytes{1});
  auto r = run_into(v, image, dir / "swept.korvane");
  ASSERT_TRUE(r.ok()) << r.error().diagnostic();
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"cache", "a.png", "swept.korvane", name, ".kvnotours.part"}));
}

// Killed in the middle of a run, the process leaves no file behind and the earlier one as it was.
TEST(PrintFileOutput, AKilledRunLeavesNothingBeside) {
  TempDir dir;
  const fs::path out = dir / "killed.korvane";
  write_file(out, Bytes{1, 2, 3});
  small_png(dir.path());
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  env_strings.push_back(std::string(kChildFolderVariable) + "=" + dir.path().string());
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=PrintFileOutputChild.DISABLED_RunsUntilKilled";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);

  // The child says when its run is under way, then waits in the middle of it.
  std::string said;
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  while (said.find("running\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd pfd{pipe_fds[0], POLLIN, 0};
    if (::poll(&pfd, 1, 1000) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<std::size_t>(n));
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(pipe_fds[0]);
  ASSERT_NE(said.find("running\n"), std::string::npos) << said;
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.png", "cache", "killed.korvane"}));
  EXPECT_EQ(read_file(out), (Bytes{1, 2, 3}));
}

// Run by the test above in a process of its own.
TEST(PrintFileOutputChild, DISABLED_RunsUntilKilled) {
  const char* folder = std::getenv(kChildFolderVariable);
  if (folder == nullptr) GTEST_SKIP() << "only run by AKilledRunLeavesNothingBeside";
  const fs::path dir(folder);
  Vintrel v = engine_in(dir / "cache");
  ASSERT_TRUE(v.load(dir / "a.png").ok());
  ASSERT_TRUE(v.generate_thumbnail(100, true).ok());
  (void)v.process_image(request(dir / "killed.korvane"), [](std::int32_t) {
    static bool said = false;
    if (!said) {
      said = true;
      (void)!::write(STDOUT_FILENO, "running\n", 8);
    }
    for (;;) ::pause();
  });
}

}  // namespace kv::test
