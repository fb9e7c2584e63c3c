/*
 * Exercises the host's main window, app delegate and JSON preference store in process, then runs
 * the built host executable as a child process. The window tests build a MainWindow, call
 * awakeFromNib() and inspect the result, while two tables feed plain rectangles to the static
 * geometry functions, so those need no particular screen. The store tests write a file, construct
 * a store on that path and compare both the store's answers and the bytes left on disk. The
 * process tests judge the executable by its exit status and its output streams.
 */
#include "app_delegate.h"
#include "main_window.h"
#include "plugins.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

#include <unistd.h>

namespace kv::test {
namespace {

using kv::host::MainWindow;

// Starts from the inherited environment so the child keeps what it needs to run, then replaces the
// entries that decide where it reads and writes. XDG_DATA_HOME must be replaced as well as HOME,
// since a plugin test in this process sets it with qputenv and a child would inherit that value.
QProcessEnvironment hostEnvironment(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", home);
  env.insert("XDG_DATA_HOME", home + "/.local/share");
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  env.insert("XDG_DOCUMENTS_DIR", home + "/Documents");
  return env;
}

TEST(MainWindow, KeepsItsInitialFrameWhenTheViewIsInstalled) {
  MainWindow window([](kv::host::ViewController* controller) {
    // A view that would like to be much larger than the window.
    controller->setMinimumSize(200, 200);
    controller->resize(3000, 2000);
  });
  window.awakeFromNib();
  const QRect available = window.screen()->availableGeometry();
  // The expected frame comes from fitFrame itself, so the check holds on whatever screen the
  // platform offers. The containment check after it does not depend on that function being right.
  EXPECT_EQ(window.geometry(),
            MainWindow::fitFrame(MainWindow::kInitialFrame, available, MainWindow::kAssumedDecoration));
  EXPECT_TRUE(available.contains(window.geometry())) << "the window fits the screen";
  EXPECT_EQ(window.centralWidget(), window.viewController());
}

TEST(MainWindow, TheFirstFrameFitsTheScreensAvailableArea) {
  const QRect initial = MainWindow::kInitialFrame;
  struct Case {
    const char* name;
    QRect available;
    QMargins decoration;
    QRect expected;
  };
  // In the low area case the rows run from 32 up to 800. The title bar of 24 puts the window's top
  // at 32 + 24 = 56, and 768 - 24 - 1 leaves a height of 743; the left edge stays at 80 because
  // the width already fits. On the second screen, 80 lies left of the area, so the window moves to
  // 1920.
  const Case cases[] = {
      {"a large screen keeps the frame", {0, 0, 2560, 1440}, {}, initial},
      {"1280 x 800: as high as the screen", {0, 0, 1280, 800}, {}, {0, 0, 1280, 800}},
      {"1280 x 800 with a title bar of 30", {0, 0, 1280, 800}, {0, 30, 0, 0}, {0, 30, 1280, 770}},
      {"a panel above the area", {0, 32, 1920, 1048}, {}, {80, 60, 1280, 832}},
      {"a panel above a low area", {0, 32, 1920, 768}, {1, 24, 1, 1}, {80, 56, 1280, 743}},
      {"a second screen to the right", {1920, 0, 1366, 768}, {}, {1920, 0, 1280, 768}},
      {"an 800 x 600 screen", {0, 0, 800, 600}, {}, {0, 0, 800, 600}},
      {"no screen", QRect(), {}, initial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect fitted = MainWindow::fitFrame(initial, c.available, c.decoration);
    EXPECT_EQ(fitted, c.expected);
    // QRect() is not valid and contains nothing, so the "no screen" case can only be checked
    // against its expected frame.
    if (c.available.isValid()) {
      EXPECT_TRUE(c.available.contains(fitted.marginsAdded(c.decoration)));
    }
  }
}

// Before a window manager frames the window, its title bar is counted all the same: the window
// with a title bar lies on the screen from the start.
TEST(MainWindow, CountsATitleBarBeforeItIsFramed) {
  MainWindow window({});
  window.awakeFromNib();
  const QRect available = window.screen()->availableGeometry();
  // geometry() leaves out the frame, so the assumed margins are added by hand to get the area the
  // framed window would take.
  const QRect framed = window.geometry().marginsAdded(MainWindow::kAssumedDecoration);
  EXPECT_TRUE(available.contains(framed))
      << "top " << framed.top() << ", bottom " << framed.bottom() << " of " << available.bottom();
}

// The frame as the window manager reports it, once known, decides the fit: on a 640 x 900 screen
// whose manager put the frame where the window was asked to be, the title bar pushed the window
// down by its height, and the window moves up into the screen.
TEST(MainWindow, TheReportedFrameDecidesTheFit) {
  const QRect available(0, 0, 640, 900);
  struct Case {
    const char* name;
    QRect geometry;
    QRect frame;
  };
  const Case cases[] = {
      {"a title bar of 22 above a window pushed down", {0, 82, 640, 832}, {0, 60, 640, 854}},
      {"a frame with borders", {4, 90, 632, 832}, {0, 60, 640, 866}},
      {"no frame reported yet", {0, 60, 640, 832}, {0, 60, 640, 832}},
  };
  // First case: the margins are 82 - 60 = 22 at the top and 0 elsewhere. The frame's lower edge is
  // at 60 + 854 = 914, which is 14 past the screen's 900, so the window has to move up by at least
  // 14. In the second case the margins are 4, 30, 4 and 4, and the overshoot is 26.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QMargins decoration = MainWindow::decorationOf(c.geometry, c.frame);
    const QRect fitted = MainWindow::fitFrame(c.geometry, available, decoration);
    EXPECT_TRUE(available.contains(fitted.marginsAdded(decoration)))
        << "bottom " << fitted.marginsAdded(decoration).bottom();
  }
  EXPECT_EQ(MainWindow::decorationOf({0, 82, 640, 832}, {0, 60, 640, 854}), QMargins(0, 22, 0, 0));
  // A frame equal to the geometry means no frame has been reported, not a frame of zero width, so
  // the assumed decoration is returned.
  EXPECT_EQ(MainWindow::decorationOf({0, 60, 640, 832}, {0, 60, 640, 832}), MainWindow::kAssumedDecoration);
}

TEST(MainWindow, OpensInsideTheScreenOnceShown) {
  MainWindow window({});
  window.awakeFromNib();
  window.show();
  // frameGeometry() describes the shown window, so the test waits for exposure before reading it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()))
      << "frame " << window.frameGeometry().width() << " x " << window.frameGeometry().height();
}

TEST(MainWindow, RegistersThePlatformPluginsInOrder) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  MainWindow window(
      [&window](kv::host::ViewController* controller) { kv::host::registerGeneratedPlugins(controller, &window); });
  window.awakeFromNib();
  const QStringList order = window.viewController()->registry()->registrationOrder();
  QStringList expected;
  for (const char* name : kv::host::kPluginOrder) expected << QString::fromLatin1(name);
  EXPECT_EQ(order, expected);
  // The expected list is built from kPluginOrder, so it would shrink along with it. The fixed
  // count catches a plugin dropped from both.
  EXPECT_EQ(order.size(), 8);
  auto* registry = window.viewController()->registry();
  EXPECT_NE(registry->get<kv::platform::DeviceInfo>(), nullptr);
  EXPECT_NE(registry->get<kv::platform::WindowManager>(), nullptr);
  EXPECT_EQ(registry->get<kv::platform::EngineContext>()->view(), window.viewController());
}

TEST(MainWindow, PreventedCloseAsksTheHandlerInstead) {
  MainWindow window({});
  window.awakeFromNib();
  window.show();
  int asked = 0;
  window.setPreventClose(true);
  window.setCloseRequestHandler([&asked] { ++asked; });
  // close() returns false when the window refuses to close; the handler runs once in its place.
  // Prevention has to be lifted before the second close() can succeed.
  EXPECT_FALSE(window.close());
  EXPECT_EQ(asked, 1);
  window.setPreventClose(false);
  EXPECT_TRUE(window.close());
}

TEST(AppDelegate, PrintsTheBridgeValueAndQuits) {
  kv::host::AppDelegate delegate;
  std::ostringstream out;
  EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed(out));
  EXPECT_EQ(out.str(), "dummy_value=" + std::to_string(kv::host::AppDelegate::bridgeExportsValue()) + "\n");
}

