/*
 * Builds small display widgets one at a time, drives them with synthetic input or setters, and
 * checks the result through getters, signal spies and pixels read from rendered images. Most tests
 * stand alone, but they share the application-wide current theme, so a test that changes it either
 * applies light again at its end or works under a ScopedTheme. Widgets whose colours are compared
 * are created after the theme is set, because the expected colour is read from
 * AppTheme::current(). Events sent directly take effect before the call returns, while
 * timer-driven changes are awaited with QTest::qWaitFor, whose 30-second limit costs time only on
 * failure.
 */
#include "foundation/theme.h"
#include "foundation/widgets/app_icon.h"
#include "foundation/widgets/badge.h"
#include "foundation/widgets/busy_spinner.h"
#include "foundation/widgets/card_tile.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/flow_layout.h"
#include "foundation/widgets/icon_button.h"
#include "foundation/widgets/image_views.h"
#include "foundation/widgets/long_press_tooltip.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/widgets/progress_bar.h"
#include "foundation/widgets/toggle_switch.h"
#include "support/widget_test_support.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>

namespace kv::test {
namespace {

// A double click as a platform delivers it: press, release, the double-click press, release.
// (QTest's mouseDClick sends the double-click press alone.)
inline void userDoubleClick(QWidget* widget, QPoint at = {}) {
  // A null point makes QTest use the widget's centre, so leaving out the position, or passing (0,
  // 0), clicks in the middle.
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// A 40-pixel square centred in an 80-pixel width covers columns 20 to 59, so column 5 lies outside
// it and column 25 lies just inside its left edge.
TEST(AppIcon, RendersInsideItsBoxWithItsProportions) {
  const QImage image = renderAppIcon(QSize(80, 40));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(80, 40));
  // The square icon fits the height: the outer columns stay transparent.
  EXPECT_EQ(qAlpha(image.pixel(5, 20)), 0);
  EXPECT_GT(qAlpha(image.pixel(25, 20)), 0);  // the square's left part, beside the letter
}

// The top bar's strip and the dark surface took the dark icon at about 1.1:1: it vanished.
TEST(AppIcon, TakesTheFormThatStandsOutFromWhatIsBehindIt) {
  // Each row pairs a background with the icon resource expected on it. The loop checks the choice
  // by name and then measures the contrast of the rendered pixel, so swapped or redrawn artwork is
  // caught even when the right name is returned.
  const struct {
    QColor behind;
    const char* form;
  } cases[] = {
      {QColor(Qt::white), kAppIconResource},
      {AppTheme::light().colors().surface, kAppIconResource},
      {AppTheme::dark().colors().surface, kAppIconLightResource},
      {QColor(0x26, 0x32, 0x38), kAppIconLightResource},  // the top bar
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(appIconResourceFor(c.behind), c.form) << c.behind.name().toStdString();
    const QImage icon = renderAppIcon(QSize(80, 80), 1.0, c.behind).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(icon.isNull());
    const QColor square = icon.pixelColor(12, 40);  // the square left of the letter
    // The pixel must be opaque, since the contrast of a translucent one would say nothing about
    // what is seen once it is blended with the background. A failed ASSERT leaves the whole test,
    // so the remaining rows are then not tried.
    ASSERT_EQ(square.alpha(), 255);
    EXPECT_GE(contrastRatio(square, c.behind), kMinIconContrast) << c.behind.name().toStdString();
  }
  // Without a fill named, the current theme's surface decides: the about dialog in the dark theme.
  AppTheme::dark().apply(nullptr);
  // A default-constructed QColor is invalid, which is how a caller says that no fill is known.
  EXPECT_STREQ(appIconResourceFor(QColor()), kAppIconLightResource);
  // Applying light again checks the other branch and also leaves the global theme light for
  // whatever runs next in this process.
  AppTheme::light().apply(nullptr);
  EXPECT_STREQ(appIconResourceFor(QColor()), kAppIconResource);
}

TEST(AppLogo, PaintsTheIconsShapeInTheBackgroundColour) {
  AppLogo logo;
  logo.resize(100, 100);
  // A margin of 8 on each side of the 100-pixel widget leaves 100 - 2 * 8 = 84.
  EXPECT_EQ(logo.logoRect(), QRect(8, 8, 84, 84));
  QColor expected = AppTheme::current().colors().background;
  // rgb() reports the colour as opaque, so this compares only red, green and blue; the
  // transparency is checked separately on the next line.
  EXPECT_EQ(logo.logoColor().rgb(), expected.rgb());
  EXPECT_NEAR(logo.logoColor().alphaF(), 0.95, 0.01);
  const QImage tinted = recolouredAppIcon(QSize(84, 84), logo.logoColor()).convertToFormat(QImage::Format_ARGB32);
  const QColor centre = tinted.pixelColor(10, 42);  // beside the letter
  ASSERT_GT(centre.alpha(), 200);
  // The tolerance of 2 absorbs the rounding that comes from painting a slightly transparent colour
  // and converting the image format.
  EXPECT_NEAR(centre.red(), expected.red(), 2);
  EXPECT_NEAR(centre.green(), expected.green(), 2);
  EXPECT_NEAR(centre.blue(), expected.blue(), 2);
  EXPECT_EQ(qAlpha(tinted.pixel(0, 0)), 0);  // outside the rounded shape nothing is painted
}

TEST(LongPressTooltip, NeverBlocksItsChild) {
  auto* child = new QPushButton(QStringLiteral("Go"));
  LongPressTooltip wrapper(QStringLiteral("Moves the head"), child);
  wrapper.show();
  QSignalSpy clicked(child, &QPushButton::clicked);
  QTest::mouseClick(child, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_TRUE(child->toolTip().isEmpty());  // the child itself is unchanged
  EXPECT_EQ(wrapper.toolTip(), QStringLiteral("Moves the head"));
  EXPECT_FALSE(wrapper.isLongPressPending());  // a mouse press is no long press
}

TEST(LongPressTooltip, ATouchLongPressShowsTheMessage) {
  auto* child = new QPushButton(QStringLiteral("Go"));
  LongPressTooltip wrapper(QStringLiteral("Moves the head"), child);
  // The short delay keeps the test quick; the press below is held until the signal has arrived.
  wrapper.setLongPressMs(10);
  wrapper.show();
  QSignalSpy longPressed(&wrapper, &LongPressTooltip::longPressed);
  QSignalSpy clicked(child, &QPushButton::clicked);
  const QPointF at(5, 5);
  // The event is built by hand because its source matters: MouseEventSynthesizedByQt marks a mouse
  // event that Qt derived from a touch, which QTest::mousePress does not set. It goes to the
  // child, as real input would, so the wrapper has to notice it from there.
  QMouseEvent press(QEvent::MouseButtonPress, at, at, child->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier, Qt::MouseEventSynthesizedByQt);
  QApplication::sendEvent(child, &press);
  // sendEvent returns once the press is handled and no event loop has run since, so the long press
  // can only be pending here, not finished.
  EXPECT_TRUE(wrapper.isLongPressPending());
  EXPECT_TRUE(QTest::qWaitFor([&] { return longPressed.count() == 1; }, 30000));
  QMouseEvent release(QEvent::MouseButtonRelease, at, at, child->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier, Qt::MouseEventSynthesizedByQt);
  QApplication::sendEvent(child, &release);
  EXPECT_EQ(clicked.count(), 1);  // the child still got its tap
  // The tooltip is application-wide rather than owned by the wrapper, so it is taken down before
  // other tests run.
  QToolTip::hideText();
}

// The tile sits in the inner host, which itself sits in the outer one. The route must arrive at
// the inner host alone, so the search upwards has to stop at the first host it meets.
TEST(CardTile, PushesItsRouteOnTheNearestNavigator) {
  test::RecordingRouteHost outer;
  test::RecordingRouteHost inner(&outer);
  auto* tile = new CardTile(QStringLiteral("/advanced"), QStringLiteral("Advanced"), QIcon(), &inner);
  outer.show();
  tile->click();
  EXPECT_EQ(inner.pushed, std::vector<QString>{QStringLiteral("/advanced")});
  EXPECT_TRUE(outer.pushed.empty());
  EXPECT_EQ(tile->labelWidget()->text(), QStringLiteral("Advanced"));
}

// The icon button: its glyph in the surface's text colour unless told otherwise, faded while
// disabled, flat, and named for screen readers by its tooltip.
TEST(IconButton, DrawsItsGlyphInTheTextColourAndFadesWhenDisabled) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    IconButton plain(glyph::info, QStringLiteral("info"), QStringLiteral("More"), nullptr, {.pixelSize = 22});
    EXPECT_EQ(plain.objectName(), "info");
    EXPECT_EQ(plain.accessibleName(), "More");
    EXPECT_EQ(plain.toolTip(), "More");
    EXPECT_TRUE(plain.autoRaise());
    EXPECT_EQ(plain.iconSize(), QSize(22, 22));
    // Returns the most opaque pixel of the icon. Antialiased edges are partly transparent and
    // their colours are rounded, so only the solid core of the glyph gives a colour fit for an
    // exact comparison. A blank icon yields alpha 0.
    const auto strongest = [](const QIcon& icon, QIcon::Mode mode) {
      const QImage image = icon.pixmap(QSize(22, 22), 1.0, mode).toImage();
      QColor best(Qt::transparent);
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          if (c.alpha() > best.alpha()) best = c;
        }
      }
      return best;
    };
    const QColor text = AppTheme::current().colors().onSurface;
    EXPECT_EQ(strongest(plain.icon(), QIcon::Normal).rgb(), text.rgb());
    // If even the most opaque pixel stays below 200, the whole glyph is faded.
    EXPECT_LT(strongest(plain.icon(), QIcon::Disabled).alpha(), 200) << "faded";
    IconButton tinted(glyph::info, QStringLiteral("tinted"), {}, nullptr, {.color = QColor(Qt::red)});
    EXPECT_EQ(strongest(tinted.icon(), QIcon::Normal).rgb(), QColor(Qt::red).rgb());
  }
}

