// A new user's first print file, through the side bar's widgets: open a generated PNG, process
// it with upload, and find it on the printer: the fake printer on loopback (which then serves its
// preview) and the simulated printer.
#include "fake_printer.h"
#include "support/fakes.h"
#include "support/printer_test_support.h"

#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/widgets/image_views.h"
#include "foundation/widgets/split_button.h"
#include "prepare/page/file_picker.h"
#include "prepare/bridge/native.h"
#include "l10n/app_localizations.h"
#include "prepare/page/file_selection_page.h"
#include "prepare/page/prepare_page.h"
#include "prepare/store/prepare_state.h"
#include "printer/simulation/printer_mock.h"
#include "printing/app_state.h"
#include "printing/options_selection.h"
#include "printing/print_options_model.h"
#include "printing/print_start.h"
#include "printing/home/home_actions.h"
#include "printing/main_page.h"
#include "settings/updates/update_file.h"
#include "foundation/widgets/message_bar.h"

#include <QCryptographicHash>
#include <QAbstractButton>
#include <QMenu>
#include <QToolButton>
#include <QMimeData>
#include <QDropEvent>

#include <QImage>
#include <QFile>

#include <cstring>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kv::test {
namespace {

// A double click as a platform delivers it: press, release, the double-click press, release.
// (QTest's mouseDClick sends the double-click press alone.)
inline void userDoubleClick(QWidget* widget, QPoint at = {}) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  // By default QWidget handles a double-click press like a plain press, so together with the
  // release that follows, a button can be clicked a second time. The double-click test relies on
  // this.
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// Upper limit in milliseconds for each wait. QTest::qWaitFor returns as soon as its condition
// holds, so a generous limit costs time just when something fails.
constexpr int kWait = 60000;

// Root for the temporary directories: KV_TEST_TMP, or the system's directory when that is unset or
// empty. The path is created here because QTemporaryDir does not make missing parents. Callers
// append "/name-XXXXXX".
QString tempRoot() {
  const QByteArray base = qgetenv("KV_TEST_TMP");
  const QString root = base.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(base);
  QDir().mkpath(root);
  return root;
}

// Prepares the process once, before the first test: it points the home, data and cache directories
// into a temporary directory and then initialises Native. The order matters, since whatever
// Native::init takes from these variables must already lead to the temporary directory.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_.emplace(tempRoot() + "/e2e-prepare-XXXXXX");
    ASSERT_TRUE(dir_->isValid());
    qputenv("HOME", dir_->path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir_->path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (dir_->path() + "/cache").toLocal8Bit());
    // The outer optional says whether the callback has run, the inner one carries its error.
    // Success is therefore an outer value holding an empty inner one: has_value() is true and
    // *result is false. A plain optional could not tell "no answer yet" from "no error".
    std::optional<std::optional<QString>> result;
    Native::init(nullptr, [&](const std::optional<QString>& error) { result = error; });
    // qWaitFor keeps processing events, so a callback that arrives through the event loop can get
    // in. The lambda writes to a local by reference, which is why SetUp must not go on before it
    // has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kWait));
    ASSERT_FALSE(*result);
  }
  // Removes the directory at the end of the run instead of leaving it to the environment's
  // destructor.
  void TearDown() override { dir_.reset(); }

 private:
  std::optional<QTemporaryDir> dir_;
};
// Registers the environment during static initialisation, before the tests run. googletest takes
// ownership of the object, so nothing here deletes it; the variable exists to give the call a
// place at namespace scope.
[[maybe_unused]] auto* const g_environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// The file dialog a user would answer: the generated image to open, a cancel for saving.
class UserPicker : public FilePicker {
 public:
  void saveFile(QWidget*, const QString&, const QString&, Picked picked) override { picked(std::nullopt); }
  // Answers before returning, with the path that `image` holds at that moment. A test can thus
  // change `image` between two clicks to choose another file.
  void openFile(QWidget*, const QStringList&, Picked picked) override { picked(image); }
  QString image;
};

