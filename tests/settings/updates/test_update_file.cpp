// Update files from the user: the version from the tar stream's metadata entry, the cases that open
// no dialog, and the upload dialog's gate.
#include "fake_cloud.h"
#include "support/fakes.h"
#include "support/printer_test_support.h"
#include "support/recording_printer_model.h"
#include "support/widget_test_support.h"

#include "foundation/navigator.h"
#include "l10n/app_localizations_scope.h"
#include "prepare/store/prepare_state.h"
#include "settings/updates/printer_update_dialog.h"
#include "settings/updates/update_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// One ustar entry: header, content, padding.
QByteArray entry(const QByteArray& name, const QByteArray& content) {
  // Exactly one 512-byte tar block, filled with NUL, so a field that is not written below stays
  // empty and text shorter than its field ends in NUL.
  QByteArray header(512, '\0');
  // The name field has 100 bytes; copying at most 99 keeps its closing NUL. A longer name is cut
  // without notice.
  std::memcpy(header.data(), name.constData(), std::min<size_t>(name.size(), 99));
  // Numbers in a tar header are octal text. This writes width - 1 digits padded with zeros and
  // leaves the last byte as the NUL of the fill: size 3000 at width 12 becomes 00000005670.
  auto octal = [&header](int offset, int width, qint64 value) {
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    std::memcpy(header.data() + offset, digits.constData(), width - 1);
  };
  // Mode, owner, group, size and modification time, at the offsets ustar gives them. The size
  // counts the content without its padding, and a reader finds the next header from it.
  octal(100, 8, 0644);
  octal(108, 8, 0);
  octal(116, 8, 0);
  octal(124, 12, content.size());
  octal(136, 12, 0);
  // Type flag '0' marks a regular file.
  header[156] = '0';
  // The literal is split because "\000" would be read as a single octal escape. In two parts it
  // gives the eight bytes wanted: ustar, a NUL, and the version 00.
  std::memcpy(header.data() + 257,
              "ustar\0"
              "00",
              8);
  // The checksum is the sum of the header's bytes with its own field counted as eight spaces. So
  // the spaces go in first, and every other field must already hold its final value.
  std::memset(header.data() + 148, ' ', 8);
  qint64 sum = 0;
  // Bytes are summed unsigned; with a signed char, a name byte above 127 would lower the sum.
  for (char c : header) sum += static_cast<unsigned char>(c);
  // The field's layout is six octal digits, a NUL, then a space, which replaces the eight spaces
  // used for the sum.
  const QByteArray checksum = QByteArray::number(sum, 8).rightJustified(6, '0');
  std::memcpy(header.data() + 148, checksum.constData(), 6);
  header[154] = '\0';
  header[155] = ' ';
  QByteArray out = header + content;
  // Content is padded to a whole block: 3000 bytes leave 440 in the last block, so 72 are added.
  // The outer modulo makes it 0 for empty content or an exact multiple of 512.
  out.append(QByteArray((512 - content.size() % 512) % 512, '\0'));
  return out;
}

// Joins the entries in the order given, which matters where two have the same file name, and
// closes with the two zero blocks that end a tar archive.
QByteArray archive(const QList<QPair<QByteArray, QByteArray>>& entries) {
  QByteArray out;
  for (const auto& [name, content] : entries) out += entry(name, content);
  return out + QByteArray(1024, '\0');
}

// Holds a screen for the dialogs, a printer whose connection and version a test can change, and
// the captured console and log lines. Tests write a file into dir, pass it to readUpdate with
// services(), then look for the resulting dialog among the screen's children.
class UpdateFiles : public ::testing::Test {
 protected:
  // The English texts and the navigator's context are in place before a dialog can open. The
  // printer starts connected with 2.1.12, the lowest version these tests expect the upload button
  // to accept.
  UpdateFiles() {
    screen.resize(800, 600);
    new AppLocalizationsScope(QStringLiteral("en"), &screen);
    navigator.setContext(&screen);
    screen.show();
    printer.set(true, QString("2.1.12"));
  }
  ~UpdateFiles() override {
    // Members are destroyed in reverse order, so the printer, navigator and console go before the
    // screen that owns the dialogs. Deleting the dialogs here keeps them from outliving what they
    // were given.
    for (QDialog* d : screen.findChildren<QDialog*>()) delete d;
  }
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.path() + "/" + name;
    writeFile(path, bytes);
    return path;
  }
  // The result points into the fixture and its console callback captures this, so it must not be
  // used after the test. The state field is not set here; a test that needs it sets it on its own
  // copy.
  UpdateFileStores services() {
    UpdateFileStores s;
    s.printer = &printer;
    s.navigator = &navigator;
    s.console = [this](const QString& line) { console << line; };
    return s;
  }
  // Returns the first visible upload dialog, or null. The visibility check matters because a
  // closed dialog can remain a child of the screen until its deletion is processed.
  FirmwareUploadDialog* shownDialog() const {
    for (auto* d : screen.findChildren<FirmwareUploadDialog*>()) {
      if (d->isVisible()) return d;
    }
    return nullptr;
  }

  QTemporaryDir dir;
  QWidget screen;
  RootNavigator navigator;
  RecordingPrinterModel printer;
  QStringList console;
  LogCapture log;
};