TEST(JsonPreferenceStore, KeepsEachValuesTypeAcrossInstances) {
  QTemporaryDir dir;
  // The prefs folder does not exist yet, so flush() succeeds only if the store creates it.
  const QString path = dir.filePath("prefs/preferences.json");
  {
    kv::host::JsonPreferenceStore store(path);
    store.setValue("flag", true);
    store.setValue("count", 42);
    // This is 2^53 + 1, the first whole number a double cannot hold. Stored as a plain JSON number
    // and read back through a double, it would return as 9007199254740992.
    store.setValue("big", QVariant(qint64(9007199254740993LL)));
    store.setValue("ratio", 0.1);
    store.setValue("name", QStringLiteral("wall"));
    store.setValue("list", QStringList{"a", "b"});
    store.setValue("gone", 1);
    store.remove("gone");
    ASSERT_TRUE(store.flush());
  }
  // The first store's scope has ended, so these values can come only from the file.
  kv::host::JsonPreferenceStore store(path);
  EXPECT_EQ(store.value("flag")->typeId(), QMetaType::Bool);
  EXPECT_EQ(store.value("count")->typeId(), QMetaType::Int);
  EXPECT_EQ(store.value("count")->toInt(), 42);
  EXPECT_EQ(store.value("big")->toLongLong(), 9007199254740993LL);
  EXPECT_EQ(store.value("ratio")->toDouble(), 0.1);
  EXPECT_EQ(store.value("name")->toString(), "wall");
  EXPECT_EQ(store.value("list")->toStringList(), (QStringList{"a", "b"}));
  EXPECT_FALSE(store.value("gone").has_value());
}

