// uploadFile against the fake printer's HTTP side on loopback: the multipart body, the progress
// on the preparation store, the outcome of every answer and fault, and the names it refuses.
#include "pipe_watchdog.h"
#include "prepare_fixtures.h"

#include "prepare/info/preview_info_bar.h"
#include "prepare/upload/upload.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>

#include <cmath>

using namespace std::chrono_literals;

namespace kv::test {
namespace {

class Upload : public ::testing::Test {
 protected:
  void SetUp() override {
    static int next = 60;
    link = std::make_unique<FakeLink>(next++);
    ASSERT_TRUE(link->started);
  }

  // Uploads and waits for the outcome; records every progress value the store took.
  UploadOutcome upload(PrinterModel& printer, const QString& path, const QString& endpoint = "/upload") {
    std::optional<UploadOutcome> outcome;
    QObject::connect(&state, &PrepareState::changed, &state, [this] {
      // The store also changes for other reasons (the awaited answer): only progress values count.
      if (progress.empty() || progress.back() != state.progress()) progress.push_back(state.progress());
    });
    UploadStores services;
    services.state = &state;
    services.printer = &printer;
    services.nowMs = [] { return qint64(1000); };  // within the first second
    uploadFile(
        path, [&](const UploadOutcome& o) { outcome = o; }, endpoint, services);
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, kWait));
    state.disconnect(&state);
    return outcome.value_or(UploadOutcome{});
  }

  QTemporaryDir dir{testTemp() + "/upload-XXXXXX"};
  std::unique_ptr<FakeLink> link;
  PrepareState state{[](QObject*, Native::Done<RwLockVintrel>) {}};
  std::vector<std::optional<double>> progress;
  LogCapture log;
};

TEST_F(Upload, SendsOnePartNamedAfterTheFileWithTheWholeLengthAndProgressToTwo) {
  const QString path = makePrintFile(dir.path() + "", "picture.korVane");
  QDir().mkpath(dir.path() + "/b");
  ASSERT_TRUE(QFile::rename(path, dir.path() + "/b/picture.korVane"));
  auto model = link->model();
  const UploadOutcome outcome = upload(*model, dir.path() + "/b/picture.korVane");
  EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
  EXPECT_EQ(outcome.status, 201);
  ASSERT_EQ(link->fake->http().requests().size(), 1);
  const auto& request = link->fake->http().requests().front();
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.target, "/upload");
  EXPECT_EQ(request.partName, "picture.korVane");
  EXPECT_EQ(request.partFileName, "picture.korVane");
  EXPECT_EQ(request.partContentType, "application/octet-stream");
  EXPECT_EQ(request.partBytes, QFileInfo(dir.path() + "/b/picture.korVane").size());
  EXPECT_EQ(request.contentLength, request.bodyReceived);
  EXPECT_TRUE(request.headers.value("content-type").startsWith("multipart/form-data; boundary="));
  // Values in (1, 2], ending at 2, then none.
  ASSERT_GE(progress.size(), 2u);
  for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
    ASSERT_TRUE(progress[i].has_value()) << i;
    EXPECT_GT(*progress[i], 1.0);
    EXPECT_LE(*progress[i], 2.0);
  }
  EXPECT_EQ(progress[progress.size() - 2], 2.0);
  EXPECT_FALSE(progress.back());
  EXPECT_TRUE(log.contains("Image uploaded in 0 s. Average speed: inf MB/s"));
  EXPECT_TRUE(log.contains("Uploaded file " + dir.path() + "/b/picture.korVane"));
  // The file is kept and listed by the printer.
  EXPECT_TRUE(link->fake->simulation().findFile("picture.korVane"));
}

