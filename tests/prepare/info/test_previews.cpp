// Previews of stored files: from the fake printer's HTTP side (with the loading ring, the
// fallback, and ids that need encoding), from the simulated printer's example images, and the
// white-layer toggles of the thumbnail and of the local preview.
#include "prepare_fixtures.h"
#include "support/page_fixture.h"

#include "foundation/widgets/image_views.h"
#include "support/download_checks.h"
#include "l10n/app_localizations_scope.h"
#include "prepare/info/preview_views.h"
#include "printer/simulation/printer_mock.h"
#include "printer/simulation/core/scheduler.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QTextLayout>
#include <QWheelEvent>

namespace kv::test {
namespace {

// A double click as a platform delivers it: press, release, the double-click press, release.
// (QTest's mouseDClick sends the double-click press alone.)
inline void userDoubleClick(QWidget* widget, QPoint at = {}) {
  // The plain click comes first, so a widget that acts on single clicks has already reacted when
  // the double-click press arrives. The last release ends the sequence with the button up. A
  // default point is null, which QTest takes as the widget's centre.
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// Each test gets its own fake printer, model and screen. Members are destroyed in reverse order,
// so the model goes before the link that made it, and the screen, which parents the views, goes
// last. Tests therefore create views with plain new and leave them to the screen.
class Previews : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter is static because gtest builds a new fixture object for each test. The first
    // test run in a process gets 80, the next one 81, so two links never share a number.
    static int next = 80;
    link = std::make_unique<FakeLink>(next++);
    // A fatal failure here leaves SetUp before the model is made. gtest then skips the test body,
    // so no test runs with a null model.
    ASSERT_TRUE(link->started);
    model = link->model();
  }

  // Builds the view through the model, as the pages do, and not through the view's constructor. It
  // returns a value, so it can only use EXPECT: a widget of another type is recorded as a failure
  // and the caller gets null.
  NetworkImageView* view(const QString& id, bool white = false, bool withFallback = false) {
    PreviewViewOptions options;
    options.white = white;
    // The option stays unset unless asked for, so one helper covers both outcomes of a failed
    // load: the label made here, or no fallback view at all.
    if (withFallback) options.fallback = [](QWidget* parent) { return new QLabel("fallback", parent); };
    auto* widget = model->printerPreviewImage(id, options, host.screen.get());
    auto* network = qobject_cast<NetworkImageView*>(widget);
    EXPECT_NE(network, nullptr);
    return network;
  }

