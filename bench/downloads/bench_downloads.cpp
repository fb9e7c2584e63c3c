// Downloads through the application's own code, offscreen: the firmware update dialog fetches a
// 300 MiB update file from the fake cloud (and uploads it to the fake printer), the logs page
// fetches a 300 MB log archive from the fake printer. The fakes run in a child process (this
// program with --serve), so that what they hold is not counted. Prints, per step, the growth of
// this process's peak resident memory over its resident memory before the step (the peak is
// reset before each step), and the sha256 of each file against the bytes the fakes sent.
//
//   bench_downloads [--update-mib N] [--logs-mb N]
#include "fake_cloud.h"
#include "fake_printer.h"

#include "foundation/folder_chooser.h"
#include "foundation/log_store.h"
#include "foundation/navigator.h"
#include "l10n/app_localizations_scope.h"
#include "settings/logs/log_page.h"
#include "settings/updates/printer_update_dialog.h"
#include "support/page_fixture.h"
#include "support/recording_printer_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Bytes that do not compress, the same for the same seed.
QByteArray noise(qint64 size, quint32 seed) {
  // Filled a 32-bit word at a time, with the last size % 4 bytes drawn singly: size 10 takes two
  // words, then bytes 8 and 9.
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(seed);
  generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
  for (qint64 i = size / 4 * 4; i < size; ++i) bytes[i] = char(generator.generate());
  return bytes;
}

QByteArray sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Read in pieces: the check must not take the memory it measures.
QByteArray fileSha256(const QString& path) {
  QFile file(path);
  // This text can never equal a hex digest, so a missing file, or the empty path main passes when
  // no archive was saved, ends up as DIFFERENT in the report.
  if (!file.open(QIODevice::ReadOnly)) return "(cannot read " + path.toUtf8() + ")";
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return hash.result().toHex();
}

// kB figures from /proc/self/status.
qint64 statusKb(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // A line such as "VmRSS:   51200 kB" loses its key, then its padding, and the first word left,
    // 51200, is the figure. The key has to include the colon, or the number would not parse. A key
    // that is not found gives -1.
    if (line.startsWith(key)) return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

// Resets the peak ("VmHWM") to the current resident size; false where the kernel does not allow it.
bool resetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The child process's side. It talks to the parent through stdout: first one line of six fields
// separated by spaces, then a line with size and sha256 for an upload to /update. Nothing else may
// be printed there, because the parent splits these lines by position; errors go to stderr.
int serve(qint64 updatePayload, qint64 logsBytes) {
  kvfake::FakeCloud cloud(QHostAddress(QStringLiteral("127.0.0.1")));
  QString error;
  if (!cloud.start(0, &error)) {
    std::fprintf(stderr, "fake cloud: %s\n", qPrintable(error));
    return 1;
  }
  kvfake::FakePrinter printer({QHostAddress(QStringLiteral("127.0.0.1")), 0, 0});
  if (!printer.start(&error)) {
    std::fprintf(stderr, "fake printer: %s\n", qPrintable(error));
    return 1;
  }
  const QByteArray update = kvfake::makeUpdateFile(QStringLiteral("2.1.20"), noise(updatePayload, 1));
  kvfake::CloudResponse answer;
  answer.chunkBytes = 1 << 20;  // as a network delivers it, not in one write
  const QUrl link = cloud.addDownload(QStringLiteral("update.kvupdate"), update, answer);
  // The four leading bytes are taken off the noise, so the body is exactly logsBytes long: 4 +
  // 299,999,996 for the default 300 MB.
  printer.http().logsBody = QByteArray("PK\x03\x04", 4) + noise(logsBytes - 4, 2);
  QTextStream out(stdout);
  // The sizes and hashes are those of the finished bodies, not of the noise inside them. Qt::endl
  // also flushes; without that the line could stay in the stream's buffer while the parent waits
  // for it.
  out << link.toString() << ' ' << printer.httpPort() << ' ' << update.size() << ' ' << sha256(update) << ' '
      << printer.http().logsBody.size() << ' ' << sha256(printer.http().logsBody) << Qt::endl;
  QObject::connect(&printer.http(), &kvfake::FakeHttp::requestFinished, &printer, [&printer, &out] {
    const auto& request = printer.http().requests().constLast();
    if (request.target == "/update") out << request.partBytes << ' ' << request.partSha256.toHex() << Qt::endl;
  });
  // Ends with the parent: its end closes our input.
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, qApp, [] {
    char c;
    // The parent writes nothing to this pipe, so it becomes readable when the other end is closed,
    // and the read then returns 0.
    if (std::fread(&c, 1, 1, stdin) != 1) qApp->quit();
  });
  return QCoreApplication::exec();
}

