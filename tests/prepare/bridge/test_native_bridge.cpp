// Native in the Qt event loop over the real engine library: load, thumbnail, processing with
// progress, reading the print file back, failures, the handle's references and the encoders.
#include "prepare/bridge/native.h"
#include "foundation/crash_handlers.h"
#include "prepare/bridge/native_ports.h"

#include "kv_native.h"
#include "kv_native_testing.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace kv::test {
namespace {

// Upper bound for each wait. qWaitFor returns as soon as its condition holds, so the full 60
// seconds pass only when a reply never comes.
constexpr int kSafetyMs = 60000;

// Filled by the environment's SetUp, which googletest runs before it constructs any fixture, so
// NativeBridge can read it in a member initialiser.
QString g_home;

class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const QByteArray base = qgetenv("KV_TEST_TMP");
    const QString root = base.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(base);
    // In a fresh build folder this may be the first test to run: the parent comes first.
    QDir().mkpath(root);
    // Built here and not with the object, because the template path needs a root that is known and
    // exists by now.
    dir_.emplace(root + QStringLiteral("/prepare-XXXXXX"));
    ASSERT_TRUE(dir_->isValid());
    g_home = dir_->path();
    // The engine's log and temporary folders stay inside the run's folder.
    qputenv("HOME", g_home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (g_home + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (g_home + "/cache").toLocal8Bit());
    // The outer optional says whether the callback has run, the inner one holds the error and is
    // empty on success. A single level could not tell "no answer yet" from "no error".
    std::optional<std::optional<QString>> result;
    Native::init(nullptr, [&](const std::optional<QString>& error) { result = error; });
    EXPECT_FALSE(result) << "init answers on a later turn of the event loop";
    // qWaitFor turns the event loop, which is what lets the callback run on this thread. It has to
    // be an ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kSafetyMs));
    ASSERT_FALSE(*result) << result->value().toStdString();
  }
  // Destroying the QTemporaryDir removes the run's folder together with the case folders inside
  // it.
  void TearDown() override { dir_.reset(); }

 private:
  std::optional<QTemporaryDir> dir_;
};

// Runs during static initialisation, so the environment is registered before the tests start.
// googletest owns the object and deletes it; the variable exists only to make the call happen.
[[maybe_unused]] auto* const g_environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// Turns a callback call into a returned value: `start` gets the callback to pass on, and the event
// loop turns until that callback has stored a result. T cannot be deduced from `start`, so callers
// name it. On a timeout the test is marked failed and a Bridge error comes back, so callers can
// read the result without a check for emptiness.
template <class T, class Start>
NativeResult<T> await(Start start) {
  std::optional<NativeResult<T>> result;
  start([&](const NativeResult<T>& r) { result = r; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kSafetyMs));
  return result ? *result : NativeResult<T>(NativeError{NativeError::Kind::Bridge, "no reply", {}});
}

// A failure is recorded and yields a default handle, which counts as stale; a test that needs a
// live engine can stop on isStale().
RwLockVintrel newEngine() {
  auto r = await<RwLockVintrel>([](auto done) { Native::instance().getVintrel(nullptr, done); });
  EXPECT_TRUE(r.ok());
  return r.ok() ? r.value() : RwLockVintrel();
}

// What one processing run delivered. An engine failure arrives as an item with a message and still
// ends with `done`, while a panic sets `error` and leaves `done` false.
struct Stream {
  std::vector<kv::ProgressMessage> items;
  bool done = false;
  std::optional<NativeError> error;
  bool itemAfterEnd = false;
};

// Starts a run at the same resolution on both axes and turns the event loop until it ends either
// way. The handlers write into the local `s` by reference, so the function has to stay here until
// the end is reported.
Stream process(const RwLockVintrel& engine, const QString& out, quint32 dpi) {
  Stream s;
  kv::IntensityProcessingParameters intensities{100, 90, 80, 70, 60};
  kv::GeneralProcessingParameters general;
  general.vdpi = dpi;
  general.dpi = dpi;
  Native::ProgressStream handlers;
  handlers.onItem = [&s](const kv::ProgressMessage& m) {
    // Late items are kept as well as flagged, so a test can see both that the order was broken and
    // what came.
    if (s.done || s.error) s.itemAfterEnd = true;
    s.items.push_back(m);
  };
  handlers.onDone = [&s] { s.done = true; };
  handlers.onError = [&s](const NativeError& e) { s.error = e; };
  Native::instance().processImage(engine, out, intensities, general, nullptr, handlers);
  EXPECT_TRUE(QTest::qWaitFor([&] { return s.done || s.error.has_value(); }, kSafetyMs));
  return s;
}