// A toggle shows its other state with another glyph in the same colour and size; a picture
// keeps its own colours.
TEST(IconButton, AnotherGlyphKeepsColourAndSizeAndAPictureItsOwnColours) {
  ScopedTheme theme;
  IconButton lock(glyph::link, QStringLiteral("lock"), {}, nullptr, {.color = QColor(Qt::red)});
  lock.setGlyph(glyph::linkOff);
  EXPECT_EQ(lock.glyph(), glyph::linkOff);
  // No size was given at construction, so 24 is the default, and changing the glyph must not alter
  // it.
  EXPECT_EQ(lock.iconSize(), QSize(24, 24));
  const QImage unlinked = lock.icon().pixmap(QSize(24, 24), 1.0).toImage();
  QColor strongest(Qt::transparent);
  for (int y = 0; y < unlinked.height(); ++y) {
    for (int x = 0; x < unlinked.width(); ++x) {
      if (unlinked.pixelColor(x, y).alpha() > strongest.alpha()) strongest = unlinked.pixelColor(x, y);
    }
  }
  EXPECT_EQ(strongest.rgb(), QColor(Qt::red).rgb()) << "still red";

  QPixmap blue(40, 40);
  blue.fill(Qt::blue);
  IconButton picture(QIcon(blue), QStringLiteral("picture"), QStringLiteral("Wider"), nullptr, 40);
  // A button made from a picture has no glyph, which is reported as 0.
  EXPECT_EQ(picture.glyph(), 0u);
  EXPECT_EQ(picture.iconSize(), QSize(40, 40));
  EXPECT_EQ(picture.accessibleName(), "Wider");
  EXPECT_TRUE(picture.autoRaise());
  EXPECT_EQ(picture.icon().pixmap(QSize(40, 40), 1.0).toImage().pixelColor(20, 20), QColor(Qt::blue));
}

