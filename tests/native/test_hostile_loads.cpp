// Loads of hostile files through the exports: each replies with its load error on the handle's
// port, never an abort, and the handle takes the next load as ever.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "imaging_fixtures.h"
#include "native_harness.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

void put_be32(Bytes& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * k)));
}

void put_chunk(Bytes& png, const char* type, const Bytes& data) {
  put_be32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put_be32(png, static_cast<std::uint32_t>(::crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// An RGB PNG whose header announces w x h pixels, with `idat` as its image data.
Bytes png_claiming(std::uint32_t w, std::uint32_t h, const Bytes& idat) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", idat);
  put_chunk(png, "IEND", {});
  return png;
}

std::uint64_t address_space_in_use() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  return 0;
}

class HostileLoads : public ::testing::Test {
 protected:
  void TearDown() override {
    wait_all_ended();
    drop_opaque_RwLockVintrel(engine_);
    EXPECT_EQ(kv_native_live_engine_objects(), baseline_);
    EXPECT_EQ(kv_native_outstanding_arguments(), 0u);
  }
  // The reply's text after checking it is a failure, not a success or an abort.
  std::string failure(const fs::path& p) {
    const Node reply = load(engine_, p);
    EXPECT_EQ(reply.action(), 1) << p;
    return reply.items.size() > 1 ? reply[1].text : "";
  }

  TempDir dir_;
  const std::size_t baseline_ = kv_native_live_engine_objects();
  const void* engine_ = new_engine();
};

}  // namespace

TEST_F(HostileLoads, NoRegularFileAnswersAtOnceAndTheHandleTakesTheNextLoad) {
  const fs::path fifo = dir_ / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  // Should a load wait on the pipe again, this writer lets it go on (and fail the expectation)
  // instead of leaving the test and the handle's lock hanging.
  std::thread unblock([&] {
    while (!done.load()) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  fs::create_directory(dir_ / "folder.jpg");
  fs::create_symlink("/dev/zero", dir_ / "zero.tif");

  EXPECT_EQ(failure(fifo), "IO error: Not a regular file: a named pipe");
  EXPECT_EQ(failure(dir_ / "folder.jpg"), "IO error: Is a directory (os error 21)");
  EXPECT_EQ(failure(dir_ / "zero.tif"), "IO error: Not a regular file: a character device");
  done = true;
  unblock.join();

  write_test_png(dir_ / "real.png", 40, 30, false);
  EXPECT_EQ(load(engine_, dir_ / "real.png").action(), 0);
}

TEST_F(HostileLoads, AHeaderBeyondTheFileAndAFailedAllocationAreLoadErrors) {
  Bytes zeros(4, 0);
  uLongf n = compressBound(4);
  Bytes idat(n);
  compress2(idat.data(), &n, zeros.data(), 4, 9);
  idat.resize(n);
  write_file(dir_ / "huge.png", png_claiming(20000, 20000, idat));
  const std::string text = failure(dir_ / "huge.png");
  EXPECT_EQ(text.rfind("Decoding error: Png(\"Not enough image data: a file of ", 0), 0u) << text;

  // Data enough for the size as far as deflate goes: the loader allocates, which fails under a
  // limit on the address space. The reply is the load error, not an aborted operation.
  write_file(dir_ / "big.png", png_claiming(20000, 20000, noise(1'300'000, 3)));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = address_space_in_use() + (256u << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const Node reply = load(engine_, dir_ / "big.png");
  setrlimit(RLIMIT_AS, &old);
  ASSERT_EQ(reply.action(), 1);
  EXPECT_EQ(reply[1].text, "Image too large");

  write_test_png(dir_ / "real.png", 40, 30, true);
  EXPECT_EQ(load(engine_, dir_ / "real.png").action(), 0);
}

}  // namespace kv::test