// Returns an empty array both for an empty file and for one that cannot be opened.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper, not the
// calling test. The bytes are flushed when f is destroyed on return.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QStringList keptFiles(const QTemporaryDir& dir) {
  return QDir(dir.path()).entryList({"preferences.json.unreadable-*"}, QDir::Files, QDir::Name);
}

TEST(JsonPreferenceStore, AnUnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
  const QByteArray cutOff = R"({"unit": {"t": "int", "v": "1"}, "printerUrl": {"t": "str)";
  // "[1, 2]" is valid JSON but not an object, so it counts as unreadable too. The last case passes
  // its length because its first byte is zero and would otherwise end the string at once. In
  // cutOff the "unit" entry is complete, yet it is not salvaged: keys() must be empty.
  const QByteArray cases[] = {cutOff, "{not json", "[1, 2]", QByteArray("\x00\xff\xfe", 3)};
  for (const QByteArray& bytes : cases) {
    SCOPED_TRACE(bytes.toStdString());
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    writeAll(path, bytes);
    kv::host::JsonPreferenceStore store(path);
    EXPECT_TRUE(store.keys().isEmpty());
    ASSERT_TRUE(store.unreadable().has_value());
    const QStringList kept = keptFiles(dir);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(store.unreadable()->path, path);
    EXPECT_EQ(store.unreadable()->keptPath, dir.filePath(kept.first()));
    EXPECT_FALSE(store.unreadable()->reason.isEmpty());
    EXPECT_EQ(readAll(dir.filePath(kept.first())), bytes);
    // New settings go to a new file; the kept one stays as it was.
    store.setValue("unit", 2);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readAll(dir.filePath(kept.first())), bytes);
    // A fresh store on the same path shows that the flushed file is readable and that the earlier
    // damage is not reported again.
    kv::host::JsonPreferenceStore again(path);
    EXPECT_FALSE(again.unreadable().has_value());
    EXPECT_EQ(again.value("unit")->toInt(), 2);
  }
}