  DialogHost host;
  QTemporaryDir dir{testTemp() + "/preview-XXXXXX"};
  std::unique_ptr<FakeLink> link;
  std::unique_ptr<NetworkPrinterModel> model;
};

TEST_F(Previews, AStoredFileServesItsPreviewWhateverItsIdHolds) {
  const QString file = makePrintFile(dir.path(), "stored.korvane", 50, 50);
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  // Apart from the plain one, each id holds a character with a meaning in URLs. Unencoded,
  // "what?x=1" would become the path /preview/what with the query x=1, and the printer would look
  // for a different file.
  for (const QString& id :
       {QString("plain"), QString("a/b"), QString("what?x=1"), QString("hash#tag"), QString("sp ace")}) {
    QString error;
    ASSERT_TRUE(link->fake->http().addFile(id, bytes, &error)) << error.toStdString();
    NetworkImageView* v = view(id);
    // No events have been processed since the view was made, so its request cannot have finished
    // yet and the loading state can be read reliably.
    EXPECT_EQ(v->state(), NetworkImageView::State::Loading);
    // isVisibleTo asks whether the ring would show if the view did, so this holds even while the
    // screen itself is not shown.
    EXPECT_TRUE(v->ring()->isVisibleTo(v));
    // Waiting for the end of Loading, and not for Loaded, lets a failed load stop the wait at
    // once. The check below can then print the view's own failure text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->state() != NetworkImageView::State::Loading; }, kWait))
        << id.toStdString();
    EXPECT_EQ(v->state(), NetworkImageView::State::Loaded) << id.toStdString() << " " << v->failure().toStdString();
    EXPECT_FALSE(v->image().isNull());
    // Decoding the path must give back the id exactly, while the next check makes sure that no
    // part of it slipped into the query or the fragment.
    EXPECT_EQ(v->url().path(QUrl::FullyDecoded), "/preview/" + id);
    EXPECT_FALSE(v->url().hasQuery() || v->url().hasFragment()) << id.toStdString();
  }
}

TEST_F(Previews, APreviewIsReadAsItArrivesAndOneOverTheLimitIsRefusedBeforeItEnds) {
  const QString file = makePrintFile(dir.path(), "held.korvane", 50, 50);
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  ASSERT_TRUE(link->fake->http().addFile("held", in.readAll()));
  link->fake->http().faults.holdAfter = 40;  // the answer stops there until released
  const QUrl url = model->httpUrl("/preview/held");

  // The limit of 30 lies below the 40 at which the answer is held. The view must fail on what has
  // arrived so far; one that checked the size only at the end would stay in Loading until the wait
  // ran out.
  auto* small = new NetworkImageView(url, std::nullopt, {}, host.screen.get(), 30, &link->env.network);
  ASSERT_TRUE(QTest::qWaitFor([&] { return small->state() != NetworkImageView::State::Loading; }, kWait));
  EXPECT_EQ(small->state(), NetworkImageView::State::Failed);
  EXPECT_EQ(small->failure(), "the image is larger than 30 bytes");
  EXPECT_TRUE(small->image().isNull());

  auto* whole = new NetworkImageView(url, std::nullopt, {}, host.screen.get(), NetworkImageView::kDefaultByteLimit,
                                     &link->env.network);
  // The count includes the answer to the refused view, so 2 means that the second one has been
  // stopped as well. Only then does the Loading state below show a view waiting in the middle of
  // its image.
  ASSERT_TRUE(QTest::qWaitFor([&] { return link->fake->http().heldCount() == 2; }, kWait));
  EXPECT_EQ(whole->state(), NetworkImageView::State::Loading);
  expectBoundedReplies(link->env.network);
  // Until this call neither answer can end, so the bounded-replies check above runs while the
  // second view's reply is still open.
  link->fake->http().releaseHeld();
  ASSERT_TRUE(QTest::qWaitFor([&] { return whole->state() != NetworkImageView::State::Loading; }, kWait));
  EXPECT_EQ(whole->state(), NetworkImageView::State::Loaded) << whole->failure().toStdString();
}

TEST_F(Previews, APreviewWithoutALengthStillLoadsAndAMissingOneFallsBack) {
  const QString file = makePrintFile(dir.path(), "nolength.korvane", 50, 50);
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  ASSERT_TRUE(link->fake->http().addFile("nolength", in.readAll()));
  // With no length announced, the view can learn the size only from the bytes it receives. Loading
  // must not depend on that header.
  link->fake->http().faults.previewNoLength = true;
  NetworkImageView* loaded = view("nolength");
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded->state() != NetworkImageView::State::Loading; }, kWait));
  EXPECT_EQ(loaded->state(), NetworkImageView::State::Loaded);

  // No file was added under this id, so the request fails and the view has to put the given
  // fallback in its place.
  NetworkImageView* missing = view("gone", true, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return missing->state() == NetworkImageView::State::Failed; }, kWait));
  ASSERT_NE(missing->fallbackView(), nullptr);
  EXPECT_EQ(static_cast<QLabel*>(missing->fallbackView())->text(), "fallback");
  // The same missing id without a fallback: the view still ends in Failed, but offers no fallback
  // view. The last request recorded shows that this view did ask the printer and was not failed
  // beforehand.
  NetworkImageView* icon = view("gone");
  ASSERT_TRUE(QTest::qWaitFor([&] { return icon->state() == NetworkImageView::State::Failed; }, kWait));
  EXPECT_EQ(icon->fallbackView(), nullptr) << "an error icon";
  EXPECT_EQ(link->fake->http().requests().back().target, "/preview/gone");
}

TEST_F(Previews, NoPreviewIsAskedForWithoutAFileId) {
  // The failure is waited for and not read at once, so the test holds whether the view fails while
  // it is built or on a later turn of the event loop.
  NetworkImageView* none = view("");
  ASSERT_TRUE(QTest::qWaitFor([&] { return none->state() == NetworkImageView::State::Failed; }, kWait));
  EXPECT_EQ(none->fallbackView(), nullptr) << "the error icon";
  // The white variant with a fallback is tried too, since neither option may cause a request for
  // an empty id.
  NetworkImageView* white = view("", true, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return white->state() == NetworkImageView::State::Failed; }, kWait));
  QTest::qWait(100);  // in which no request, should one have gone out, may reach the printer
  EXPECT_TRUE(link->fake->http().requests().isEmpty()) << link->fake->http().requests().value(0).target.toStdString();
}