// Answers inside chooseFolder itself, so a click on the download button goes ahead without a
// folder dialog that nobody could answer here.
class ImmediateFolder : public kv::FolderChooser {
 public:
  explicit ImmediateFolder(QString folder) : folder_(std::move(folder)) {}
  void chooseFolder(QWidget*, Done done) override { done(folder_); }

 private:
  QString folder_;
};

// Memory figures are in kB as the kernel reports them, -1 where they could not be read. `ok` stays
// false when the step ran into the time limit.
struct Step {
  double seconds = 0;
  qint64 rssBeforeKb = 0, peakKb = 0, rssAfterKb = 0;
  bool ok = false;
};

// Runs `start`, then the event loop until `ended`, and measures it.
Step measure(const std::function<void()>& start, const std::function<bool()>& ended, bool peakReset) {
  Step step;
  // Work left over from the previous step is handled before the peak is reset and the base figure
  // read, so that it is not charged to this step.
  QApplication::processEvents();
  if (peakReset) resetPeak();
  step.rssBeforeKb = statusKb("VmRSS:");
  QElapsedTimer clock;
  clock.start();
  start();
  while (!ended() && clock.elapsed() < 600000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  step.seconds = double(clock.elapsed()) / 1000.0;
  // Asked again after the loop, because the loop also ends after ten minutes (600,000 ms) without
  // the condition being met.
  step.ok = ended();
  step.peakKb = statusKb("VmHWM:");
  step.rssAfterKb = statusKb("VmRSS:");
  return step;
}

void report(const char* name, const Step& step, qint64 bytes) {
  // Speed is in decimal megabytes, memory in binary ones: 314,572,800 bytes in 2 s print as 157
  // MB/s, a growth of 2048 kB as 2.0 MiB. The clock counts whole milliseconds, so the lower bound
  // of 1 ms keeps a very short step from dividing by zero.
  std::printf("%-22s %s in %.2f s (%.0f MB/s): peak RSS growth %.1f MiB (RSS %.1f MiB before, %.1f MiB after)\n", name,
              step.ok ? "done" : "NOT DONE", step.seconds, double(bytes) / 1e6 / std::max(step.seconds, 1e-3),
              double(step.peakKb - step.rssBeforeKb) / 1024.0, double(step.rssBeforeKb) / 1024.0,
              double(step.rssAfterKb) / 1024.0);
}

}  // namespace