TEST(JsonPreferenceStore, AKeptFileIsNeverReplaced) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  // Two damaged files within the same second: the second gets a name of its own.
  writeAll(path, "{first");
  kv::host::JsonPreferenceStore first(path);
  // The first store has moved its file away, so this creates a new one at the same path.
  writeAll(path, "{second");
  kv::host::JsonPreferenceStore second(path);
  QStringList contents;
  for (const QString& name : keptFiles(dir)) contents << QString::fromUtf8(readAll(dir.filePath(name)));
  // Sorted by content, so the test does not depend on how the kept names order the two files.
  contents.sort();
  EXPECT_EQ(contents, (QStringList{"{first", "{second"}));
}

TEST(JsonPreferenceStore, AFileThatCannotBeMovedIsLeftAndNotOverwritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  QTemporaryDir dir;
  const QString folder = dir.filePath("prefs");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + "/preferences.json";
  writeAll(path, "{cut");
  // Without write permission on the folder, nothing in it can be renamed or created, while the
  // file itself can still be opened and read.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  {
    kv::host::JsonPreferenceStore store(path);
    ASSERT_TRUE(store.unreadable().has_value());
    // A keptPath equal to path tells the caller that the damaged file is still in its original
    // place. The store then refuses to flush, since writing would destroy the only copy.
    EXPECT_EQ(store.unreadable()->keptPath, path);
    store.setValue("unit", 2);
    EXPECT_FALSE(store.flush());
  }
  // Write permission comes back only after the store is gone, so its destruction also happens
  // under the restriction. QTemporaryDir needs the permission to delete the contents.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(readAll(path), "{cut");
}

TEST(HostProcess, ClosingTheWindowPrintsOneDummyLineAndExitsZero) {
  QTemporaryDir home;
  QProcess process;
  QProcessEnvironment env = hostEnvironment(home.path());
  env.insert("KORVANE_CLOSE_AFTER_MS", "500");
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(KV_HOST_EXE), {});
  // Also false when the process could not be started, so a wrong executable path stops the test
  // here.
  ASSERT_TRUE(process.waitForFinished(60000)) << process.readAllStandardError().toStdString();
  const QString out = QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  // Besides the one line, standard output carries the engine log's records.
  const QRegularExpression record("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z ");
  QStringList dummy;
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith("dummy_value=")) {
      dummy << line;
    } else {
      EXPECT_TRUE(record.match(line).hasMatch()) << line.toStdString();
    }
  }
  // Must be fatal, because first() on an empty list is not allowed.
  ASSERT_EQ(dummy.size(), 1) << out.toStdString();
  EXPECT_TRUE(QRegularExpression("^dummy_value=-?[0-9]+$").match(dummy.first()).hasMatch()) << out.toStdString();
}

TEST(HostProcess, AMissingApplicationLibraryEndsWithAMessage) {
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath("bin"));
  ASSERT_TRUE(QDir(root.path()).mkpath("lib/korVane"));
  const QString exe = root.filePath("bin/korVane");
  ASSERT_TRUE(QFile::copy(QStringLiteral(KV_HOST_EXE), exe));
  // The native library is put in place so that the application library is the one the host fails
  // to load.
  ASSERT_TRUE(QFile::copy(QStringLiteral(KV_NATIVE_LIB), root.filePath("lib/korVane/libnative.so")));
  QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);

  QProcess process;
  process.setProcessEnvironment(hostEnvironment(root.path()));
  process.start(exe, {});
  ASSERT_TRUE(process.waitForFinished(60000));
  // A normal exit with a nonzero code means the host ended by itself instead of crashing on the
  // failed load.
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(process.exitCode(), 0);
  const QString err = QString::fromUtf8(process.readAllStandardError());
  EXPECT_TRUE(err.contains("cannot load the application library")) << err.toStdString();
  // Nothing may reach standard output, neither log records nor the dummy line, so the failure
  // shows on standard error alone.
  EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).isEmpty());
}

}  // namespace
}  // namespace kv::test