// Alpha is (x + y) % 256, so a small picture has no opaque pixel: at 120 x 80 the largest sum is
// 119 + 79 = 198. The load test relies on such a picture when it expects a white preview too.
QString writeImage(const QString& dir, const QString& name, int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.setPixelColor(x, y, QColor(x * 2 % 256, y * 3 % 256, 90, (x + y) % 256));
  }
  const QString path = dir + "/" + name;
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

class NativeBridge : public ::testing::Test {
 protected:
  QTemporaryDir dir_{g_home + "/case-XXXXXX"};
};

TEST_F(NativeBridge, LoadThumbnailProcessAndReadTheFileBack) {
  const RwLockVintrel engine = newEngine();
  ASSERT_FALSE(engine.isStale());
  EXPECT_GT(engine.externalSize(), 0);
  const QString image = writeImage(dir_.path(), "wall.png", 120, 80);

  auto loaded =
      await<kv::Thumbnail>([&](auto done) { Native::instance().loadImage(engine, image, 5000, nullptr, done); });
  ASSERT_TRUE(loaded.ok()) << loaded.error().message.toStdString();
  const QImage preview = QImage::fromData(loaded.value().thumbnailPng, "PNG");
  ASSERT_FALSE(preview.isNull());
  // The request is an area, not a width. At 3:2, 5000 pixels come to about 87 x 58 = 5046; the
  // tolerance leaves room for rounding to whole pixels.
  EXPECT_NEAR(preview.width() * preview.height(), 5000, 500);
  ASSERT_TRUE(loaded.value().thumbnailWhitePng);
  EXPECT_FALSE(QImage::fromData(*loaded.value().thumbnailWhitePng, "PNG").isNull());
  EXPECT_EQ(loaded.value().printSizeMm, (std::pair<qint64, qint64>{42, 28}));  // 42.33 x 28.22 mm at 72 dpi
  EXPECT_EQ(loaded.value().imageDpi, (std::pair<qint64, qint64>{72, 72}));

  // No path is passed: the thumbnail comes from the image the handle holds since the load. 600
  // pixels at 3:2 are about 30 x 20, well below the first preview's width.
  auto small =
      await<kv::Thumbnail>([&](auto done) { Native::instance().generateThumbnail(engine, 600, nullptr, done); });
  ASSERT_TRUE(small.ok()) << small.error().message.toStdString();
  const QImage smallPreview = QImage::fromData(small.value().thumbnailPng, "PNG");
  EXPECT_LT(smallPreview.width(), preview.width());

  const QString out = dir_.path() + "/wall.korvane";
  const Stream s = process(engine, out, 144);
  ASSERT_FALSE(s.error) << s.error->message.toStdString();
  EXPECT_FALSE(s.itemAfterEnd);
  // Guards the indexing below, which looks at the first item and the last two: progress 0,
  // progress 100, then the finished item.
  ASSERT_GE(s.items.size(), 4u);
  EXPECT_EQ(s.items.front().progress, 0);
  EXPECT_EQ(s.items[s.items.size() - 2].progress, 100);
  ASSERT_TRUE(s.items.back().finished);
  EXPECT_EQ(s.items.back().finished->path, out);
  for (const auto& item : s.items) EXPECT_FALSE(item.message) << item.message->toStdString();

  auto file = await<kv::KorVaneFile>([&](auto done) { Native::instance().readKorvane(out, nullptr, done); });
  ASSERT_TRUE(file.ok()) << file.error().message.toStdString();
  EXPECT_EQ(file.value().filename, "wall.korvane");
  // The print keeps its physical size, so doubling the resolution from 72 to 144 dpi doubles the
  // pixels: 120 x 80 becomes 240 x 160.
  EXPECT_EQ(file.value().width, 240);
  EXPECT_EQ(file.value().height, 160);
  EXPECT_EQ(file.value().xDpi, 144);
  EXPECT_EQ(file.value().yDpi, 144);
  EXPECT_EQ(file.value().engineVersion, "0.2.4");
  EXPECT_FALSE(QImage::fromData(file.value().previewPng, "PNG").isNull());
  EXPECT_TRUE(file.value().previewWhitePng);
  EXPECT_EQ(file.value().inkDropletsTotal.size(), 5u);
  EXPECT_GT(file.value().inkDropletsTotal[0], 0u);
}