// Declared early because the fixture's method takes it by reference. The body of
// showPageReadingUpdates has to come after the struct's definition, where its members are known.
struct FakePrinterLink;

// Shared ground for the tests of the preparation page: a generated image, fixed settings, a window
// and the stores that the pages point to. googletest builds a new fixture for each test, so no
// state or file passes from one to the next.
class FirstPrintFile : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y) {
      // A gradient that stays within the colour range: the largest values are 63 * 4 = 252 for red
      // and 47 * 5 = 235 for green.
      for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, QColor(x * 4, y * 5, 200));
    }
    // The spaces are part of the test: they carry over into the uploaded name "my first
    // wall.korvane" and must be percent-encoded when the preview is requested.
    picker.image = dir.path() + "/my first wall.png";
    ASSERT_TRUE(image.save(picker.image));
    // Intensities, profiles and resolution are set explicitly, so the processing does not depend
    // on the defaults of AppSettings.
    settings.setIntensities({{Channel::cyan, 100},
                             {Channel::magenta, 100},
                             {Channel::yellow, 100},
                             {Channel::key, 100},
                             {Channel::fifth, 100}});
    settings.setApplyIccProfiles(false);
    settings.setHorizontalDpi(300);
    settings.setVerticalDpi(300);
    window.resize(1000, 700);
    // The language is fixed to English because tests compare visible texts, such as the error
    // dialog's title.
    new AppLocalizationsScope(QStringLiteral("en"), &window);
  }

  // The preparation page on `link`'s printer, shown, its file intake reading update files
  // through `updates`, which must outlive the page's use.
  PreparePage* showPageReadingUpdates(FakePrinterLink& link, std::unique_ptr<AppUpdateFileReader>& updates);

  // Opens the image and processes it with upload, as a user clicks it.
  void openAndUpload(PrinterModel& printer, bool doubleClick = false) {
    // An ASSERT that fails in this helper ends the helper, not the test that called it; the caller
    // goes on to its own wait. The method returns right after the click, so callers must wait for
    // the upload themselves.
    PreparePageStores stores;
    stores.state = &state;
    stores.settings = &settings;
    stores.printer = &printer;
    stores.picker = &picker;
    stores.process.navigator = &navigator;
    // Working files go below the fixture's directory and disappear with it.
    stores.process.temporaryDirectory = [this] { return dir.path() + "/tmp"; };
    auto* page = new PreparePage(stores, &window);
    window.show();
    page->resize(window.size());
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->sideBar() != nullptr; }, kWait));
    SideBar* bar = page->sideBar();
    QTest::mouseClick(bar->openButton(), Qt::LeftButton);
    // Both conditions are needed: a preview must be there and the loading must be over before the
    // process button is used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.preview().has_value() && !state.busy(); }, kWait));
    // Three entries must be present before one is chosen by index. Entry 1 is upload, which the
    // check of the stored action confirms; the click on the main button then starts the run.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bar->processButton() && bar->processButton()->entries().size() == 3; }, kWait));
    bar->processButton()->choose(1);
    EXPECT_EQ(settings.processAction(), ProcessAction::upload);
    if (doubleClick) {
      userDoubleClick(bar->processButton()->mainButton());
    } else {
      QTest::mouseClick(bar->processButton()->mainButton(), Qt::LeftButton);
    }
  }

  QTemporaryDir dir{tempRoot() + "/first-XXXXXX"};
  QWidget window;
  RootNavigator navigator;
  AppSettings settings;
  PrepareState state;
  UserPicker picker;
};

