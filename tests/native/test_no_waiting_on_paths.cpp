// Paths that name a named pipe nobody writes to: the print file of read_korvane, the ICC profiles
// and the output of a processing run. Each call answers with its own error at once, never waits
// on the pipe, and the handle takes the next call.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging_fixtures.h"
#include "native_harness.h"

namespace kv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kPipe = "Not a regular file: a named pipe";

// Waits up to a second for the operation to end. One that has not is waiting on the pipe: the
// test fails, and a writer opens the pipe until the operation ends, so nothing stays hanging.
void expect_answer_within_a_second(std::int64_t port, const fs::path& fifo) {
  if (ended_within(port, 1000ms)) return;
  ADD_FAILURE() << "the call waits on the pipe " << fifo;
  while (!ended_within(port, 50ms)) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
}

// The last item of a processing stream: its failure text, or none for a finished run; and
// whether a percentage came before it.
struct Outcome {
  std::optional<std::string> failure;
  bool any_percent = false;
};

Outcome outcome_of(const std::vector<Node>& all) {
  Outcome o;
  for (const Node& m : all) {
    if (m.action() != 0 || m.items.size() < 2 || m[1].items.size() != 3) continue;
    if (!m[1][0].is_null()) o.any_percent = true;
    if (!m[1][1].is_null()) o.failure = m[1][1].text;
  }
  return o;
}

struct stat stat_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

// Set in the child that runs a case again without the permission-overriding capabilities.
constexpr const char* kWithoutOverride = "KV_TEST_WITHOUT_PERMISSION_OVERRIDE";
constexpr int kCannotDrop = 77;

// Runs the current test in a child of this executable whose bounding set lacks CAP_DAC_OVERRIDE
// and CAP_DAC_READ_SEARCH, so that after exec even root obeys file modes. Returns the child's
// exit code, or kCannotDrop when the capabilities could not be given up.
int run_this_test_without_permission_override() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  const std::string marker = std::string(kWithoutOverride) + "=1";
  // Everything the child needs is made before fork: only async-signal-safe calls follow it.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  env_strings.push_back(marker);
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter_arg = filter;
  char* argv[] = {self.data(), filter_arg.data(), nullptr};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return kCannotDrop;
  if (pid == 0) {
    if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0) {
      ::_exit(kCannotDrop);
    }
    // Neither inheritable nor ambient may hand them back across exec.
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) == 0) {
      data[0].inheritable = 0;
      data[1].inheritable = 0;
      ::syscall(SYS_capset, &header, data);
    }
    ::execve(argv[0], argv, envp.data());
    ::_exit(kCannotDrop);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

class NoWaitingOnPaths : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0); }
  void TearDown() override {
    wait_all_ended();
    drop_opaque_RwLockVintrel(engine_);
    EXPECT_EQ(kv_native_outstanding_arguments(), 0u);
  }

  fs::path cmyk_tiff() {
    TiffFixture t;
    t.width = 40;
    t.height = 30;
    t.x_res = t.y_res = 72;
    t.res_unit = 2;
    t.samples = noise(std::size_t{40} * 30 * 4, 7);
    const fs::path p = dir_ / "cmyk.tif";
    write_tiff(p, t);
    return p;
  }

  // Processes the loaded image into `out`, with colour management on and the given profiles.
  std::vector<Node> process_with(const fs::path& out, const char* cmyk_input, const char* output_profile) {
    wire_GeneralProcessingParameters* g = general(72, 72);
    g->icc_transformation = cmyk_input || output_profile ? 1 : 0;
    if (cmyk_input) g->cmyk_input_profile = text(cmyk_input);
    if (output_profile) g->output_profile = text(output_profile);
    const std::int64_t port = new_port();
    wire_process_image(port, shared(engine_), text(out.string()), intensities(100, 100, 100, 100, 100), g);
    expect_answer_within_a_second(port, fifo_);
    return messages(port);
  }

  // The handle still answers: a thumbnail of the image that is still loaded.
  void expect_the_handle_answers() {
    const std::int64_t port = new_port();
    wire_generate_thumbnail(port, shared(engine_), 100);
    const Node reply = wait_reply(port);
    ASSERT_EQ(reply.action(), 0) << (reply.items.size() > 1 ? reply[1].text : "");
    EXPECT_TRUE(is_png(reply[1][0].bytes));
  }

  TempDir dir_;
  const fs::path fifo_ = dir_ / "pipe";
  const void* engine_ = new_engine();
};

TEST_F(NoWaitingOnPaths, APipeAsPrintFileAnswersWithItsIoErrorAndThePoolStaysFree) {
  // More calls than the pool has threads: none of them may hold a thread waiting.
  std::vector<std::int64_t> ports;
  for (int i = 0; i < 6; ++i) {
    ports.push_back(new_port());
    wire_read_korvane(ports.back(), text(fifo_.string()));
  }
  for (std::int64_t port : ports) {
    expect_answer_within_a_second(port, fifo_);
    const Node reply = wait_reply(port);
    ASSERT_EQ(reply.action(), 1);
    EXPECT_EQ(reply[1].text, std::string("IoError(Custom { kind: InvalidInput, error: \"") + kPipe + "\" })");
  }
  write_test_png(dir_ / "next.png", 20, 20, false);
  EXPECT_EQ(load(engine_, dir_ / "next.png").action(), 0);
  EXPECT_TRUE(fs::is_fifo(fifo_));
}