TEST(ProgressBar, AFractionFillsItsShareAndOddValuesStayInRange) {
  ProgressBar bar;
  // The bar counts in thousandths: 0.5 gives 500 and 0.2504 gives 250.4, stored as 250. Values
  // below 0 or above 1 are held at the ends. NaN needs its own handling, because it compares false
  // with everything and slips through an ordinary clamp; it has to end up as 0.
  const std::pair<double, int> cases[] = {{0.5, 500}, {-1, 0}, {2, 1000}, {std::nan(""), 0}, {0.2504, 250}};
  for (const auto& [fraction, value] : cases) {
    bar.setFraction(fraction);
    EXPECT_EQ(bar.value(), value) << fraction;
  }
  bar.setBusy();
  // A maximum of 0 is the busy state, so the setFraction call that follows must bring back the
  // range of 1000 before 500 can be held.
  EXPECT_EQ(bar.maximum(), 0);
  bar.setFraction(0.5);
  EXPECT_EQ(bar.value(), 500) << "a fraction ends the busy look";
  EXPECT_EQ(bar.height(), ProgressBar::kBarHeight);
}

// The fill takes the primary colour, or the upload's blue, from the theme in both themes; the
// strip has no frame.
TEST(ProgressBar, TheFillFollowsTheToneInBothThemes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    const ColorScheme& colors = AppTheme::current().colors();
    QWidget host;
    host.resize(300, 100);
    auto* bar = new ProgressBar(&host);
    bar->setGeometry(10, 10, 200, ProgressBar::kBarHeight);
    auto* strip = new ProgressBar(&host, ProgressBar::Shape::strip);
    strip->setGeometry(10, 60, 200, 4);
    // Both bars are filled completely so that the sampled pixels lie inside the fill and not on
    // the empty track.
    bar->setFraction(1);
    strip->setFraction(1);
    host.show();
    const QPoint middle(100, ProgressBar::kBarHeight / 2);
    EXPECT_EQ(QColor(bar->grab().toImage().pixel(middle)), colors.primary);
    bar->setTone(ProgressBar::Tone::upload);
    // QColor(QRgb) ignores alpha while fromRgba keeps it, so this equality also requires
    // kUploadProgressColor to be opaque.
    EXPECT_EQ(QColor(bar->grab().toImage().pixel(middle)), QColor::fromRgba(kUploadProgressColor));
    // The corner pixel is where a frame or a rounded end would show first.
    EXPECT_EQ(QColor(strip->grab().toImage().pixel(0, 0)), colors.primary) << "no frame around the strip";
  }
}