// Sends the file over real sockets and reads it back: the upload goes to the fake's HTTP server,
// the model learns of it from the reported file list, and the preview is then fetched from the
// same server.
TEST_F(FirstPrintFile, ReachesTheFakePrinterWhichServesItsPreview) {
  navigator.setContext(&window);
  kvfake::FakePrinter::Options o;
  o.address = QHostAddress("127.0.0.40");
  // Port 0 lets the system choose a free port, so tests do not collide with other programs on
  // fixed ports.
  o.webSocketPort = 0;
  o.udpPort = 0;
  o.httpPort = 0;
  kvfake::FakePrinter fake(o);
  QString error;
  ASSERT_TRUE(fake.start(&error)) << error.toStdString();
  PrinterEnvironment env;
  env.settings.setPrinterUrl("127.0.0.40");
  NetworkPrinterModel::Options options;
  // The ports can be read just after a successful start, because a requested 0 becomes a real
  // number when the socket is bound.
  options.webSocketPort = fake.webSocketPort();
  options.udpPort = fake.udpPort();
  options.httpPort = fake.httpPort();
  options.timing.checkInterval = 100ms;
  options.services = env.services();
  options.startFirmwarePoll = false;
  NetworkPrinterModel model(options);
  // Holds the test until the model knows a firmware of at least 2.1.3, so the page does not start
  // on a printer whose version is still unknown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.isFirmwareAtLeast("2.1.3"); }, kWait));

  openAndUpload(model);
  // filesystem() is tested first because it is dereferenced in the second half and may still be
  // empty.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return model.filesystem() && model.filesystem()->uploadfiles().contains("my first wall.korvane"); },
      kWait));
  // The printer lists the file before its HTTP answer reaches the app, so the store clears a moment later.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !state.progress() && !state.preview(); }, kWait))
      << "the store is cleared after processing";
  auto* preview = qobject_cast<NetworkImageView*>(model.printerPreviewImage("my first wall.korvane", {}, &window));
  ASSERT_NE(preview, nullptr);
  // Waits for the end of loading, not for success. A failed fetch ends the wait at once, and the
  // next check prints its reason instead of letting the time run out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->state() != NetworkImageView::State::Loading; }, kWait));
  EXPECT_EQ(preview->state(), NetworkImageView::State::Loaded) << preview->failure().toStdString();
  // Looks at the last request, so the preview fetch has to be the latest thing the app asked of
  // the server.
  EXPECT_EQ(fake.http().requests().back().target, "/preview/my%20first%20wall.korvane");
}

// Same path as the test before, but the process button gets two clicks in a row. The second one
// must neither start another upload nor show an error.
TEST_F(FirstPrintFile, ADoubleClickOnProcessUploadsOneFileOnce) {
  navigator.setContext(&window);
  kvfake::FakePrinter::Options o;
  o.address = QHostAddress("127.0.0.41");
  o.webSocketPort = 0;
  o.udpPort = 0;
  o.httpPort = 0;
  kvfake::FakePrinter fake(o);
  QString error;
  ASSERT_TRUE(fake.start(&error)) << error.toStdString();
  PrinterEnvironment env;
  env.settings.setPrinterUrl("127.0.0.41");
  NetworkPrinterModel::Options options;
  options.webSocketPort = fake.webSocketPort();
  options.udpPort = fake.udpPort();
  options.httpPort = fake.httpPort();
  options.timing.checkInterval = 100ms;
  options.services = env.services();
  options.startFirmwarePoll = false;
  NetworkPrinterModel model(options);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.isFirmwareAtLeast("2.1.3"); }, kWait));

  openAndUpload(model, true);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return model.filesystem() && model.filesystem()->uploadfiles().contains("my first wall.korvane"); },
      kWait));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state.running(); }, kWait)) << "the run ends";
  QTest::qWait(300);  // in which no second upload may start
  // Requests are counted as well as files, because a second upload under the same name could leave
  // the printer's list with a single entry.
  int puts = 0;
  for (const auto& r : fake.http().requests()) puts += r.method == "PUT" ? 1 : 0;
  EXPECT_EQ(puts, 1) << "one upload for one double click";
  auto* bar = window.findChild<MessageBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->message().startsWith("Error")) << bar->message().toStdString();
  EXPECT_EQ(model.filesystem()->uploadfiles().size(), 1);
}