// Parent and child share this entry point. The parent starts itself again with --serve, reads what
// the fakes offer, drives the dialog and the page by clicking their buttons, and compares hashes
// at the end. The exit code is 0 when the three steps ended in time and the three hashes match.
int main(int argc, char** argv) {
  qint64 updateMiB = 300, logsMB = 300;
  bool serving = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--serve") == 0) serving = true;
    // Text that is not a number reads as 0 and is raised to 1; an option without a value after it
    // leaves the default.
    if (i + 1 < argc && std::strcmp(argv[i], "--update-mib") == 0) updateMiB = std::max(1, std::atoi(argv[i + 1]));
    if (i + 1 < argc && std::strcmp(argv[i], "--logs-mb") == 0) logsMB = std::max(1, std::atoi(argv[i + 1]));
  }
  if (serving) {
    QCoreApplication app(argc, argv);
    // The units differ on purpose of the options' names: 300 MiB is 314,572,800 bytes, 300 MB is
    // 300,000,000.
    return serve(updateMiB << 20, logsMB * 1000 * 1000);
  }
  // Has to be set before QApplication is constructed, which picks the platform plugin then. A
  // value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  QProcess fakes;
  fakes.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  fakes.start(QCoreApplication::applicationFilePath(),
              {"--serve", "--update-mib", QString::number(updateMiB), "--logs-mb", QString::number(logsMB)});
  // The long wait covers generating and hashing both bodies, which the child does before it prints
  // its first line.
  if (!fakes.waitForReadyRead(120000)) {
    std::fprintf(stderr, "the fakes did not start\n");
    return 1;
  }
  const QList<QByteArray> served = fakes.readLine().trimmed().split(' ');
  if (served.size() != 6) {
    std::fprintf(stderr, "the fakes said nothing usable\n");
    return 1;
  }
  const QString link = QString::fromUtf8(served[0]);
  const int printerPort = served[1].toInt();
  const qint64 updateBytes = served[2].toLongLong(), logsBytes = served[4].toLongLong();
  const QByteArray updateSha = served[3], logsSha = served[5];
  kv::test::LoadedSettings loaded;
  kv::test::RecordingPrinterModel printer;
  printer.set(true, QStringLiteral("2.1.21"));
  printer.httpBase = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(printerPort));
  QWidget screen;
  new kv::AppLocalizationsScope(QStringLiteral("en"), &screen);
  screen.resize(900, 700);
  screen.show();
  kv::RootNavigator navigator;
  navigator.setContext(&screen);
  QNetworkAccessManager network;
  QTemporaryDir cache, logsFolder;
  // Tried once here to learn whether resetting works; measure repeats it before a step only if it
  // did.
  const bool peakReset = resetPeak();
  if (!peakReset) std::printf("(the peak cannot be reset here: each figure includes what came before)\n");

  // A small fetch first, so that the network's own start-up is not counted.
  kv::LogStore log([] { return QString(); }, [](const QString&) {}, [](const QString&) {});
  ImmediateFolder folder(logsFolder.path());
  kv::LogPageStores stores;
  stores.log = &log;
  stores.settings = loaded.settings.get();
  stores.printer = &printer;
  stores.folders = &folder;
  stores.network = &network;
  auto* page = new kv::LogPage(stores, &screen);
  page->resize(900, 700);
  page->show();

  kv::PrinterUpdateDialogStores services{.printer = &printer,
                                         .settings = loaded.settings.get(),
                                         .network = &network,
                                         .navigator = &navigator,
                                         .cacheFolder = cache.path(),
                                         .console = [](const QString&) {},
                                         .nowMs = {}};
  kv::PrinterUpdateDialog* dialog =
      kv::PrinterUpdateDialog::open({QString(), QStringLiteral("2.1.20"), link}, false, services);
  if (dialog == nullptr) {
    std::fprintf(stderr, "no update dialog\n");
    return 1;
  }
  auto state = [&] { return dialog->state().state(); };
  // The same button starts the download and, once that is complete, the upload. Only success ends
  // the wait, so a failed transfer shows up as NOT DONE after the time limit.
  const Step download = measure([&] { dialog->actionButton()->click(); },
                                [&] { return state() == kv::UpdateState::downloadComplete; }, peakReset);
  report("firmware download", download, updateBytes);
  const QString updatePath = cache.filePath(QStringLiteral("update.kvupdate"));

  const Step upload = measure([&] { dialog->actionButton()->click(); },
                              [&] { return state() == kv::UpdateState::uploadComplete; }, peakReset);
  report("firmware upload", upload, updateBytes);
  fakes.waitForReadyRead(60000);
  // Without an upload line this list has no second entry; value(1) is then empty, matches no hash,
  // and the run counts as failed.
  const QList<QByteArray> received = fakes.readLine().trimmed().split(' ');

  // The condition is first tested right after the click, so the page must already be busy when
  // click() returns. A failed fetch also ends the busy state; the hash comparison below tells the
  // two apart.
  const Step logs = measure([&] { page->downloadButton()->click(); }, [&] { return !page->busy(); }, peakReset);
  report("log archive download", logs, logsBytes);
  // The folder is a fresh temporary one, so the first file in it is the archive the page saved.
  const QStringList logFiles = QDir(logsFolder.path()).entryList(QDir::Files);
  const QString logsPath = logFiles.isEmpty() ? QString() : logsFolder.filePath(logFiles.first());

  // Hashed after the last measurement, so that reading the files back does not enter the memory
  // figures.
  const QByteArray updateGot = fileSha256(updatePath), logsGot = fileSha256(logsPath);
  std::printf("update file  %lld bytes sent, sha256 sent %s, file %s: %s\n", static_cast<long long>(updateBytes),
              updateSha.constData(), updateGot.constData(), updateGot == updateSha ? "equal" : "DIFFERENT");
  std::printf("upload       %s bytes received by the printer, sha256 %s: %s\n", received.value(0).constData(),
              received.value(1).constData(), received.value(1) == updateSha ? "equal" : "DIFFERENT");
  std::printf("log archive  %lld bytes sent, sha256 sent %s, file %s: %s\n", static_cast<long long>(logsBytes),
              logsSha.constData(), logsGot.constData(), logsGot == logsSha ? "equal" : "DIFFERENT");
  // The page is a child of `screen`, which outlives the log store, folder chooser and network
  // manager the page points to. Deleting it here ends it while they still exist.
  delete page;
  dialog->close();
  // Closing the child's input is its signal to quit; it is killed if it has not ended within 10 s.
  fakes.closeWriteChannel();
  if (!fakes.waitForFinished(10000)) fakes.kill();
  const bool ok = download.ok && upload.ok && logs.ok && updateGot == updateSha && logsGot == logsSha &&
                  received.value(1) == updateSha;
  return ok ? 0 : 1;
}