TEST(DropdownField, ChoosingAnEntryCallsBackWithItsValue) {
  std::vector<QVariant> chosen;
  DropdownField field(
      {{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}}, std::nullopt,
      [&](const QVariant& v) { chosen.push_back(v); }, QStringLiteral("Pick one"));
  EXPECT_FALSE(field.value().has_value());
  EXPECT_EQ(field.comboBox()->placeholderText(), QStringLiteral("Pick one"));
  field.setValue(QVariant(2));
  EXPECT_EQ(field.value(), std::optional<QVariant>(2));
  EXPECT_TRUE(chosen.empty());  // set by the program: no callback
  // Qt emits activated only for a choice by the user, so emitting it stands in for picking the
  // first entry. The current entry is still the one with value 2, so the callback's 1 must come
  // from the emitted index.
  emit field.comboBox()->activated(0);
  EXPECT_EQ(chosen, std::vector<QVariant>{QVariant(1)});
}

// A shorter list takes the room of a field that never held the longer one (the Wi-Fi channels of
// one band after another's).
TEST(DropdownField, ShorterEntriesGiveBackTheWidthOfLongerOnes) {
  const std::vector<DropdownEntry> shortEntries{{1, QStringLiteral("1")}, {2, QStringLiteral("2")}};
  DropdownField fresh(shortEntries, std::nullopt, [](const QVariant&) {});
  DropdownField field(shortEntries, std::nullopt, [](const QVariant&) {});
  // Both fields are shown before measuring, so that their size hints are taken under the same
  // conditions and can be compared exactly.
  fresh.show();
  field.show();
  const int narrow = fresh.sizeHint().width();
  field.setEntries({{1, QStringLiteral("A much longer entry than any other")}});
  EXPECT_GT(field.sizeHint().width(), narrow + 50);
  field.setEntries(shortEntries);
  // setEntries replaces the list instead of adding to it: three calls' worth of entries still
  // leave two.
  EXPECT_EQ(field.comboBox()->count(), 2);
  EXPECT_EQ(field.comboBox()->sizeHint(), fresh.comboBox()->sizeHint());
  EXPECT_EQ(field.comboBox()->minimumSizeHint(), fresh.comboBox()->minimumSizeHint());
  EXPECT_EQ(field.sizeHint().width(), narrow);
}