// Runs the same clicks against PrinterMock, with no fake server and no address to set.
TEST_F(FirstPrintFile, ReachesTheSimulatedPrinter) {
  navigator.setContext(&window);
  // Declared before the mock, whose option captures it by reference: locals are destroyed in
  // reverse order, so the directory outlives the mock.
  QTemporaryDir support(tempRoot() + "/support-XXXXXX");
  PrinterMock::Options options;
  options.applicationSupportDirectory = [&support] { return support.path(); };
  PrinterMock mock(options);
  ASSERT_TRUE(QTest::qWaitFor([&] { return mock.isFirmwareAtLeast("2.1.3"); }, kWait));
  openAndUpload(mock);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return mock.filesystem() && mock.filesystem()->uploadfiles().contains("my first wall.korvane"); }, kWait));
  // Checked without a further wait: once the simulated printer lists the file, the progress must
  // already be gone. The fake printer's test has to wait here for the HTTP answer.
  EXPECT_FALSE(state.progress());
}

// The fake printer on its own loopback address and a network model connected to it.
struct FakePrinterLink {
  // Returns with the model connected and its device information known. googletest's ASSERT macros
  // cannot be used in a constructor, so a failure is recorded with EXPECT and construction goes
  // on.
  explicit FakePrinterLink(const QString& address, const QString& firmware) {
    kvfake::FakePrinter::Options o;
    o.address = QHostAddress(address);
    o.webSocketPort = 0;
    o.udpPort = 0;
    o.httpPort = 0;
    fake = std::make_unique<kvfake::FakePrinter>(o);
    // Set before the start, so the first information the model receives already carries this
    // version.
    fake->setFirmwareVersion(firmware);
    QString error;
    EXPECT_TRUE(fake->start(&error)) << error.toStdString();
    env.settings.setPrinterUrl(address);
    NetworkPrinterModel::Options options;
    options.webSocketPort = fake->webSocketPort();
    options.udpPort = fake->udpPort();
    options.httpPort = fake->httpPort();
    options.timing.checkInterval = 100ms;
    options.services = env.services();
    options.startFirmwarePoll = false;
    model = std::make_unique<NetworkPrinterModel>(options);
    env.attach(*model);
    // The device information is part of the condition because reportFirmware dereferences it
    // without a check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->connected() && model->deviceInformation().has_value(); }, kWait));
  }
  // The fake reports a new firmware version.
  void reportFirmware(const QString& version) {
    // Changed on the fake first, since the event sent below is a copy of its device information.
    fake->setFirmwareVersion(version);
    k5::DeviceEvent event;
    *event.mutable_deviceinfo() = fake->deviceInformation;
    fake->sendEvent(event);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QString::fromStdString(model->deviceInformation()->firmwareversion()) == version; }, kWait));
    kv::CoalescedRefresh::flushAll();  // the screens show it at their next frame
  }
  // Member order matters. Destruction runs backwards, so the model goes first, while the fake it
  // is connected to and the environment whose services it uses still exist.
  PrinterEnvironment env;
  std::unique_ptr<kvfake::FakePrinter> fake;
  std::unique_ptr<NetworkPrinterModel> model;
};

// Hands the reader back through `updates` because the page keeps a plain pointer to it. Unlike
// openAndUpload, it does not wait for the side bar, so callers do that before they touch it. No
// processing stores are set: this page is for opening files.
PreparePage* FirstPrintFile::showPageReadingUpdates(FakePrinterLink& link,
                                                    std::unique_ptr<AppUpdateFileReader>& updates) {
  UpdateFileStores updateServices;
  updateServices.printer = link.model.get();
  updateServices.state = &state;
  updateServices.navigator = &navigator;
  updateServices.console = [](const QString&) {};
  updates = std::make_unique<AppUpdateFileReader>(updateServices);
  PreparePageStores stores;
  stores.state = &state;
  stores.settings = &settings;
  stores.printer = link.model.get();
  stores.picker = &picker;
  stores.intake.updates = updates.get();
  stores.intake.navigator = &navigator;
  auto* page = new PreparePage(stores, &window);
  window.show();
  page->resize(window.size());
  page->show();
  return page;
}

