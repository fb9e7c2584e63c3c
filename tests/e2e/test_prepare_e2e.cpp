// A new user's first print file, through the side bar's widgets: open a generated PNG, process
// it with upload, and find it on the printer: the fake printer on loopback (which then serves its
// preview) and the simulated printer.
#include "fake_printer.h"
#include "support/fakes.h"
#include "support/printer_test_support.h"

#include "foundation/app_settings.h"
#include "foundation/widgets/image_views.h"
#include "foundation/widgets/split_button.h"
#include "prepare/file_picker.h"
#include "prepare/native.h"
#include "prepare/prepare_page.h"
#include "prepare/prepare_state.h"
#include "printer/simulation/printer_mock.h"

#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kv::test {
namespace {

constexpr int kWait = 60000;

QString tempRoot() {
  const QByteArray base = qgetenv("KV_TEST_TMP");
  const QString root = base.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(base);
  QDir().mkpath(root);
  return root;
}

class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_.emplace(tempRoot() + "/e2e-prepare-XXXXXX");
    ASSERT_TRUE(dir_->isValid());
    qputenv("HOME", dir_->path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir_->path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (dir_->path() + "/cache").toLocal8Bit());
    std::optional<std::optional<QString>> result;
    Native::init(nullptr, [&](const std::optional<QString>& error) { result = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kWait));
    ASSERT_FALSE(*result);
  }
  void TearDown() override { dir_.reset(); }

 private:
  std::optional<QTemporaryDir> dir_;
};
[[maybe_unused]] auto* const g_environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// The file dialog a user would answer: the generated image to open, a cancel for saving.
class UserPicker : public FilePicker {
 public:
  void saveFile(QWidget*, const QString&, const QString&, Picked picked) override { picked(std::nullopt); }
  void openFile(QWidget*, const QStringList&, Picked picked) override { picked(image); }
  QString image;
};

class FirstPrintFile : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, QColor(x * 4, y * 5, 200));
    }
    picker.image = dir.path() + "/my first wall.png";
    ASSERT_TRUE(image.save(picker.image));
    settings.setIntensities({{Channel::cyan, 100},
                             {Channel::magenta, 100},
                             {Channel::yellow, 100},
                             {Channel::key, 100},
                             {Channel::fifth, 100}});
    settings.setApplyIccProfiles(false);
    settings.setHdpi(300);
    settings.setVdpi(300);
    window.resize(1000, 700);
    new AppLocalizationsScope(QStringLiteral("en"), &window);
  }

  // Opens the image and processes it with upload, as a user clicks it.
  void openAndUpload(PrinterModel& printer) {
    PreparePageStores stores;
    stores.state = &state;
    stores.settings = &settings;
    stores.printer = &printer;
    stores.picker = &picker;
    stores.process.navigator = &navigator;
    stores.process.temporaryDirectory = [this] { return dir.path() + "/tmp"; };
    auto* page = new PreparePage(stores, &window);
    window.show();
    page->resize(window.size());
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->sideBar() != nullptr; }, kWait));
    SideBar* bar = page->sideBar();
    QTest::mouseClick(bar->openButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.preview().has_value() && !state.busy(); }, kWait));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bar->processButton() && bar->processButton()->entries().size() == 3; }, kWait));
    bar->processButton()->choose(1);
    EXPECT_EQ(settings.processAction(), ProcessAction::upload);
    QTest::mouseClick(bar->processButton()->mainButton(), Qt::LeftButton);
  }

  QTemporaryDir dir{tempRoot() + "/first-XXXXXX"};
  QWidget window;
  RootNavigator navigator;
  AppSettings settings;
  PrepareState state;
  UserPicker picker;
};

TEST_F(FirstPrintFile, ReachesTheFakePrinterWhichServesItsPreview) {
  navigator.setContext(&window);
  kvfake::FakePrinter::Options o;
  o.address = QHostAddress("127.0.0.40");
  o.webSocketPort = 0;
  o.udpPort = 0;
  o.httpPort = 0;
  kvfake::FakePrinter fake(o);
  QString error;
  ASSERT_TRUE(fake.start(&error)) << error.toStdString();
  PrinterEnvironment env;
  env.settings.setPrinterUrl("127.0.0.40");
  NetworkPrinterModel::Options options;
  options.webSocketPort = fake.webSocketPort();
  options.udpPort = fake.udpPort();
  options.httpPort = fake.httpPort();
  options.timing.checkInterval = 100ms;
  options.services = env.services();
  options.startFirmwarePoll = false;
  NetworkPrinterModel model(options);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.isFirmwareAtLeast("2.1.3"); }, kWait));

  openAndUpload(model);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return model.filesystem() && model.filesystem()->uploadfiles().contains("my first wall.korvane"); },
      kWait));
  // The printer lists the file before its HTTP answer reaches the app, so the store clears a moment later.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !state.progress() && !state.preview(); }, kWait))
      << "the store is cleared after processing";
  auto* preview = qobject_cast<NetworkImageView*>(model.printerPreviewImage("my first wall.korvane", {}, &window));
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->state() != NetworkImageView::State::Loading; }, kWait));
  EXPECT_EQ(preview->state(), NetworkImageView::State::Loaded) << preview->failure().toStdString();
  EXPECT_EQ(fake.http().requests().back().target, "/preview/my%20first%20wall.korvane");
}

TEST_F(FirstPrintFile, ReachesTheSimulatedPrinter) {
  navigator.setContext(&window);
  QTemporaryDir support(tempRoot() + "/support-XXXXXX");
  PrinterMock::Options options;
  options.applicationSupportDirectory = [&support] { return support.path(); };
  PrinterMock mock(options);
  ASSERT_TRUE(QTest::qWaitFor([&] { return mock.isFirmwareAtLeast("2.1.3"); }, kWait));
  openAndUpload(mock);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return mock.filesystem() && mock.filesystem()->uploadfiles().contains("my first wall.korvane"); }, kWait));
  EXPECT_FALSE(state.progress());
}

}  // namespace
}  // namespace kv::test