TEST_F(NativeBridge, FailuresReachTheCallerAsText) {
  const RwLockVintrel engine = newEngine();
  auto missing = await<kv::Thumbnail>(
      [&](auto done) { Native::instance().loadImage(engine, dir_.path() + "/missing.png", 100, nullptr, done); });
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, NativeError::Kind::Engine);
  EXPECT_FALSE(missing.error().message.isEmpty());
  EXPECT_EQ(missing.error().task, "load_image(vintrel, image, thumbnailPixels)");

  // The failed load above left the handle without an image, which this call and the processing run
  // at the end both depend on. Loading a valid picture in between would change both errors.
  auto none =
      await<kv::Thumbnail>([&](auto done) { Native::instance().generateThumbnail(engine, 100, nullptr, done); });
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().kind, NativeError::Kind::Engine);
  EXPECT_EQ(none.error().message, "No image loaded");

  QFile junk(dir_.path() + "/junk.korvane");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("no container here");
  junk.close();
  auto read =
      await<kv::KorVaneFile>([&](auto done) { Native::instance().readKorvane(junk.fileName(), nullptr, done); });
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind, NativeError::Kind::Text);
  EXPECT_EQ(read.error().message, "InvalidSignature");

  // The output folder does not exist either, yet the error names the absent image: that check
  // comes first. The failure is the stream's single item, and the stream then ends normally.
  const Stream failed = process(engine, dir_.path() + "/no/folder/x.korvane", 72);
  EXPECT_TRUE(failed.done);
  ASSERT_EQ(failed.items.size(), 1u);
  ASSERT_TRUE(failed.items[0].message);
  EXPECT_EQ(*failed.items[0].message, "Failed to process image: RuntimeError(NoImageLoaded)");
}