// Builds a small but complete ustar archive in memory. Each entry is a 512-byte header followed by
// its content, padded to full blocks. For version "2.1.50" the metadata is 20 bytes and the
// payload 200000, which gives 512 + 512 + 512 + 200192 + 1024 = 202752 bytes.
QByteArray updateFile(const QString& version) {
  // One ustar entry with the metadata, then the payload entry, then the end blocks.
  auto entry = [](const QByteArray& name, const QByteArray& content) {
    // Zero-filled, so fields that are not written stay empty and the name gets its terminator. The
    // name field is 100 bytes long and the copy checks no length, so entry names must stay shorter
    // than that.
    QByteArray header(512, '\0');
    std::memcpy(header.data(), name.constData(), name.size());
    // Writes a number as ustar expects it: octal digits padded with zeros to width - 1, with the
    // field's last byte left as NUL. The mode 0644 in a field of 8 becomes "0000644"; the payload
    // size 200000 in a field of 12 becomes "00000606500".
    auto octal = [&header](int offset, int width, qint64 value) {
      const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
      std::memcpy(header.data() + offset, digits.constData(), width - 1);
    };
    octal(100, 8, 0644);
    octal(124, 12, content.size());
    // A modification time of zero keeps the archive's bytes the same on each run.
    octal(136, 12, 0);
    header[156] = '0';
    // The literal is split on purpose: written together, "\000" would be read as one octal escape
    // and the version digits would be lost. The length is given explicitly because of the NUL in
    // the middle.
    std::memcpy(header.data() + 257,
                "ustar\0"
                "00",
                8);
    // The checksum is defined over the header with its own field filled with eight spaces, so this
    // must come after the other fields are written and before the sum.
    std::memset(header.data() + 148, ' ', 8);
    qint64 sum = 0;
    // The cast matters where char is signed: bytes of 128 and above would otherwise be subtracted.
    for (char c : header) sum += static_cast<unsigned char>(c);
    // Six octal digits, then a NUL at 154; the space that ends the field at 155 is left over from
    // the fill above.
    std::memcpy(header.data() + 148, QByteArray::number(sum, 8).rightJustified(6, '0').constData(), 6);
    header[154] = '\0';
    QByteArray out = header + content;
    // Pads the content to a multiple of 512: 20 bytes get 492 more, 200000 get 192. The outer
    // remainder turns a full 512 into 0 when the content already fits exactly.
    return out + QByteArray((512 - content.size() % 512) % 512, '\0');
  };
  QByteArray payload(200000, '\0');
  // Because 31 is odd, each run of 256 bytes holds every byte value once, zeros and line ends
  // included. An upload that treated the file as text would change the hash.
  for (int i = 0; i < payload.size(); ++i) payload[i] = char((i * 31) & 0xFF);
  // The metadata comes before the large payload, and two zero blocks mark the end of the archive.
  return entry("update/metadata.json", "{\"version\":\"" + version.toUtf8() + "\"}") +
         entry("update/rootfs.img", payload) + QByteArray(1024, '\0');
}