TEST_F(NoWaitingOnPaths, APipeAsInputProfileAnswersWithItsIccErrorAndTheHandleTakesTheNextCall) {
  const Node loaded = load(engine_, cmyk_tiff());
  ASSERT_EQ(loaded.action(), 0) << loaded[1].text;
  const Outcome o = outcome_of(process_with(dir_ / "out.korvane", fifo_.c_str(), nullptr));
  EXPECT_EQ(o.failure, std::string("Failed to process image: IccError(ProfileLoadFailed(\"") + kPipe + "\", Source))");
  EXPECT_FALSE(fs::exists(dir_ / "out.korvane"));
  expect_the_handle_answers();
}

TEST_F(NoWaitingOnPaths, APipeAsOutputProfileAnswersWithItsIccErrorAndTheHandleTakesTheNextCall) {
  write_test_png(dir_ / "in.png", 20, 20, false);
  ASSERT_EQ(load(engine_, dir_ / "in.png").action(), 0);
  const Outcome o = outcome_of(process_with(dir_ / "out.korvane", nullptr, fifo_.c_str()));
  EXPECT_EQ(o.failure, std::string("Failed to process image: IccError(ProfileLoadFailed(\"") + kPipe + "\", Device))");
  EXPECT_FALSE(fs::exists(dir_ / "out.korvane"));
  expect_the_handle_answers();
}

TEST_F(NoWaitingOnPaths, APipeAsOutputPathIsRefusedBeforeAnyProgressAndStaysAPipe) {
  write_test_png(dir_ / "in.png", 20, 20, true);
  ASSERT_EQ(load(engine_, dir_ / "in.png").action(), 0);
  const Outcome o = outcome_of(process_with(fifo_, nullptr, nullptr));
  EXPECT_EQ(o.failure, std::string("Failed to process image: RuntimeError(IoError(\"") + kPipe + "\"))");
  EXPECT_FALSE(o.any_percent);
  EXPECT_TRUE(fs::is_fifo(fifo_));
  for (const auto& e : fs::directory_iterator(dir_.path())) EXPECT_NE(e.path().extension(), ".part") << e.path();
  expect_the_handle_answers();
}

// Outputs that cannot be written fail with their IO error before the first percentage.
TEST_F(NoWaitingOnPaths, AnOutputThatCannotBeWrittenFailsBeforeAnyProgress) {
  write_test_png(dir_ / "in.png", 20, 20, false);
  fs::create_directory(dir_ / "folder.korvane");
  write_file(dir_ / "file", {1});
  const struct {
    fs::path out;
    const char* error;
  } cases[] = {
      {dir_ / "folder.korvane", "Is a directory (os error 21)"},
      {dir_ / "missing" / "x.korvane", "No such file or directory (os error 2)"},
      {dir_ / "file" / "x.korvane", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(load(engine_, dir_ / "in.png").action(), 0);
    const Outcome o = outcome_of(process_with(c.out, nullptr, nullptr));
    EXPECT_EQ(o.failure, std::string("Failed to process image: RuntimeError(IoError(\"") + c.error + "\"))") << c.out;
    EXPECT_FALSE(o.any_percent) << c.out;
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "folder.korvane"));
  expect_the_handle_answers();
}

TEST_F(NoWaitingOnPaths, AReadOnlyFolderFailsBeforeAnyProgress) {
  const fs::path folder = dir_ / "read-only";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  // Root writes into a folder whatever its mode says, so the case runs again in a child that
  // has given up the capabilities that override file permissions.
  if (::access(folder.c_str(), W_OK) == 0) {
    fs::permissions(folder, fs::perms::owner_all);
    if (std::getenv(kWithoutOverride)) std::_Exit(kCannotDrop);
    const int status = run_this_test_without_permission_override();
    if (status == kCannotDrop) {
      GTEST_SKIP() << "this process may write into a 0500 folder and cannot give up the capability";
    }
    EXPECT_EQ(status, 0) << "the case failed in the child without CAP_DAC_OVERRIDE (output above)";
    return;
  }
  write_test_png(dir_ / "in.png", 20, 20, false);
  ASSERT_EQ(load(engine_, dir_ / "in.png").action(), 0);
  const Outcome o = outcome_of(process_with(folder / "x.korvane", nullptr, nullptr));
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(o.failure, "Failed to process image: RuntimeError(IoError(\"Permission denied (os error 13)\"))");
  EXPECT_FALSE(o.any_percent);
  EXPECT_TRUE(fs::is_empty(folder));
  expect_the_handle_answers();
}

// An existing print file is replaced only where it could be opened for writing. One whose owner
// made it read-only is protected, from a run as root as well: the run fails before any progress
// and the file stays as it was.
TEST_F(NoWaitingOnPaths, AReadOnlyOutputFileFailsBeforeAnyProgressAndStaysAsItWas) {
  const fs::path out = dir_ / "kept.korvane";
  write_file(out, {1, 2, 3});
  const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(out, read_only);
  const struct stat before = stat_of(out);
  write_test_png(dir_ / "in.png", 20, 20, false);
  ASSERT_EQ(load(engine_, dir_ / "in.png").action(), 0);
  const Outcome o = outcome_of(process_with(out, nullptr, nullptr));
  EXPECT_EQ(o.failure, "Failed to process image: RuntimeError(IoError(\"Permission denied (os error 13)\"))");
  EXPECT_FALSE(o.any_percent);
  EXPECT_EQ(read_file(out), (Bytes{1, 2, 3}));
  const struct stat after = stat_of(out);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a new one";
  EXPECT_EQ(fs::status(out).permissions(), read_only);
  for (const auto& e : fs::directory_iterator(dir_.path())) EXPECT_NE(e.path().extension(), ".part") << e.path();
  expect_the_handle_answers();
}

}  // namespace
}  // namespace kv::test