// The progress and the end of the body count what reached the printer, not what the system of
// this machine took: a printer that reads slowly is still taking the body when it is all written.
TEST_F(Upload, TheBodyEndsWhenThePrinterHasTakenItsLastByte) {
  // An update file: the printer takes any content there.
  const QString path = dir.path() + "/k5-2.1.30.swu";
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray bytes(1 << 19, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) >> 3);
    file.write(bytes);
  }
  link->fake->http().faults.slowRead = true;  // about 200 kB/s
  std::optional<qint64> readAtTheEnd;
  QObject::connect(&state, &PrepareState::changed, &state, [&] {
    // 2 stands for the whole body sent, the printer's answer awaited.
    if (!readAtTheEnd && state.progress() && *state.progress() >= 2.0) {
      readAtTheEnd = link->fake->http().bodyBytesInProgress();
    }
  });
  auto model = link->model();
  const UploadOutcome outcome = upload(*model, path, "/update");
  EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
  ASSERT_TRUE(readAtTheEnd.has_value());
  // What the printer's own system may hold besides is small beside the body.
  EXPECT_GE(*readAtTheEnd, (1 << 19) * 3 / 4) << *readAtTheEnd;
}

// A printer that stops reading the body is told apart from one that never answers.
TEST_F(Upload, APrinterThatStopsTakingTheBodyIsNamedSo) {
  const QString path = dir.path() + "/k5-2.1.31.swu";
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4 << 20, 'b'));
  }
  link->fake->http().faults.stopReadingAfter = 64 * 1024;
  auto model = link->model(300ms);  // the stall limit, scaled down
  const UploadOutcome outcome = upload(*model, path, "/update");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "The printer stopped taking the file: nothing of it taken for 300 ms");
}

TEST_F(Upload, AnUploadedFileIsDownloadedWhereTheModelSays) {
  const QString path = makePrintFile(dir.path(), "wall art.korVane");
  auto model = link->model();
  ASSERT_TRUE(upload(*model, path).ok);
  ASSERT_TRUE(link->fake->simulation().findFile("wall art.korVane"));
  // The address the file list opens in the web browser, on the printer's own HTTP port.
  const QUrl url = model->printFileDownloadUrl(withoutLastExtension("wall art.korVane"), "wall art.korVane");
  EXPECT_EQ(url.port(), link->fake->httpPort());
  QNetworkReply* reply = link->env.network.get(QNetworkRequest(url));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, kWait));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
      << reply->errorString().toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(reply->readAll() == file.readAll());
  reply->deleteLater();
  EXPECT_EQ(link->fake->http().requests().back().target, "/download/wall%20art.korvane?id=wall%20art.korVane");
}

TEST_F(Upload, AnyTwoHundredIsASuccessAndEveryOtherStatusAFailure) {
  const QString path = makePrintFile(dir.path(), "status.korvane");
  auto model = link->model();
  for (const int status : {201, 204, 301, 404, 500}) {
    link->fake->http().faults.status = status;
    const UploadOutcome outcome = upload(*model, path);
    EXPECT_EQ(outcome.ok, status / 100 == 2) << status;
    EXPECT_EQ(outcome.status, status);
    EXPECT_FALSE(state.progress()) << status;
    if (status / 100 != 2) {
      EXPECT_TRUE(log.contains("Error uploading file, Status code: " + QString::number(status))) << status;
      EXPECT_FALSE(outcome.error.isEmpty());
    }
  }
}

TEST_F(Upload, FaultsOfTheLinkAndTheFileFailWithAMessage) {
  const QString path = makePrintFile(dir.path(), "faults.korvane", 300, 300);
  struct Case {
    const char* name;
    std::function<void(kvfake::FakePrinter&)> arrange;
    QString file;
  };
  const std::vector<Case> cases{
      {"close mid-body", [](auto& f) { f.http().faults.closeMidBody = true; }, path},
      {"unreadable file", [](auto&) {}, dir.path() + "/no such file.korvane"},
      {"a folder", [](auto&) {}, dir.path()},
  };
  for (const auto& c : cases) {
    link->fake->http().faults = {};
    c.arrange(*link->fake);
    auto model = link->model(300ms);  // the stall limit, scaled down
    log.clear();
    const UploadOutcome outcome = upload(*model, c.file);
    EXPECT_FALSE(outcome.ok) << c.name;
    EXPECT_FALSE(outcome.error.isEmpty()) << c.name;
    EXPECT_FALSE(state.progress()) << c.name;
    EXPECT_GE(log.count(""), 1) << c.name;
  }
}