TEST_F(Previews, TheThumbnailsRingStopsAndHidesOnceItsPreviewHasLoadedAndItZooms) {
  const QString file = makePrintFile(dir.path(), "ring.korvane", 50, 50);
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  ASSERT_TRUE(link->fake->http().addFile("ring", in.readAll()));
  auto* thumbnail = new PrinterFileThumbnail("ring", model.get(), host.screen.get());
  thumbnail->resize(300, 200);
  // The checks below use isVisible, which is true only when every ancestor is shown too, so the
  // screen has to be shown before the thumbnail's parts are judged.
  host.screen->show();
  thumbnail->show();
  auto* ring = qobject_cast<ProgressRing*>(thumbnail->ring());
  ASSERT_NE(ring, nullptr);
  auto* color = qobject_cast<NetworkImageView*>(thumbnail->colorView());
  ASSERT_NE(color, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return color->state() != NetworkImageView::State::Loading; }, kWait));
  // The colour view has changed its state by now, but the thumbnail may react through queued
  // events. They are run before its ring and zoom view are checked.
  drainEvents();
  EXPECT_EQ(color->state(), NetworkImageView::State::Loaded);
  EXPECT_FALSE(ring->isVisible()) << "nothing turns behind a loaded preview";
  // Hidden and stopped are checked separately, for the thumbnail's ring and for the colour view's
  // own: a hidden ring that kept turning would go on costing repaints or timer events.
  EXPECT_FALSE(ring->isTurning());
  EXPECT_FALSE(color->ring()->isTurning());
  ZoomableImageView* zoom = thumbnail->zoomView();
  ASSERT_TRUE(zoom->isVisible());
  EXPECT_FALSE(zoom->image().isNull());
  // Zoom out with the wheel as far as it goes: never below 0.1; a double click fits again.
  for (int i = 0; i < 30; ++i) {
    // An angle delta of -120 is one notch of a common wheel, turned towards the user. Thirty of
    // them are meant to run well past the minimum, so the scale must stop exactly there.
    QWheelEvent wheel(QPointF(50, 50), zoom->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(zoom, &wheel);
  }
  EXPECT_DOUBLE_EQ(zoom->scale(), ZoomableImageView::kMinScale);
  userDoubleClick(zoom);
  EXPECT_DOUBLE_EQ(zoom->scale(), 1.0);
  // The sequence includes an ordinary click, which taken alone shows the white layer. By its end
  // the colour layer must be the chosen one again.
  EXPECT_FALSE(thumbnail->whiteLayer()) << "a double click changes only the view";
  QTest::mouseClick(zoom, Qt::LeftButton);
  EXPECT_TRUE(thumbnail->whiteLayer()) << "a tap shows the white layer";
  auto* white = qobject_cast<NetworkImageView*>(thumbnail->whiteView());
  // The white layer is a view with a loading state of its own, so the thumbnail's ring is checked
  // a second time once that view is done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return white->state() != NetworkImageView::State::Loading; }, kWait));
  drainEvents();
  EXPECT_FALSE(ring->isVisible());
}

TEST_F(Previews, AViewThatGoesAbortsItsRequest) {
  link->fake->http().faults.stall = true;
  NetworkImageView* v = view("slow");
  // The request must have reached the printer before the view is deleted; otherwise there would be
  // nothing in flight to abort. The stall keeps the answer from arriving first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !link->fake->http().requests().isEmpty(); }, kWait));
  delete v;
  // Anything still queued for the deleted view would be delivered here. The test passes by getting
  // through this without a crash, as there is no view left to ask.
  drainEvents();
  SUCCEED();
}