// Follows an update file from the drop to the fake's update address, with a firmware change while
// the dialog is open, and then repeats the upload against a server that answers with an error.
TEST_F(FirstPrintFile, ADroppedUpdateFileIsUploadedByteForByteOnceTheFirmwareTakesIt) {
  navigator.setContext(&window);
  FakePrinterLink link("127.0.0.41", "2.1.11");
  LogCapture log;
  const QString path = dir.path() + "/printer.kvupdate";
  const QByteArray bytes = updateFile("2.1.50");
  {
    // The inner block closes the file, so its content is on disk before the reader opens it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  std::unique_ptr<AppUpdateFileReader> updates;
  PreparePage* page = showPageReadingUpdates(link, updates);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->sideBar() != nullptr; }, kWait));

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});
  QWidget* area = page->sideBar()->previewArea();
  // The events are sent straight to the preview area, in the order a real drag has. Both keep a
  // pointer to `mime`, which therefore has to outlive them.
  QDragEnterEvent enter(area->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(area->width() / 2.0, area->height() / 2.0), Qt::CopyAction, &mime, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(area, &drop);
  // sendEvent returns after the drop has been handled, and there is no wait here: the dialog must
  // have been opened during the drop itself.
  FirmwareUploadDialog* dialog = window.findChild<FirmwareUploadDialog*>();
  ASSERT_NE(dialog, nullptr) << log.lines().filter("Update").join("\n").toStdString()
                             << log.lines().filter("Drop").join("\n").toStdString();
  EXPECT_EQ(dialog->windowTitle(), "Update to version 2.1.50");
  EXPECT_FALSE(dialog->uploadButton()->isEnabled()) << "2.1.11 does not take update files";
  link.reportFirmware("2.1.12");
  // No wait is needed because reportFirmware flushes the pending refreshes. It is the dialog
  // already open that must become usable, not a new one.
  ASSERT_TRUE(dialog->uploadButton()->isEnabled());
  QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
  EXPECT_EQ(dialog->textResult(), "UPLOAD");
  ASSERT_TRUE(QTest::qWaitFor([&] { return link.fake->http().updates().contains("printer.kvupdate"); }, kWait));
  const auto& request = link.fake->http().requests().back();
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.target, "/update");
  // Size and hash are compared separately, so a failure shows whether bytes were lost or altered.
  EXPECT_EQ(request.partBytes, bytes.size());
  EXPECT_EQ(request.partSha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));

  // A refused upload says so in the message bar.
  link.fake->http().faults.status = 500;
  updates->readUpdate(path);
  dialog = nullptr;
  // The first dialog may still be among the window's children, so the visible one is taken.
  for (auto* d : window.findChildren<FirmwareUploadDialog*>()) {
    if (d->isVisible()) dialog = d;
  }
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return MessageBar::of(&window)->isShowing(); }, kWait));
  EXPECT_TRUE(MessageBar::of(&window)->message().startsWith("Upload failed: "))
      << MessageBar::of(&window)->message().toStdString();
  // A failed upload must clear the progress as well, not just report the error.
  EXPECT_FALSE(state.progress());
}

// An empty update file chosen with "Load image" says why it cannot be read, and the image that
// was loaded before stays as it was shown: its preview, its name and its size.
TEST_F(FirstPrintFile, AnEmptyUpdateFileShowsItsErrorAndTheImageStays) {
  navigator.setContext(&window);
  FakePrinterLink link("127.0.0.42", "2.1.12");
  const QString empty = dir.path() + "/update.kvupdate";
  {
    QFile file(empty);
    // Opening for writing creates the file; nothing is written, so it stays at zero bytes.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  std::unique_ptr<AppUpdateFileReader> updates;
  PreparePage* page = showPageReadingUpdates(link, updates);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->sideBar() != nullptr; }, kWait));
  QTest::mouseClick(page->sideBar()->openButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.preview().has_value() && !state.busy(); }, kWait));
  // Taken before the failed attempt, to be compared with the state after it.
  const auto name = state.imageName();
  const auto width = state.naturalWidth();

  // The same button and picker now deliver the empty update file, so it takes the way of a user's
  // second choice.
  picker.image = empty;
  QTest::mouseClick(page->sideBar()->openButton(), Qt::LeftButton);
  QDialog* error = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QDialog* d : window.findChildren<QDialog*>()) {
          if (d->isVisible() && d->objectName() == "prepareErrorDialog") error = d;
        }
        return error != nullptr;
      },
      kWait));
  EXPECT_EQ(error->findChild<QLabel*>("title")->text(), "Error reading update file");
  EXPECT_EQ(error->findChild<QLabel*>("content")->text(), "the file is empty, not an update archive");
  EXPECT_EQ(window.findChild<FirmwareUploadDialog*>(), nullptr);
  EXPECT_FALSE(state.busy());
  EXPECT_TRUE(state.preview().has_value());
  EXPECT_EQ(state.imageName(), name);
  EXPECT_EQ(state.naturalWidth(), width);
  delete error;
}