// A named pipe given as the file fails at once with its reason, without waiting on the pipe (a
// watchdog ends such a wait, so the test fails instead of hanging).
TEST_F(Upload, ANamedPipeAsTheFileFailsAtOnce) {
  const QString pipe = dir.path() + "/pipe.korvane";
  ASSERT_TRUE(makeNamedPipe(pipe));
  const PipeWatchdog watchdog({pipe});
  auto model = link->model();
  QElapsedTimer timer;
  timer.start();
  const UploadOutcome outcome = upload(*model, pipe);
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_FALSE(watchdog.unblockedAReader());
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.error.contains("not a regular file (a named pipe)")) << outcome.error.toStdString();
  EXPECT_FALSE(state.progress());
}

// A printer that gives up in the middle of the body is sent the file once: its early answer is
// told with its status, and a dropped connection as a failure, never by sending it all again.
TEST_F(Upload, AnAnswerOrACloseBeforeTheEndOfTheBodyEndsTheUploadAtOnce) {
  QFile file(dir.path() + "/three megabytes.korvane");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(QByteArray(3 << 20, 'k')), 3 << 20);
  file.close();
  struct Case {
    const char* name;
    std::function<void(kvfake::FakeHttp::Faults&)> arrange;
    int status;
  };
  const std::vector<Case> cases{
      {"storage full after 1 MB",
       [](auto& f) {
         f.earlyStatus = 507;
         f.earlyAfter = 1 << 20;
       },
       507},
      {"dropped mid-body", [](auto& f) { f.closeMidBody = true; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link->fake->http().faults = {};
    c.arrange(link->fake->http().faults);
    link->fake->http().clearRequests();
    progress.clear();
    log.clear();
    auto model = link->model();
    const UploadOutcome outcome = upload(*model, file.fileName());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.status, c.status) << outcome.error.toStdString();
    if (c.status != 0) {
      EXPECT_EQ(outcome.error, "Status code: " + QString::number(c.status));
      EXPECT_TRUE(log.contains("Error uploading file, Status code: " + QString::number(c.status)));
    } else {
      EXPECT_FALSE(outcome.error.isEmpty());
    }
    EXPECT_FALSE(state.progress());
    // The progress never runs back to the start of a second sending.
    for (std::size_t i = 1; i < progress.size(); ++i) {
      if (progress[i] && progress[i - 1]) {
        EXPECT_GE(*progress[i], *progress[i - 1]) << i;
      }
    }
    // A second sending would have begun well within this time.
    EXPECT_FALSE(QTest::qWaitFor([&] { return link->fake->http().requests().size() > 1; }, 300));
    ASSERT_EQ(link->fake->http().requests().size(), 1);
    EXPECT_LT(link->fake->http().requests().front().bodyReceived, file.size());
  }
}

// The fake's faults strike where they say however the bytes arrive: a busy machine can hand it the
// whole body in one read, and a fault announced for the middle must still leave the rest unread.
TEST_F(Upload, TheFakesBodyFaultsStrikeWhereTheySayWhenTheWholeBodyArrivesAtOnce) {
  const qint64 length = 256 << 10;  // within what loopback holds unread
  struct Case {
    const char* name;
    std::function<void(kvfake::FakeHttp::Faults&)> arrange;
    qint64 read;
  };
  const std::vector<Case> cases{
      {"dropped mid-body", [](auto& f) { f.closeMidBody = true; }, length / 2},
      {"storage full after 16 KiB",
       [](auto& f) {
         f.earlyStatus = 507;
         f.earlyAfter = 16 << 10;
       },
       16 << 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link->fake->http().faults = {};
    c.arrange(link->fake->http().faults);
    link->fake->http().clearRequests();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(link->address), link->fake->http().port());
    ASSERT_TRUE(socket.waitForConnected(kWait));
    // Head and body in one write, then the whole body is in the fake's socket before it reads.
    socket.write("PUT /upload HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + QByteArray::number(length) +
                 "\r\n\r\n" + QByteArray(length, 'k'));
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWait)) {
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->fake->http().requests().isEmpty(); }, kWait));
    EXPECT_EQ(link->fake->http().requests().front().bodyReceived, c.read);
  }
}