TEST_F(Previews, ARefusedPrinterAddressGivesAFailedViewAndNothingIsSent) {
  // A stored address the settings refuse: the model forms no URL and opens no connection.
  kv::test::LoadedSettings refused({{"printerUrl", QString("not a host")}});
  auto options = link->options();
  // The lambda holds a reference, so the settings are declared before the model and outlive it.
  // The same goes for the counter that the channel factory increments.
  options.services.appSettings = [&refused] { return refused.settings.get(); };
  int attempts = 0;
  options.channelFactory = [&attempts]() -> std::unique_ptr<kv::PrinterChannel> {
    ++attempts;
    return nullptr;
  };
  NetworkPrinterModel bare(options);
  EXPECT_FALSE(bare.httpUrl(QStringLiteral("/preview")).isValid());
  auto* v = qobject_cast<NetworkImageView*>(bare.printerPreviewImage("x", {}, host.screen.get()));
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return v->state() == NetworkImageView::State::Failed; }, kWait));
  // Three link checks, run by hand rather than waited for: none makes an attempt.
  for (int check = 0; check < 3; ++check) {
    bare.checkConnection();
    drainEvents();
  }
  // The factory would return null, yet it is never reached: the address is refused before a
  // channel is asked for.
  EXPECT_EQ(attempts, 0);
  EXPECT_EQ(bare.generation(), 0u);
}

TEST(MockPreviews, TheSimulatedPrinterAnswersFromItsExampleImages) {
  // The chameleon gives its ordinary picture even when the white layer is asked for, while the
  // snail has a separate white file. An unknown name such as "mine.korvane" gets the logo.
  EXPECT_EQ(PrinterMock::previewAsset("chameleon", true), "images/examples/Chameleon.jpg");
  EXPECT_EQ(PrinterMock::previewAsset("fox", false), "images/examples/Fox.jpg");
  EXPECT_EQ(PrinterMock::previewAsset("snail", false), "images/examples/Strawberry Snail.jpg");
  EXPECT_EQ(PrinterMock::previewAsset("snail", true), "images/examples/Strawberry Snail_white.jpg");
  EXPECT_EQ(PrinterMock::previewAsset("mine.korvane", false), "images/3.0x/korVane_logo.png");
  PrinterMock::Options options;
  options.scheduler = std::make_shared<sim::ManualScheduler>();
  options.applicationSupportDirectory = [] { return QString(); };
  PrinterMock mock(options);
  // Declared after the mock, the parent widget is destroyed first and takes the views with it
  // while the mock still exists.
  QWidget host;
  for (const QString& id : {QString("chameleon"), QString("fox"), QString("snail"), QString("other")}) {
    // The simulated printer gives a plain fitted view and not a network one, so the image can be
    // checked at once, without a wait.
    auto* view = qobject_cast<FittedImageView*>(mock.printerPreviewImage(id, {}, &host));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->image().isNull()) << id.toStdString();
  }
}

TEST(Thumbnails, ATapTogglesTheWhiteLayerOfAPrinterFileAndOfTheLocalPreview) {
  PrinterMock::Options options;
  options.scheduler = std::make_shared<sim::ManualScheduler>();
  options.applicationSupportDirectory = [] { return QString(); };
  PrinterMock mock(options);
  DialogHost host;
  auto* thumbnail = new PrinterFileThumbnail("snail", &mock, host.screen.get());
  thumbnail->resize(300, 200);
  host.screen->show();
  thumbnail->show();
  EXPECT_FALSE(thumbnail->whiteLayer());
  // Copies of an image keep the same cache key as long as none is modified, so equal keys show
  // that the zoom view holds the very image of that layer, with no pixels compared.
  const auto imageOf = [](QWidget* layer) { return qobject_cast<FittedImageView*>(layer)->image().cacheKey(); };
  EXPECT_EQ(thumbnail->shownLayer(), thumbnail->colorView());
  ASSERT_TRUE(thumbnail->zoomView()->isVisible()) << "the loaded colour preview, zoomable";
  EXPECT_EQ(thumbnail->zoomView()->image().cacheKey(), imageOf(thumbnail->colorView()));
  EXPECT_FALSE(thumbnail->ring()->isVisible()) << "the examples need no loading";
  // This click goes to the thumbnail itself, while the test of the loading ring clicks the zoom
  // view inside it. Both must toggle the layer.
  QTest::mouseClick(thumbnail, Qt::LeftButton);
  EXPECT_TRUE(thumbnail->whiteLayer());
  EXPECT_EQ(thumbnail->shownLayer(), thumbnail->whiteView());
  EXPECT_EQ(thumbnail->zoomView()->image().cacheKey(), imageOf(thumbnail->whiteView()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnail->measuredSize().has_value(); }, kWait));

  QImage color(20, 10, QImage::Format_RGB32);
  color.fill(Qt::red);
  QImage white(20, 10, QImage::Format_RGB32);
  white.fill(Qt::white);
  PreviewPair pair;
  QBuffer c(&pair.color);
  c.open(QIODevice::WriteOnly);
  color.save(&c, "PNG");
  // The optional has to hold an array before the buffer below takes its address; dereferencing it
  // while empty would be undefined.
  pair.white = QByteArray();
  QBuffer w(&*pair.white);
  w.open(QIODevice::WriteOnly);
  white.save(&w, "PNG");
  auto* preview = new PreviewImage(pair, host.screen.get());
  preview->resize(200, 100);
  preview->show();
  // PNG is lossless, so the pixel comes back as exactly the red that was filled in, and one pixel
  // is enough to tell the two layers apart.
  EXPECT_EQ(preview->shownImage().pixelColor(0, 0), QColor(Qt::red));
  QTest::mouseClick(preview->imageView(), Qt::LeftButton);
  EXPECT_TRUE(preview->whiteView());
  EXPECT_EQ(preview->shownImage().pixelColor(0, 0), QColor(Qt::white));
  auto* empty = new PreviewImage(std::nullopt, host.screen.get());
  EXPECT_EQ(empty->noImageLabel()->text(),
            keepBracketsTogether(QStringLiteral("Click here to select or drag'n'drop an image (.tif .png .jpg)")));
}