// Carries one file through the whole flow: uploaded, chosen in the printer's list, started from
// the main page and seen as a running job. The pages share the printer model, the app state and
// the print options, so a choice made on one page is visible to the next.
TEST_F(FirstPrintFile, IsSelectedPrintedAndFollowedToThePrintStep) {
  navigator.setContext(&window);
  FakePrinterLink link("127.0.0.42", "2.1.21");
  openAndUpload(*link.model);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return link.model->filesystem() && link.model->filesystem()->uploadfiles().contains("my first wall.korvane");
      },
      kWait));

  // The options and the main page's flow store as the application installs them.
  auto prefs = std::make_shared<FakePreferenceStore>();
  auto options = loadPrintOptions(prefs);
  // Links the file list to the print options: the click on a tile is expected to reach `options`
  // through it, and from there the preference store.
  OptionsFileSelection selection(*options);
  AppState& appState = link.env.appState;
  FileSelectionPageStores stores;
  stores.prepare.state = &state;
  stores.prepare.settings = &settings;
  stores.prepare.printer = link.model.get();
  stores.prepare.picker = &picker;
  stores.prepare.selection = &selection;
  stores.list = {&settings, link.model.get(), &selection, &navigator, nullptr, 1200};
  stores.bar = {&state, &settings, link.model.get(), &selection, &navigator};
  auto* files = new FileSelectionPage(stores, &window);
  files->resize(window.size());
  files->show();
  ASSERT_NE(files->fileList(), nullptr);
  PrintFileTile* tile = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The tiles are searched anew on each pass, since the list may be rebuilt while the
        // printer's reports come in.
        for (PrintFileTile* t : files->fileList()->tilesOf(0)) {
          if (t->fileId() == "my first wall.korvane") tile = t;
        }
        return tile != nullptr;
      },
      kWait));
  EXPECT_EQ(tile->titleLabel()->text(), "my first wall");
  QTest::mouseClick(tile, Qt::LeftButton);
  EXPECT_EQ(options->selectedFile(), QString("my first wall.korvane"));
  EXPECT_EQ(prefs->values.value("selectedFile").toString(), "my first wall.korvane");

  // The main page's print button on the print step, wired as the application installs it.
  HomeActions actions;
  // Captures locals by reference, so the link, the options and the navigator must live as long as
  // the button can be clicked.
  actions.openPrintStart = [&](QWidget* context) -> QDialog* {
    PrintStartStores services;
    services.options = options.get();
    services.printer = link.model.get();
    services.appState = &appState;
    services.navigator = &navigator;
    return openPrintStartDialog(context, services);
  };
  MainPageStores mainStores;
  mainStores.appState = &appState;
  mainStores.printer = link.model.get();
  mainStores.printOptions = options.get();
  mainStores.settings = &settings;
  mainStores.actions = &actions;
  mainStores.navigator = &navigator;
  auto* main = new MainPage(mainStores, &window);
  main->resize(window.size());
  main->show();
  appState.setCurrentIndex(kPrintStepIndex);
  auto* print = main->findChild<QAbstractButton*>("printButton");
  ASSERT_NE(print, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return print->isVisible(); }, kWait));
  QTest::mouseClick(print, Qt::LeftButton);
  ASSERT_TRUE(appState.printStartOpen());
  // Whatever the fake reports for wall distance and inks, the user goes on in each dialog.
  for (int i = 0; i < 3; ++i) {
    // Up to three rounds, for the start dialog and the two warnings that may follow it. Each round
    // answers the dialog that is visible now, and the loop ends early when none is left.
    QDialog* shown = nullptr;
    for (auto* d : window.findChildren<PrintFlowDialog*>()) {
      if (d->isVisible()) shown = d;
    }
    if (!shown) break;
    if (auto* start = qobject_cast<PrintStartDialog*>(shown)) {
      QTest::mouseClick(start->startButton(), Qt::LeftButton);
    } else if (auto* off = qobject_cast<DistanceControlOffDialog*>(shown)) {
      QTest::mouseClick(off->ignoreButton(), Qt::LeftButton);
    } else if (auto* ink = qobject_cast<InkTemperatureWarningDialog*>(shown)) {
      QTest::mouseClick(ink->ignoreButton(), Qt::LeftButton);
    }
    // Carries out pending deleteLater calls, so a dialog closed and queued for deletion in this
    // round is not found again in the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !link.fake->commandsOf(k5::DeviceMessage::kPrintjobCreate).isEmpty(); }, kWait));
  const auto job = link.fake->commandsOf(k5::DeviceMessage::kPrintjobCreate).front().message.printjobcreate();
  EXPECT_EQ(job.fileid(), "my first wall.korvane");
  // The test changes no print option itself, so the single pass comes from the options as they
  // were loaded.
  EXPECT_EQ(job.passcount(), 1u);
  EXPECT_FALSE(job.simulation());
  // The printer's print updates move the main page to the print step.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !link.env.pages.empty(); }, kWait))
      << link.model->printUpdate().ShortDebugString() << (link.model->connected() ? "" : ", disconnected");
  EXPECT_EQ(link.env.pages.front(), kPrintStepIndex);
  EXPECT_TRUE(appState.printProgressShown());
  EXPECT_TRUE(QTest::qWaitFor([&] { return printJobActive(*link.model); }, kWait));
  EXPECT_FALSE(print->isVisible()) << "no second start while the job runs";
}