// The 3000-byte image comes first, so the reader has to skip content and padding to reach the
// metadata. The later metadata.json in another folder must not replace 2.1.30 with 9.9.9.
TEST_F(UpdateFiles, TheVersionComesFromTheFirstMetadataEntry) {
  const QString path = write("a.kvupdate", archive({{"update/rootfs.img", QByteArray(3000, 'r')},
                                                    {"update/metadata.json", R"({"version":"2.1.30"})"},
                                                    {"other/metadata.json", R"({"version":"9.9.9"})"}}));
  EXPECT_EQ(readUpdateVersion(path), "2.1.30");
  readUpdate(path, services());
  EXPECT_EQ(console, QStringList{R"({"version":"2.1.30"})"}) << "the metadata goes to the console";
  FirmwareUploadDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Update to version 2.1.30");
  EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "Update to version 2.1.30");
  EXPECT_EQ(dialog->findChild<QLabel*>("content")->text(), "Version: 2.1.30");
  // The version comes out of a file, so it is shown as plain text and markup in it would not be
  // interpreted.
  EXPECT_EQ(dialog->findChild<QLabel*>("content")->textFormat(), Qt::PlainText);
  EXPECT_EQ(dialog->uploadButton()->text(), "UPLOAD");
  EXPECT_EQ(kv::updateFileVersion(path), "2.1.30") << "the network update reads the same way";
}

// The error dialog's text; the dialog is closed.
QString takeErrorDialog(QWidget& screen) {
  // Stays empty when no error dialog is visible, so a caller that compares it with a message also
  // checks that a dialog was there. More than one visible error dialog fails the expectation in
  // the loop.
  QString text;
  for (QDialog* d : screen.findChildren<QDialog*>()) {
    if (!d->isVisible() || d->objectName() != "prepareErrorDialog") continue;
    EXPECT_TRUE(text.isEmpty()) << "one error dialog";
    EXPECT_EQ(d->findChild<QLabel*>("title")->text(), "Error reading update file");
    text = d->findChild<QLabel*>("content")->text();
    // Deleted at once and not through the event loop, so the next case cannot find it again. The
    // loop runs over a list findChildren has already built, which the deletion does not change.
    delete d;
  }
  return text;
}

TEST_F(UpdateFiles, UnreadableFilesShowTheirErrorAndOpenNoUploadDialog) {
  // A null error leaves the wording open: the case then checks just that one message was logged
  // and that the dialog shows the same text.
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* error;
  };
  const std::vector<Case> cases{
      {"not a tar", QByteArray(2048, 'x'), nullptr},
      {"empty", QByteArray(), "the file is empty, not an update archive"},
      {"no entry", archive({{"update/rootfs.img", "r"}}), "no metadata.json entry"},
      {"bad json", archive({{"metadata.json", "{version: 1"}}), nullptr},
      {"not an object", archive({{"metadata.json", "[1]"}}), "metadata.json is not a JSON object"},
      {"numeric version", archive({{"metadata.json", R"({"version":2.1})"}}), "metadata.json names no version"},
      {"no version", archive({{"metadata.json", R"({"name":"x"})"}}), "metadata.json names no version"},
      {"not utf-8", archive({{"metadata.json", "{\"version\":\"\xff\xfe\"}"}}), "metadata.json is not UTF-8"},
      {"oversized", archive({{"metadata.json", QByteArray(kMaxUpdateMetadataBytes + 1, ' ')}}),
       "metadata.json is too large"},
  };
  // Reads the captured records anew at every call, and keeps the severe ones from the readUpdate
  // logger so that other log output does not disturb the count.
  const auto severeLines = [this] {
    QStringList severe;
    for (const auto& r : log.records) {
      if (r.loggerName == "readUpdate" && r.level == LogLevel::SEVERE) severe << r.message;
    }
    return severe;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the clear, lines of the previous case would count towards the single severe line
    // expected below.
    log.clear();
    const QString path = write(QString("bad-") + c.name + ".kvupdate", c.bytes);
    // The same file goes through both ways in: readUpdateVersion throws to its caller, while
    // readUpdate turns the failure into one log line and one dialog. The log must hold a single
    // severe line after both calls.
    EXPECT_THROW(readUpdateVersion(path), std::runtime_error);
    readUpdate(path, services());
    EXPECT_EQ(shownDialog(), nullptr);
    const QStringList severe = severeLines();
    ASSERT_EQ(severe.size(), 1);
    if (c.error) {
      EXPECT_EQ(severe[0], c.error);
    }
    EXPECT_EQ(takeErrorDialog(screen), severe[0]) << "the user reads what went wrong";
  }
  log.clear();
  // This path was never written, so opening it fails. The start of the message is left open and
  // just the system's own text at its end is compared.
  readUpdate(dir.path() + "/missing.kvupdate", services());
  EXPECT_EQ(shownDialog(), nullptr);
  ASSERT_EQ(severeLines().size(), 1);
  EXPECT_TRUE(severeLines()[0].endsWith("No such file or directory")) << severeLines()[0].toStdString();
  EXPECT_EQ(takeErrorDialog(screen), severeLines()[0]);
}

