// Uploads to the simulated printer: the same progress and outcome without a network, the file
// kept under a safe name and listed among the upload files, again at the next start, and a
// print job made from it.
#include "pipe_watchdog.h"
#include "prepare_fixtures.h"

#include "prepare/upload/upload.h"
#include "printer/protocol/factories.h"
#include "printer/simulation/core/scheduler.h"
#include "printer/simulation/core/upload_folder.h"
#include "printer/simulation/printer_mock.h"

#include <QElapsedTimer>

namespace kv::test {
namespace {

class MockUpload : public ::testing::Test {
 protected:
  std::unique_ptr<PrinterMock> mock() {
    PrinterMock::Options options;
    options.applicationSupportDirectory = [this] { return support.path(); };
    return std::make_unique<PrinterMock>(options);
  }
  UploadOutcome upload(PrinterMock& printer, const QString& path, const QString& endpoint = "/upload") {
    std::optional<UploadOutcome> outcome;
    QObject::connect(&state, &PrepareState::changed, &state, [this] {
      // The store also changes for other reasons (the awaited answer): only progress values count.
      if (progress.empty() || progress.back() != state.progress()) progress.push_back(state.progress());
    });
    UploadStores services;
    services.state = &state;
    services.printer = &printer;
    uploadFile(
        path, [&](const UploadOutcome& o) { outcome = o; }, endpoint, services);
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, kWait));
    state.disconnect(&state);
    return outcome.value_or(UploadOutcome{});
  }

  QTemporaryDir dir{testTemp() + "/mock-XXXXXX"};
  QTemporaryDir support{testTemp() + "/support-XXXXXX"};
  PrepareState state{[](QObject*, Native::Done<RwLockVintrel>) {}};
  std::vector<std::optional<double>> progress;
};

TEST_F(MockUpload, AnUploadIsListedKeptAndPrintable) {
  const QString path = makePrintFile(dir.path(), "mine.korvane", 120, 90);
  auto printer = mock();
  int changes = 0;
  QObject::connect(printer.get(), &PrinterModel::changed, [&] { ++changes; });
  const UploadOutcome outcome = upload(*printer, path);
  EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
  EXPECT_EQ(outcome.status, 201);
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress[progress.size() - 2], 2.0);
  EXPECT_FALSE(progress.back());
  ASSERT_TRUE(printer->filesystem());
  ASSERT_TRUE(printer->filesystem()->uploadfiles().contains("mine.korvane"));
  const auto& info = printer->filesystem()->uploadfiles().at("mine.korvane");
  EXPECT_EQ(info.hdpi(), 300u);
  EXPECT_EQ(info.printwidth(), 42u);  // the PNG's natural 120 px at 72 dpi
  EXPECT_GT(info.inkestimate().cyan(), 0);
  EXPECT_GT(changes, 0);
  EXPECT_TRUE(QFileInfo::exists(support.path() + "/uploads/mine.korvane"));

  // A job can be made from it.
  printer->sendCommand(protocol::makeDeviceMessage(
      {.printjobCreate = protocol::makeCreatePrintjob({.fileId = "mine.korvane", .passCount = 8})}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return printer->printUpdate().fileid() == "mine.korvane"; }, kWait));
  EXPECT_EQ(printer->printUpdate().printstate(), k5::printjob::CREATED);

  // Listed again at the next start.
  printer.reset();
  auto again = mock();
  ASSERT_TRUE(again->filesystem());
  EXPECT_TRUE(again->filesystem()->uploadfiles().contains("mine.korvane"));
}

TEST_F(MockUpload, WhatIsNoPrintFileOrCannotBeReadFails) {
  auto printer = mock();
  QFile junk(dir.path() + "/junk.korvane");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("junk");
  junk.close();
  EXPECT_FALSE(upload(*printer, junk.fileName()).ok);
  EXPECT_FALSE(upload(*printer, dir.path() + "/missing.korvane").ok);
  EXPECT_FALSE(upload(*printer, dir.path()).ok) << "a folder";
  // A named pipe fails at once: a watchdog ends a wait on it, so the test fails instead of hanging.
  const QString pipe = dir.path() + "/pipe.korvane";
  ASSERT_TRUE(makeNamedPipe(pipe));
  {
    const PipeWatchdog watchdog({pipe});
    QElapsedTimer timer;
    timer.start();
    const UploadOutcome outcome = upload(*printer, pipe);
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(watchdog.unblockedAReader());
    EXPECT_EQ(outcome.error, pipe + ": not a regular file (a named pipe)");
  }
  EXPECT_FALSE(state.progress());
  EXPECT_TRUE(upload(*printer, junk.fileName(), "/update").ok) << "update files are taken as they are";
  EXPECT_TRUE(QDir(support.path() + "/uploads").entryList(QDir::Files | QDir::Hidden).isEmpty())
      << "nothing half-written is left";
}

TEST(UploadFolder, NamesAreMadeSafe) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"picture.korVane", "picture.korVane"},
      {"../../etc/passwd", "passwd"},
      {"a\\b.korvane", "b.korvane"},
      {"", "upload.korvane"},
      {".", "upload.korvane"},
      {"..", "upload.korvane"},
      {"tab\there", "tabhere"},
      {".hidden", "_.hidden"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sim::UploadFolder::safeName(in), out) << in;
}

}  // namespace
}  // namespace kv::test