// Deletes a file through its tile's menu and checks both directions: the command that reaches the
// printer, and the list that shrinks afterwards. It needs no image or preparation state, so it
// builds its own window instead of using the fixture.
TEST(PrinterFileList, ADeleteReachesTheFakePrinterAndTheListFollowsItsReport) {
  QWidget window;
  window.resize(1200, 800);
  new AppLocalizationsScope(QStringLiteral("en"), &window);
  RootNavigator navigator;
  navigator.setContext(&window);
  FakePrinterLink link("127.0.0.43", "2.1.19");
  k5::filesystem::FileInfo keep;
  keep.set_fileid("keep");
  keep.set_filename("keep.korVane");
  keep.set_processingtime(2);
  k5::filesystem::FileInfo gone;
  // The id differs from the file name and holds a space and a "#", so the check of the command
  // shows that the id itself is sent, unchanged.
  gone.set_fileid("gone #1");
  gone.set_filename("gone.korVane");
  gone.set_processingtime(1);
  link.fake->simulation().addUploadedFiles({keep, gone}, true);
  auto prefs = std::make_shared<FakePreferenceStore>();
  auto options = loadPrintOptions(prefs);
  OptionsFileSelection selection(*options);
  auto* list =
      new PrintFileList({&link.env.settings, link.model.get(), &selection, &navigator, nullptr, 1200}, &window);
  list->resize(600, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->tilesOf(0).size() == 2; }, kWait));
  // Second in the list: its processing time is 1 and that of "keep" is 2. The check of the id
  // guards against deleting the wrong file if the order changes.
  PrintFileTile* tile = list->tilesOf(0).at(1);
  ASSERT_EQ(tile->fileId(), "gone #1");
  QTest::mouseClick(tile->menuButton(), Qt::LeftButton);
  ASSERT_NE(tile->shownMenu(), nullptr);
  tile->shownMenu()->actions().at(0)->trigger();
  DeletePrintFileDialog* dialog = nullptr;
  // Looked up directly after the menu action, so the confirmation must open while the action is
  // handled. Nothing is sent to the printer before its button is clicked.
  for (auto* d : window.findChildren<DeletePrintFileDialog*>()) {
    if (d->isVisible()) dialog = d;
  }
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !link.fake->commandsOf(k5::DeviceMessage::kDeleteFile).isEmpty(); }, kWait));
  EXPECT_EQ(link.fake->commandsOf(k5::DeviceMessage::kDeleteFile).front().message.deletefile().fileid(), "gone #1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->tilesOf(0).size() == 1; }, kWait)) << "the printer's new report";
  EXPECT_EQ(list->tilesOf(0).at(0)->fileId(), "keep");
}

}  // namespace
}  // namespace kv::test
