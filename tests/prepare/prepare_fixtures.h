/*
 * Helpers that turn the engine's callback calls into plain calls a test can make in sequence. Each
 * starts an engine call, lets the Qt event loop run until a callback has filled a local variable,
 * and reports a timeout as a test failure without stopping the test. A print file takes the
 * longest path: engine handle, PNG, loaded image, then a processing run whose stream delivers the
 * path. The two structs keep the window, the navigator, the fake printer and its settings together
 * for a whole test, and the printer has to be running before a model is built, because the model's
 * options read its ports.
 */
#pragma once
// What the preparation tests share: images and print files made with the real engine, a
// navigator with English texts whose dialogs the tests find, and the fake printer on loopback
// with a network printer model pointed at it.
#include "fake_printer.h"
#include "support/fakes.h"
#include "support/printer_test_support.h"

#include "prepare/bridge/native.h"
#include "prepare/store/prepare_state.h"

#include <QColor>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kv::test {

inline constexpr int kEngineWait = 60000;  // a bound, never waited out when all is well
inline constexpr int kWait = 30000;

// An unset or empty KV_TEST_TMP means the system's temporary folder. The folder is created if
// missing, and mkpath also succeeds when it is already there, so repeated calls do no harm.
inline QString testTemp() {
  const QByteArray base = qgetenv("KV_TEST_TMP");
  const QString root = base.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(base);
  QDir().mkpath(root);
  return root;
}

// The pattern gives neighbouring pixels different colours: red steps by 5 and green by 7, modulo
// 256. In a 40 x 30 image they reach 195 and 203 and do not wrap yet.
inline QString writePng(const QString& dir, const QString& name, int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.setPixelColor(x, y, QColor(x * 5 % 256, y * 7 % 256, 120, 255));
  }
  const QString path = dir + "/" + name;
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

inline RwLockVintrel newEngine() {
  std::optional<NativeResult<RwLockVintrel>> result;
  Native::instance().getVintrel(nullptr, [&](const NativeResult<RwLockVintrel>& r) { result = r; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kEngineWait));
  // A timeout or an engine error has a default-constructed handle as its result; the failed
  // expectation above is reported only for the timeout.
  return result && result->ok() ? result->value() : RwLockVintrel();
}

// A print file made by the engine from a generated image: `w` x `h` pixels at 300 dpi.
inline QString makePrintFile(const QString& dir, const QString& name, int w = 40, int h = 30) {
  const RwLockVintrel engine = newEngine();
  // The source is named by its width alone, so a second call with the same width in one folder
  // overwrites it. The output has its own name.
  const QString image = writePng(dir, "source-" + QString::number(w) + ".png", w, h);
  std::optional<NativeResult<Thumbnail>> loaded;
  Native::instance().loadImage(engine, image, 10000, nullptr, [&](const NativeResult<Thumbnail>& r) { loaded = r; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, kEngineWait));
  bool done = false;
  std::optional<QString> written;
  Native::ProgressStream stream;
  stream.onItem = [&](const ProgressMessage& m) {
    if (m.finished) written = m.finished->path;
  };
  stream.onDone = [&] { done = true; };
  // An error also ends the wait, so a failed run is noticed at once through the missing path
  // instead of after the full timeout.
  stream.onError = [&](const NativeError&) { done = true; };
  GeneralProcessingParameters general;
  general.dpi = 300;
  general.vdpi = 300;
  const QString out = dir + "/" + name;
  Native::instance().processImage(engine, out, {100, 100, 100, 100, 100}, general, nullptr, stream);
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kEngineWait));
  EXPECT_TRUE(written.has_value());
  return out;
}

// A window with English texts that the navigator opens dialogs on.
struct DialogHost {
  DialogHost() {
    screen = std::make_unique<QWidget>();
    screen->resize(1200, 800);
    new AppLocalizationsScope(QStringLiteral("en"), screen.get());
    navigator.setContext(screen.get());
  }
  template <class T = QDialog>
  QList<T*> dialogs() const {
    // A dialog that was closed but not yet deleted is still a child of the window, so only visible
    // ones count as open.
    QList<T*> open;
    for (T* d : screen->findChildren<T*>()) {
      if (d->isVisible()) open << d;
    }
    return open;
  }
  template <class T = QDialog>
  T* lastDialog() const {
    const auto open = dialogs<T>();
    return open.isEmpty() ? nullptr : open.back();
  }
  void closeAll() {
    for (QDialog* d : screen->findChildren<QDialog*>()) d->reject();
    drainEvents();
  }
  // Declared before the navigator, so it is destroyed after it and the navigator's context
  // outlives the navigator.
  std::unique_ptr<QWidget> screen;
  RootNavigator navigator;
};

// The fake printer on a loopback address of its own, and a network model pointed at it.
struct FakeLink {
  explicit FakeLink(int host) {
    address = QStringLiteral("127.0.0.%1").arg(host);
    kvfake::FakePrinter::Options o;
    o.address = QHostAddress(address);
    // Port 0 lets the system pick a free port; options() reads the real numbers back from the
    // started printer.
    o.webSocketPort = 0;
    o.udpPort = 0;
    o.httpPort = 0;
    fake = std::make_unique<kvfake::FakePrinter>(o);
    QString error;
    started = fake->start(&error);
    EXPECT_TRUE(started) << error.toStdString();
    env.settings.setPrinterUrl(address);
  }

  NetworkPrinterModel::Options options(std::chrono::milliseconds stall = std::chrono::milliseconds(5000)) {
    using namespace std::chrono_literals;
    NetworkPrinterModel::Options o;
    o.timing.checkInterval = 100ms;
    o.timing.keepaliveInterval = 50ms;
    o.timing.staleLimit = 2000ms;
    o.limits.connectTimeout = 500ms;
    o.limits.closeGrace = 50ms;
    o.webSocketPort = fake->webSocketPort();
    o.udpPort = fake->udpPort();
    o.httpPort = fake->httpPort();
    o.uploadStallLimit = stall;
    o.services = env.services();
    o.startFirmwarePoll = false;
    return o;
  }

  std::unique_ptr<NetworkPrinterModel> model(std::chrono::milliseconds stall = std::chrono::milliseconds(5000),
                                             bool connect = false) {
    auto m = std::make_unique<NetworkPrinterModel>(options(stall));
    // Without `connect` the model is returned at once, in whatever state it is. With it, both the
    // connection and the device information must have arrived.
    if (connect) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return m->connected() && m->deviceInformation().has_value(); }, kWait));
    }
    return m;
  }

  QString address;
  bool started = false;
  PrinterEnvironment env;
  std::unique_ptr<kvfake::FakePrinter> fake;
};

}  // namespace kv::test
