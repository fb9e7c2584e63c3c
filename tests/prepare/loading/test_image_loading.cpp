// Loading images with the real engine: the store is filled, or the error dialog shows and the
// preview comes from the engine's thumbnail of what it holds.
#include "prepare_fixtures.h"

#include "foundation/crash_handlers.h"
#include "prepare/loading/image_loading.h"

#include <QLabel>
#include <QSignalSpy>

namespace kv::test {
namespace {

class ImageLoading : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the folder is removed last, after the test's state
  // and dialogs are gone.
  QTemporaryDir dir{testTemp() + "/load-XXXXXX"};
  DialogHost host;
  LogCapture log;
  // This callback never calls its Done, so the state gets no engine through it; each test makes
  // its own with newEngine() and passes it to loadImage().
  PrepareState state{[](QObject*, Native::Done<RwLockVintrel>) {}};

  ImageLoadStores services() {
    ImageLoadStores s;
    s.state = &state;
    s.navigator = &host.navigator;
    s.nowMs = [] { return qint64(0); };  // a load under a second
    return s;
  }
};

TEST_F(ImageLoading, ALoadFillsTheStoreAndThenTheSharperPreview) {
  const RwLockVintrel engine = newEngine();
  const QString image = writePng(dir.path(), "wall.png", 144, 72);
  // The caller raises busy and the load lowers it once the engine has answered, so the flag can
  // serve as the end signal below.
  state.setBusy(true);
  state.setCustomWidth(500);
  QSignalSpy changed(&state, &PrepareState::changed);
  loadImage(engine, image, services());
  EXPECT_TRUE(state.busy()) << "the load returns before the engine answers";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state.busy(); }, kEngineWait));
  EXPECT_EQ(state.imageName(), QString("wall.png"));
  ASSERT_TRUE(state.preview());
  // 144 x 72 pixels at the PNG's 72 dpi.
  EXPECT_EQ(state.naturalWidth(), 51);
  // 144 / 72 = 2 inches = 50.8 mm, rounded to 51; 72 / 72 = 1 inch = 25.4 mm, rounded to 25.
  EXPECT_EQ(state.naturalHeight(), 25);
  EXPECT_EQ(state.imageDpi(), (std::pair<qint64, qint64>{72, 72}));
  EXPECT_EQ(state.customWidth(), 500) << "the user's size stays";
  EXPECT_TRUE(log.contains("Image loaded in 0 s."));
  // The copy shares the first preview's buffer and keeps it alive, so the next preview cannot get
  // the same address. The wait below compares addresses, not pixels.
  const QByteArray first = state.preview()->color;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return state.preview() && state.preview()->color.constData() != first.constData(); }, kEngineWait));
  EXPECT_TRUE(host.dialogs().isEmpty());
}

TEST_F(ImageLoading, AFailedLoadShowsTheDialogAndThenWhatTheEngineStillHolds) {
  const RwLockVintrel engine = newEngine();
  const QString good = writePng(dir.path(), "good.png", 30, 20);
  loadImage(engine, good, services());
  // This first load leaves an image in the engine, which the failed load below falls back on for
  // its thumbnail.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.preview().has_value(); }, kEngineWait));
  QFile broken(dir.path() + "/broken.png");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a png at all");
  broken.close();
  state.setBusy(true);
  loadImage(engine, broken.fileName(), services());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !host.dialogs().isEmpty(); }, kEngineWait));
  QDialog* dialog = host.lastDialog();
  EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "Error loading image");
  EXPECT_FALSE(dialog->findChild<QLabel*>("content")->text().isEmpty());
  EXPECT_FALSE(state.busy());
  EXPECT_EQ(log.count("Engine error: "), 1);
  // The thumbnail of the image the engine kept comes back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.preview().has_value(); }, kEngineWait));
  QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(host.dialogs().isEmpty());
}

TEST_F(ImageLoading, WithNoImageInTheEngineTheThumbnailFailureGoesToTheAsyncHandler) {
  LogStore store([this] { return dir.path(); }, {}, {});
  CrashHandlers handlers(&store, &host.navigator, {});
  installCrashHandlers(&handlers);
  const RwLockVintrel engine = newEngine();
  // Nothing was loaded before, so after the load's own error there is no image to make a thumbnail
  // from; that second failure is looked for in the log store.
  loadImage(engine, dir.path() + "/missing.png", services());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !host.dialogs().isEmpty(); }, kEngineWait));
  EXPECT_FALSE(state.preview());
  const bool reported = QTest::qWaitFor([&] { return !messagesOf(store, "asyncCrash").isEmpty(); }, kEngineWait);
  // The handlers are a local object, so they are uninstalled before the scope ends; the result of
  // the wait is stored first and checked afterwards.
  installCrashHandlers(nullptr);
  EXPECT_TRUE(reported);
  EXPECT_FALSE(state.preview());
}

}  // namespace
}  // namespace kv::test