TEST_F(Upload, APrinterThatStoresTheFileLongAfterTheLastByteSucceedsOnce) {
  // Scaled time: a stall limit of 300 ms stands for 60 s, an answer 450 ms after the last byte
  // for one 90 s after it.
  const QString path = makePrintFile(dir.path(), "slow answer.korvane", 300, 300);
  link->fake->http().faults.answerDelayMs = 450;
  auto model = link->model(300ms);
  int outcomes = 0;
  std::optional<UploadOutcome> outcome;
  UploadStores services;
  services.state = &state;
  services.printer = model.get();
  uploadFile(
      path,
      [&](const UploadOutcome& o) {
        ++outcomes;
        outcome = o;
      },
      "/upload", services);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.awaitingUploadAnswer(); }, kWait)) << "the body went out";
  EXPECT_FALSE(state.progress()) << "no progress while the answer is awaited";
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, kWait));
  EXPECT_TRUE(outcome->ok) << outcome->error.toStdString();
  EXPECT_EQ(outcome->status, 201);
  // Two thirds of the stall limit in which no second outcome may follow.
  QTest::qWait(200);
  EXPECT_EQ(outcomes, 1);
  EXPECT_FALSE(state.awaitingUploadAnswer());
  int puts = 0;
  for (const auto& r : link->fake->http().requests()) puts += r.method == "PUT" ? 1 : 0;
  EXPECT_EQ(puts, 1) << "the file reaches the printer once";
}

TEST_F(Upload, AnAwaitedAnswerCanBeCancelled) {
  const QString path = makePrintFile(dir.path(), "cancelled.korvane", 300, 300);
  link->fake->http().faults.answerDelayMs = 60000;
  auto model = link->model(300ms);
  std::optional<UploadOutcome> outcome;
  UploadStores services;
  services.state = &state;
  services.printer = model.get();
  uploadFile(
      path, [&](const UploadOutcome& o) { outcome = o; }, "/upload", services);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.awaitingUploadAnswer(); }, kWait));
  QTest::qWait(600);  // twice the stall limit, in which the awaited answer may not give up
  EXPECT_FALSE(outcome.has_value());
  state.cancelUpload();
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, kWait));
  EXPECT_FALSE(outcome->ok);
  EXPECT_EQ(outcome->error, "The upload was cancelled");
  EXPECT_FALSE(state.awaitingUploadAnswer());
}

TEST_F(Upload, AnUnreachablePrinterFails) {
  auto model = link->model();
  const QString path = makePrintFile(dir.path(), "away.korvane");
  link->fake.reset();  // nothing listens any more
  const UploadOutcome outcome = upload(*model, path);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(state.progress());
}

TEST_F(Upload, QuotesAndBackslashesAreEscapedAndControlCharactersRefusedBeforeConnecting) {
  const QString made = makePrintFile(dir.path(), "made.korvane");
  auto model = link->model();
  const QString quoted = dir.path() + "/say \"hi\" \\ there.korvane";
  ASSERT_TRUE(QFile::copy(made, quoted));
  const UploadOutcome ok = upload(*model, quoted);
  EXPECT_TRUE(ok.ok) << ok.error.toStdString();
  ASSERT_EQ(link->fake->http().requests().size(), 1);
  EXPECT_EQ(link->fake->http().requests().back().partFileName, "say \"hi\" \\ there.korvane");

  const QString broken = dir.path() + "/line\nbreak.korvane";
  ASSERT_TRUE(QFile::copy(made, broken));
  const UploadOutcome refused = upload(*model, broken);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.error.contains("control character"));
  EXPECT_EQ(link->fake->http().requests().size(), 1) << "nothing was sent";
}

TEST_F(Upload, UpdateFilesGoToTheUpdateEndpointWithTheSameProgress) {
  QFile update(dir.path() + "/k5-2.1.22.swu");
  ASSERT_TRUE(update.open(QIODevice::WriteOnly));
  update.write(QByteArray(200000, 'u'));
  update.close();
  auto model = link->model();
  const UploadOutcome outcome = upload(*model, update.fileName(), "/update");
  EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
  EXPECT_EQ(link->fake->http().requests().back().target, "/update");
  EXPECT_EQ(link->fake->http().updates().value("k5-2.1.22.swu"), 200000);
  EXPECT_EQ(progress[progress.size() - 2], 2.0);
  EXPECT_FALSE(progress.back());
}

}  // namespace
}  // namespace kv::test