// The no-image text's file types wrap as one word: in a narrow frame the line breaks before the
// bracket, never inside it, in any language's text.
TEST(NoImageText, TheFileTypesInBracketsWrapAsOneWord) {
  const QString types = QStringLiteral("(.tif .png .jpg)");
  for (const QString& text :
       {QStringLiteral("Click here to select or drag'n'drop an image (.tif .png .jpg)"),
        QStringLiteral("ここをクリックして画像を選択するか、ドラッグ＆ドロップしてください (.tif .png .jpg)"),
        QStringLiteral("여기를 클릭하여 이미지를 선택하거나 끌어다 놓으십시오 (.tif .png .jpg)")}) {
    SCOPED_TRACE(text.toStdString());
    const QString kept = keepBracketsTogether(text);
    // The text before the bracket must come through unchanged: ordinary spaces there still give
    // the line its places to break.
    EXPECT_EQ(kept.left(kept.indexOf(QLatin1Char('('))), text.left(text.indexOf(QLatin1Char('('))));
    // Only the two spaces inside the bracket become no-break spaces (U+00A0), so the 16 characters
    // keep their number and positions.
    EXPECT_EQ(kept.mid(kept.indexOf(QLatin1Char('('))), QString(types).replace(QLatin1Char(' '), QChar(0x00A0)));
    for (int width : {120, 180, 240, 300}) {
      QTextLayout layout(kept, QApplication::font());
      QTextOption option;
      // This mode breaks at word boundaries only. A bracket wider than the line then runs over the
      // edge and is not split, which keeps the check valid for the narrow widths too.
      option.setWrapMode(QTextOption::WordWrap);
      layout.setTextOption(option);
      layout.beginLayout();
      int open = -1, close = -1;
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it must be set before the line's
        // length is read and before the next line is created. An invalid line means the text is
        // used up.
        line.setLineWidth(width);
        const int start = line.textStart(), end = start + line.textLength();
        const int at = int(kept.indexOf(QLatin1Char('(')));
        if (at >= start && at < end) open = line.lineNumber();
        // Each text ends with its closing bracket, so the last character stands for it. In a text
        // of n characters the bracket opens at n - 16 and closes at n - 1, and both must fall on
        // one line.
        if (kept.size() - 1 >= start && kept.size() - 1 < end) close = line.lineNumber();
      }
      layout.endLayout();
      EXPECT_EQ(open, close) << width;
    }
  }
  // The frame's own text is kept so, in every language.
  for (const char* language : {"en", "ja", "ko"}) {
    QWidget screen;
    // The scope is attached to the screen before the frame is made, so the frame can find its
    // language among its ancestors as it builds its text.
    new AppLocalizationsScope(QString::fromLatin1(language), &screen);
    auto* frame = new PreviewImage(std::nullopt, &screen);
    auto* label = frame->findChild<QLabel*>(QStringLiteral("noImage"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QString(types).replace(QLatin1Char(' '), QChar(0x00A0)))) << language;
  }
}

}  // namespace
}  // namespace kv::test