TEST(MessageBar, ShowsForFourSecondsUnlessToldOtherwise) {
  QWidget window;
  window.resize(600, 400);
  auto* bar = new MessageBar(&window);
  window.show();
  bar->showMessage(QStringLiteral("<b>Saved</b>"));
  EXPECT_TRUE(bar->isShowing());
  // The markup comes back unaltered, tags included.
  EXPECT_EQ(bar->message(), QStringLiteral("<b>Saved</b>"));
  EXPECT_EQ(bar->durationMs(), 4000);
  // The bar ends 12 pixels above the window's lower edge. QRect::bottom() is the last row inside
  // the rectangle, hence the extra 1: 400 - 12 - 1 = 387.
  EXPECT_EQ(bar->geometry().bottom(), window.height() - 12 - 1);

  QSignalSpy dismissed(bar, &MessageBar::dismissed);
  // This replaces a message that is still up. If the replacement itself emitted dismissed, the
  // wait would end at once with the bar still showing, and the isShowing check after it would
  // fail.
  bar->showMessage(QStringLiteral("Uploaded"), 10);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dismissed.count() == 1; }, 30000));
  EXPECT_FALSE(bar->isShowing());

  // Screens reach the window's bar through any widget in it.
  auto* deep = new QWidget(new QWidget(&window));
  EXPECT_EQ(MessageBar::of(deep), bar);
  EXPECT_TRUE(showMessageBar(deep, QStringLiteral("Done")));
  EXPECT_EQ(bar->message(), QStringLiteral("Done"));
  // Without a widget there is no window to search, so the call reports false and shows nothing.
  EXPECT_FALSE(showMessageBar(nullptr, QStringLiteral("x")));
}

TEST(FlowLayout, WrapsWhenTheWidthRunsOut) {
  QWidget host;
  auto* layout = new FlowLayout(&host, 10, 5);
  std::vector<QWidget*> boxes;
  for (int i = 0; i < 3; ++i) {
    auto* box = new QWidget;
    box->setFixedSize(100, 20);
    layout->addWidget(box);
    boxes.push_back(box);
  }
  // The gaps are 10 across and 5 down. Two boxes need 100 + 10 + 100 = 210, which fits in 230, but
  // a third would need 320, so it starts a new row at y = 20 + 5 = 25. The geometry is set
  // directly, so the host need not be shown.
  layout->setGeometry(QRect(0, 0, 230, 100));
  EXPECT_EQ(boxes[0]->geometry().topLeft(), QPoint(0, 0));
  EXPECT_EQ(boxes[1]->geometry().topLeft(), QPoint(110, 0));
  EXPECT_EQ(boxes[2]->geometry().topLeft(), QPoint(0, 25));
  // Two rows take 20 + 5 + 20 = 45; at a width of 400 all three boxes fit in one row of 20.
  EXPECT_EQ(layout->heightForWidth(230), 45);
  EXPECT_EQ(layout->heightForWidth(400), 20);
}