TEST_F(NativeBridge, AStaleHandleFailsWithTheEnginesPanicText) {
  // A default handle refers to no engine object and is encoded as a null address.
  const RwLockVintrel stale;
  auto r = await<kv::Thumbnail>([&](auto done) { Native::instance().generateThumbnail(stale, 100, nullptr, done); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, NativeError::Kind::Panic);
  EXPECT_EQ(r.error().message, "Use after free.");
  try {
    // rethrow_exception never returns, so either the catch below checks the text or an exception
    // of another type escapes and fails the test.
    std::rethrow_exception(r.error().toException());
  } catch (const kv::EngineAbortError& e) {
    EXPECT_EQ(e.abortMessage(), "Use after free.");
  }

  // For a stream the panic arrives through onError alone, without the onDone that follows an
  // ordinary failure.
  const Stream s = process(stale, dir_.path() + "/x.korvane", 72);
  EXPECT_FALSE(s.done);
  ASSERT_TRUE(s.error);
  EXPECT_EQ(s.error->kind, NativeError::Kind::Panic);
  EXPECT_EQ(s.error->message, "Use after free.");
}

TEST_F(NativeBridge, TheHandleDropsItsReferenceWhenTheLastCopyGoes) {
  const std::size_t before = kv_native_live_engine_objects();
  std::optional<RwLockVintrel> engine = newEngine();
  EXPECT_EQ(kv_native_live_engine_objects(), before + 1);
  const QString image = writeImage(dir_.path(), "a.png", 30, 20);
  std::optional<NativeResult<kv::Thumbnail>> result;
  Native::instance().loadImage(*engine, image, 100, nullptr, [&](const auto& r) { result = r; });
  {
    // The copy shares the engine object, so resetting the original releases nothing yet. When this
    // block ends the caller holds no handle, while the load is still waiting for its reply.
    RwLockVintrel copy = *engine;
    engine.reset();
  }
  // The call holds a reference of its own and still succeeds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kSafetyMs));
  EXPECT_TRUE(result->ok());
  // Polled, because the call may give up its own reference only after the reply has been
  // delivered.
  EXPECT_TRUE(QTest::qWaitFor([&] { return kv_native_live_engine_objects() == before; }, kSafetyMs));
}

TEST_F(NativeBridge, NoCallbackOnceItsContextIsGone) {
  auto* context = new QObject;
  bool called = false;
  Native::instance().readKorvane(dir_.path() + "/none.korvane", context, [&](const auto&) { called = true; });
  // The event loop has not turned since the call, so the context is gone before a reply can be
  // delivered.
  delete context;
  // An open count of 0 shows the call is over, and the extra processEvents runs anything still
  // queued. Without both, the final check could pass merely because it came too early.
  EXPECT_TRUE(QTest::qWaitFor([] { return kv::NativePorts::instance().openCount() == 0; }, kSafetyMs));
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

TEST_F(NativeBridge, AHandleNobodyWaitsForAnyMoreIsReleased) {
  const std::size_t before = kv_native_live_engine_objects();
  auto* context = new QObject;
  bool called = false;
  Native::instance().getVintrel(context, [&](const auto&) { called = true; });
  delete context;
  EXPECT_TRUE(QTest::qWaitFor([] { return kv::NativePorts::instance().openCount() == 0; }, kSafetyMs));
  EXPECT_FALSE(called);
  // Compared without a further wait: the reference carried by the undelivered reply has to be
  // dropped by the time its port is closed.
  EXPECT_EQ(kv_native_live_engine_objects(), before);
}

TEST_F(NativeBridge, AMissingExportFailsTheOperationsThatNeedIt) {
  // The constructor takes the symbol lookup, so a test can hide one export and pass the other
  // names on to dlsym.
  Native partial([](const char* name) -> void* {
    return std::strcmp(name, "wire_read_korvane") == 0 ? nullptr : ::dlsym(RTLD_DEFAULT, name);
  });
  auto r = await<kv::KorVaneFile>([&](auto done) { partial.readKorvane("/x.korvane", nullptr, done); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, NativeError::Kind::Bridge);
  EXPECT_EQ(r.error().message, "the engine export wire_read_korvane was not found");
  // The others still work.
  auto engine = await<RwLockVintrel>([&](auto done) { partial.getVintrel(nullptr, done); });
  EXPECT_TRUE(engine.ok());

  // With nothing found, the error names the post function and not the export behind getVintrel,
  // because that function is needed before any call can be answered.
  Native none([](const char*) -> void* { return nullptr; });
  auto e = await<RwLockVintrel>([&](auto done) { none.getVintrel(nullptr, done); });
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().message, "the engine export kv_bridge_store_post_function was not found");
}

TEST_F(NativeBridge, TheEncodersFillTheEnginesRecords) {
  kv::NativePlatform& platform = Native::instance().platform();
  kv::GeneralProcessingParameters p;
  p.vdpi = 720;
  p.dpi = 600;
  p.outputProfile = "/profiles/K5 ü.icc";
  p.iccTransformation = true;
  p.noFilter = 7;  // never sent
  p.customSize = {std::nullopt, 1250u};
  wire_GeneralProcessingParameters* g = platform.encodeGeneral(p);
  ASSERT_NE(g, nullptr);
  // Fields are read at fixed byte offsets to pin the record's binary layout, which names alone
  // would not show. The differing 720 and 600 would reveal swapped fields.
  const auto* raw = reinterpret_cast<const unsigned char*>(g);
  std::uint32_t vdpi = 0, dpi = 0;
  std::memcpy(&vdpi, raw, 4);
  std::memcpy(&dpi, raw + 4, 4);
  EXPECT_EQ(vdpi, 720u);
  EXPECT_EQ(dpi, 600u);
  EXPECT_EQ(raw[32], 1);
  EXPECT_EQ(raw[33], 0);
  EXPECT_EQ(g->rgb_input_profile, nullptr);
  EXPECT_EQ(g->cmyk_input_profile, nullptr);
  ASSERT_NE(g->output_profile, nullptr);
  const QByteArray utf8 = p.outputProfile->toUtf8();
  // The length counts UTF-8 bytes, not characters: the ü takes two, so 18 characters give 19
  // bytes.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(g->output_profile->data), g->output_profile->length), utf8);
  void* width = nullptr;
  void* height = nullptr;
  // Each optional size is an 8-byte pointer, null when unset. Only the second was given, so width
  // stays null and height points to 1250.
  std::memcpy(&width, raw + 40, 8);
  std::memcpy(&height, raw + 48, 8);
  EXPECT_EQ(width, nullptr);
  ASSERT_NE(height, nullptr);
  EXPECT_EQ(*static_cast<std::uint32_t*>(height), 1250u);

  wire_IntensityProcessingParameters* i = platform.encodeIntensities({1, 2, 3, 4, -5});
  EXPECT_EQ(i->fifth, -5);
  // Empty text becomes a real list of length 0, unlike an unset profile, which becomes a null
  // pointer.
  wire_uint_8_list* empty = platform.encodeText(QString());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->length, 0);
  const wire_RwLockVintrel stale = platform.encodeHandle(RwLockVintrel());
  EXPECT_EQ(stale.address, nullptr);

  // Passed to a call, the engine frees them; the reply goes to a port nobody listens on.
  wire_process_image(-1, stale, empty, i, g);
  // There is no wait before this check, so the arguments have to be released by the time the call
  // returns; `empty`, `i` and `g` must not be used after it.
  EXPECT_EQ(kv_native_outstanding_arguments(), 0u);
}

}  // namespace
}  // namespace kv::test
