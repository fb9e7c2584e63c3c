#include "support/fakes.h"
#include "support/deadline.h"

#include "foundation/crash_handlers.h"
#include "foundation/navigator.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace kv::test {
namespace {

QString lines(int count, const QString& stem) {
  QStringList out;
  for (int i = 0; i < count; ++i) out << stem + QString::number(i);
  return out.join('\n');
}

struct CrashFixture {
  QTemporaryDir dir;
  QStringList console;
  LogStore store{[this] { return dir.path(); }, [this](const QString& l) { console << l; }, [](const QString&) {}};
  kv::RootNavigator navigator;
  CrashHandlers handlers{&store, &navigator, [this](const QString& l) { console << l; }};
  CrashFixture() { kv::installCrashHandlers(&handlers); }
  ~CrashFixture() { kv::installCrashHandlers(nullptr); }
};

}  // namespace

TEST(OnCrash, WritesTheDetailsThenOneRecordPerLine) {
  struct Case {
    QString stack;
    QString context;
    QString exception;
    size_t records;
  } cases[] = {
      {lines(10, "frame "), "building a page", lines(3, "bad state "), 15},
      {lines(10, "frame ") + "\n", "building a page", lines(3, "bad state "), 16},
  };
  for (const auto& c : cases) {
    CrashFixture g;
    FrameworkErrorDetails details{c.exception, c.stack, c.context};
    g.handlers.onCrash(details);
    ASSERT_EQ(g.store.records().size(), c.records);
    const auto& records = g.store.records();
    EXPECT_EQ(records[0].message, details.toString());
    for (const auto& record : records) {
      EXPECT_EQ(record.loggerName, "crash");
      EXPECT_EQ(record.level, LogLevel::SEVERE);
    }
    EXPECT_EQ(records[1].message, "frame 0");
    EXPECT_EQ(records[c.records - 4].message, "building a page");
    EXPECT_EQ(records[c.records - 1].message, "bad state 2");
    // The console gets the line prints and the full details last.
    EXPECT_TRUE(g.console.last().startsWith("[onCrash] "));
    EXPECT_TRUE(g.console.contains("[onCrash stack] frame 9"));
    EXPECT_TRUE(g.console.contains("[onCrash context] building a page"));
    EXPECT_TRUE(g.console.contains("[onCrash exception] bad state 0"));
  }
}

TEST(OnCrash, AbsentStackAndContextAreTheLineNull) {
  CrashFixture f;
  f.handlers.onCrash(FrameworkErrorDetails{"boom", std::nullopt, std::nullopt});
  const QStringList messages = kv::test::messagesOf(f.store, "crash");
  ASSERT_EQ(messages.size(), 4);
  EXPECT_EQ(messages[1], "null");
  EXPECT_EQ(messages[2], "null");
  EXPECT_EQ(messages[3], "boom");
}

TEST(OnCrash, AnExceptionThrownInASlotIsCaughtAtTheEventLoopAndLogged) {
  CrashFixture f;
  QObject receiver;
  receiver.setObjectName("pageBuilder");
  QMetaObject::invokeMethod(
      &receiver, [] { throw std::runtime_error("screen failed to build"); }, Qt::QueuedConnection);
  QTimer::singleShot(0, &receiver, [] { throw std::logic_error("timer callback failed"); });
  kv::test::drainEvents();
  const QStringList messages = kv::test::messagesOf(f.store, "crash");
  EXPECT_TRUE(messages.contains("screen failed to build")) << messages.join('|').toStdString();
  EXPECT_TRUE(messages.contains("timer callback failed")) << messages.join('|').toStdString();
  // The context names the receiver.
  bool named = false;
  for (const auto& m : messages) named = named || m.contains("pageBuilder");
  EXPECT_TRUE(named);
  // The loop keeps running.
  bool ran = false;
  QTimer::singleShot(0, &receiver, [&] { ran = true; });
  kv::test::drainEvents();
  EXPECT_TRUE(ran);
}

TEST(OnAsyncCrash, AnErrorOfAsynchronousWorkIsOneSevereRecord) {
  CrashFixture f;
  kv::runGuarded([] { throw std::runtime_error("request failed"); });
  const QStringList messages = kv::test::messagesOf(f.store, "asyncCrash");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], "request failed\nnull");
  EXPECT_EQ(f.store.records().back().level, LogLevel::SEVERE);
  EXPECT_TRUE(f.console.contains("[onAsyncCrash] request failed\nnull"));
  EXPECT_TRUE(kv::onAsyncCrash(std::make_exception_ptr(std::runtime_error("x")), QString("at frame 1")));
  EXPECT_EQ(kv::test::messagesOf(f.store, "asyncCrash").last(), "x\nat frame 1");
}

TEST(OnAsyncCrash, AnEngineAbortOpensTheErrorDialogOnceTheNavigatorHasAContext) {
  CrashFixture f;
  kv::runGuarded([] { throw kv::EngineAbortError("decoder aborted"); });
  EXPECT_TRUE(f.console.contains("[onAsyncCrash abort] decoder aborted"));
  QWidget window;
  window.show();
  f.navigator.setContext(&window);
  QDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        dialog = window.findChild<QDialog*>("engineAbortDialog");
        return dialog != nullptr && dialog->isVisible();
      },
      kConditionDeadlineMs));
  EXPECT_EQ(dialog->windowTitle(), "Error loading image");
  auto* label = dialog->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "decoder aborted");
  auto* ok = dialog->findChild<QPushButton*>("okButton");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), "OK");
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(kv::test::messagesOf(f.store, "asyncCrash").size(), 1);
}

}  // namespace kv::test