TEST(SmallControls, SwitchTogglesAndSpinnerRunsOnlyWhileShown) {
  ToggleSwitch toggle;
  toggle.show();
  QSignalSpy toggled(&toggle, &ToggleSwitch::toggled);
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_TRUE(toggle.isChecked());
  EXPECT_EQ(toggled.count(), 1);

  BusySpinner spinner;
  EXPECT_FALSE(spinner.isSpinning());
  spinner.show();
  EXPECT_TRUE(spinner.isSpinning());
  spinner.hide();
  EXPECT_FALSE(spinner.isSpinning());

  // On a page that slid out of view it stops; back in view it spins again.
  QWidget page;
  page.resize(200, 200);
  auto* onPage = new BusySpinner(&page);
  page.show();
  EXPECT_TRUE(onPage->isSpinning());
  // The page is 200 wide, so x = 300 puts the spinner wholly outside it. Moving does not hide the
  // widget and so sends no hide event; the spinner has to find out by other means, which is why
  // the test waits instead of checking at once.
  onPage->move(300, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !onPage->isSpinning(); }, 30000)) << "out of sight";
  onPage->move(0, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return onPage->isSpinning(); }, 30000)) << "in sight again";

  // The ring turns only while shown and without a fraction.
  ProgressRing ring;
  EXPECT_FALSE(ring.isTurning()) << "never shown";
  ring.show();
  EXPECT_TRUE(ring.isTurning());
  ring.setFraction(0.5);
  EXPECT_FALSE(ring.isTurning()) << "a fraction is known";
  ring.setFraction(std::nullopt);
  EXPECT_TRUE(ring.isTurning());
  ring.hide();
  EXPECT_FALSE(ring.isTurning()) << "hidden";

  Badge badge(QStringLiteral("3"));
  EXPECT_EQ(badge.backgroundColor(), AppTheme::current().colors().primary);
  // A single digit is narrower than it is tall, so this holds only if the badge widens itself to
  // at least its height.
  EXPECT_GE(badge.sizeHint().width(), badge.sizeHint().height());
}

}  // namespace
}  // namespace kv::test

#include "foundation/widgets/image_views.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

namespace kv::test {
namespace {

// Scale 1.0 with a zero offset is the fitted state, whatever the image's own size. The steps build
// on one another: each expected scale starts from the one the previous step left.
TEST(ZoomableImageView, ZoomsAroundThePointerPansByDragAndFitsOnADoubleClick) {
  ZoomableImageView view;
  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(Qt::blue);
  view.setImage(image);
  view.resize(400, 300);
  view.show();
  int taps = 0;
  QObject::connect(&view, &ZoomableImageView::tapped, [&] { ++taps; });
  const QPointF cursor(300, 80);
  const QPointF under = view.imagePointAt(cursor);
  // An angle delta of 240 is two wheel notches of 120, and each multiplies the scale by 1.2,
  // giving 1.44.
  QWheelEvent wheel(cursor, view.mapToGlobal(cursor), {}, QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&view, &wheel);
  EXPECT_NEAR(view.scale(), 1.44, 1e-9);
  const QPointF after = view.imagePointAt(cursor);
  EXPECT_NEAR(after.x(), under.x(), 1e-9) << "the point under the pointer stays";
  EXPECT_NEAR(after.y(), under.y(), 1e-9);
  // A trackpad pinch zooms the same way.
  QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(100, 100),
                            QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), 0.5, QPointF(), 0);
  // The image point must be read before the pinch is sent, as it is the reference for what stays
  // in place. The pinch value 0.5 is a relative change, so the scale grows by 1 + 0.5 to 2.16.
  const QPointF pinched = view.imagePointAt(QPointF(100, 100));
  QCoreApplication::sendEvent(&view, &pinch);
  EXPECT_NEAR(view.scale(), 1.44 * 1.5, 1e-9);
  EXPECT_NEAR(view.imagePointAt(QPointF(100, 100)).x(), pinched.x(), 1e-9);
  // Down to 0.1 and no further.
  for (int i = 0; i < 40; ++i) view.zoomBy(0.5, QPointF(10, 10));
  // Halving from 2.16 gives 0.135 after four steps and would give 0.0675 after the fifth, so the
  // limit holds from there on and the remaining calls must not move it.
  EXPECT_DOUBLE_EQ(view.scale(), ZoomableImageView::kMinScale);
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(&view, QPoint(160, 130));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(160, 130));
  EXPECT_EQ(taps, 0) << "a drag is no tap";
  EXPECT_NE(view.offset(), QPointF());
  userDoubleClick(&view, QPoint(50, 50));
  EXPECT_DOUBLE_EQ(view.scale(), 1.0);
  EXPECT_EQ(view.offset(), QPointF());
  // The sequence may report two taps or none. Either way, something toggled by each tap ends where
  // it began, whereas an odd count would leave it switched.
  EXPECT_EQ(taps % 2, 0) << "a double click leaves what a tap toggles as it was";
}

}  // namespace
}  // namespace kv::test