// A named pipe or a folder named as an update file is refused at once, never waited on.
TEST_F(UpdateFiles, APipeOrAFolderIsRefusedAsNotARegularFile) {
  const QString pipe = dir.path() + "/pipe.kvupdate";
  // Opening a named pipe for reading normally blocks until a writer appears, so the reader has to
  // find out what kind of file it is without waiting.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString folder = dir.path() + "/folder.kvupdate";
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const auto& [path, kind] : {std::pair{pipe, "a named pipe"}, std::pair{folder, "a folder"}}) {
    SCOPED_TRACE(kind);
    // Should the reader block on the pipe after all, a writer that comes and goes ends the wait.
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool unblocked = false;
    // The path is copied into the closure by name because a structured binding cannot be captured
    // like an ordinary variable before C++20.
    std::thread writer([&, path = path] {
      std::unique_lock lock(mutex);
      // The predicate is checked before waiting, so a done set before this thread gets here is not
      // missed. Every three seconds without it counts as a blocked reader and leads to another
      // attempt to release it.
      while (!answered.wait_for(lock, std::chrono::seconds(3), [&] { return done; })) {
        unblocked = true;
        // With O_NONBLOCK, opening a pipe that has no reader fails at once and does not hang this
        // thread. A folder cannot be opened for writing, so there the descriptor is negative as
        // well.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    });
    log.clear();
    QString error;
    try {
      // If nothing is thrown, error stays empty and the comparison with the full message below
      // fails.
      readUpdateMetadata(path);
    } catch (const std::runtime_error& e) {
      error = QString::fromUtf8(e.what());
    }
    readUpdate(path, services());
    {
      // Set under the mutex the writer waits with, then notified, so the writer ends without
      // sitting out its three seconds. The join comes before unblocked is read, which makes that
      // read free of a race.
      std::lock_guard lock(mutex);
      done = true;
    }
    answered.notify_all();
    writer.join();
    EXPECT_FALSE(unblocked) << "the reader waited on the pipe";
    EXPECT_EQ(error, path + ": not a regular file (" + kind + ")");
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(takeErrorDialog(screen), error);
  }
}

TEST_F(UpdateFiles, UploadNeedsFirmware2_1_12AndFollowsThePrinter) {
  const QString path = write("b.kvupdate", kvfake::makeUpdateFile("2.1.40"));
  // One step below the required version: the dialog still opens, with its button disabled. The
  // later changes reach the dialog while it is open, and both the version and the connection have
  // to fit.
  printer.set(true, QString("2.1.11"));
  readUpdate(path, services());
  FirmwareUploadDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->uploadButton()->isEnabled());
  printer.set(true, QString("2.1.12"));
  EXPECT_TRUE(dialog->uploadButton()->isEnabled());
  printer.set(false, QString("2.1.12"));
  EXPECT_FALSE(dialog->uploadButton()->isEnabled()) << "disconnected";
  QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog->isVisible()) << "a disabled button does nothing";
}

// The dialog's one button uploads: the focus opens off it, so that Enter or Space alone uploads
// nothing.
TEST_F(UpdateFiles, EnterOrSpaceAtOpenUploadsNothing) {
  // The loader ignores its completion callback, so it delivers nothing to the state while the keys
  // are tried.
  PrepareState state{[](QObject*, Native::Done<RwLockVintrel>) {}};
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    UpdateFileStores stores = services();
    stores.state = &state;
    readUpdate(write("d.kvupdate", kvfake::makeUpdateFile("2.1.42")), stores);
    // A QPointer turns null when the dialog is deleted, so the check after flushDeletes can tell a
    // closed and deleted dialog from an open one.
    QPointer<FirmwareUploadDialog> dialog = shownDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    ASSERT_TRUE(dialog->uploadButton()->isEnabled());
    // Focus can arrive after the window becomes active, so it is waited for separately. It must
    // rest on the dialog itself: a focused button would be pressed by Space.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog.data(); }, 30000));
    // Return and Enter in a QDialog press its default button wherever the focus is, so moving the
    // focus away would not be enough by itself.
    EXPECT_FALSE(dialog->uploadButton()->isDefault());
    QTest::keyClick(dialog, key);
    flushDeletes();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->textResult().isEmpty());
    // Removes the dialog before the next key opens its own, and before the local state it was
    // given goes out of scope.
    delete dialog.data();
  }
}

TEST_F(UpdateFiles, APressOutsideClosesTheDialog) {
  readUpdate(write("c.kvupdate", kvfake::makeUpdateFile("2.1.41")), services());
  QPointer<FirmwareUploadDialog> dialog = shownDialog();
  ASSERT_TRUE(dialog);
  // The point lies in the top left corner of the 800 by 600 screen, away from the dialog.
  QTest::mouseClick(&screen, Qt::LeftButton, {}, QPoint(5, 5));
  flushDeletes();
  // Closing may hide the dialog or delete it as well; either counts as closed.
  EXPECT_TRUE(!dialog || !dialog->isVisible());
}

}  // namespace
}  // namespace kv::test
