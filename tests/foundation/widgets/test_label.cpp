/*
 * Checks the labels makeLabel() builds for a role: size, weight, colour, wrapping, text format and
 * alignment. Expected values are read from AppTheme::current(), so tests that depend on brightness
 * install a ScopedTheme before they build the label. These windows are never shown, so
 * ensurePolished() has to run before a font or palette is compared; Qt applies the style to a
 * widget only when it is polished.
 */
#include "foundation/theme.h"
#include "foundation/widgets/label.h"
#include "support/widget_test_support.h"

#include <QFontInfo>
#include <QLabel>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

constexpr LabelRole kRoles[] = {LabelRole::title,   LabelRole::section, LabelRole::body,
                                LabelRole::caption, LabelRole::value,   LabelRole::error};

// QFontInfo reports the pixel size of the font that was really matched, so it works for fonts set
// in points too. The labels are measured the same way.
int bodyPixelSize() { return QFontInfo(AppTheme::current().font(TextRole::bodyMedium)).pixelSize(); }

TEST(Label, NoRoleDrawsItsTextBelowTheBodySize) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    QWidget window;
    for (LabelRole role : kRoles) {
      QLabel* label = makeLabel(role, QStringLiteral("Text"), &window);
      label->ensurePolished();
      // The streamed number tells which role failed, as the loop goes on after a failed EXPECT.
      EXPECT_GE(QFontInfo(label->font()).pixelSize(), bodyPixelSize()) << static_cast<int>(role);
    }
  }
}

TEST(Label, KeepsItsTextPlainAndItsName) {
  QWidget window;
  // The text looks like markup on purpose: under QLabel's default AutoText it would be drawn bold
  // while text() still returned the same string, so the format needs its own check.
  QLabel* label = makeLabel(LabelRole::body, QStringLiteral("<b>5 mm</b>"), &window, QStringLiteral("distance"));
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), "<b>5 mm</b>");
  EXPECT_EQ(label->objectName(), "distance");
  EXPECT_EQ(label->parentWidget(), &window);
}

TEST(Label, AValueStaysOnOneLineAndEveryOtherRoleWraps) {
  QWidget window;
  for (LabelRole role : kRoles) {
    EXPECT_EQ(makeLabel(role, QStringLiteral("Text"), &window)->wordWrap(), role != LabelRole::value)
        << static_cast<int>(role);
  }
}

TEST(Label, ATitleTakesTheDialogTitleStyle) {
  ScopedTheme theme(Brightness::light);
  QWidget window;
  QLabel* title = makeLabel(LabelRole::title, QStringLiteral("Title"), &window);
  EXPECT_EQ(title->property("role").toString(), "dialogTitle");
  title->ensurePolished();
  const TextStyle& headline = AppTheme::current().text()[TextRole::headlineSmall];
  // The cast cuts off a fractional style size before the comparison.
  EXPECT_EQ(QFontInfo(title->font()).pixelSize(), static_cast<int>(headline.size));
}

// A group's title within a page: the medium title style, the same on every settings page.
TEST(Label, ASectionTakesTheMediumTitleStyle) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    QWidget window;
    QLabel* section = makeLabel(LabelRole::section, QStringLiteral("Networks"), &window);
    section->ensurePolished();
    const QFont expected = AppTheme::current().font(TextRole::titleMedium);
    EXPECT_EQ(QFontInfo(section->font()).pixelSize(), QFontInfo(expected).pixelSize());
    // The requested weight is compared, not the matched one, so a font that lacks this weight on
    // the test machine does not matter.
    EXPECT_EQ(section->font().weight(), expected.weight());
    EXPECT_TRUE(section->styleSheet().isEmpty());
  }
}

TEST(Label, ColoursComeFromThePaletteOfTheTheme) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    QWidget window;
    QLabel* error = makeLabel(LabelRole::error, QStringLiteral("Failed"), &window);
    QLabel* caption = makeLabel(LabelRole::caption, QStringLiteral("Explains"), &window);
    for (QLabel* label : {error, caption}) {
      label->ensurePolished();
      EXPECT_TRUE(label->styleSheet().isEmpty());
    }
    EXPECT_EQ(error->palette().color(QPalette::Active, QPalette::WindowText), AppTheme::current().readable().error);
    EXPECT_EQ(caption->palette().color(QPalette::Active, QPalette::WindowText), AppTheme::current().colors().onSurface);
    // A disabled caption fades to 38 % of the text colour.
    const QColor faded = caption->palette().color(QPalette::Disabled, QPalette::WindowText);
    // rgb() ignores the alpha, so colour and fade are checked apart. The tolerance covers rounding
    // to 8 bits: 0.38 * 255 = 96.9, and 97 / 255 = 0.3804.
    EXPECT_EQ(faded.rgb(), AppTheme::current().colors().onSurface.rgb());
    EXPECT_NEAR(faded.alphaF(), 0.38, 0.005);
  }
}

// The application's style takes a right-to-left label's direction from its window, unless the
// label was given an absolute alignment: the kit gives none.
TEST(Label, LeavesTheDirectionToTheApplicationsStyle) {
  QWidget window;
  window.setLayoutDirection(Qt::RightToLeft);
  for (LabelRole role : kRoles) {
    // Without AlignAbsolute Qt mirrors left and right in a right-to-left layout; the flag would
    // pin the text to one side.
    EXPECT_FALSE(makeLabel(role, QStringLiteral("600 x 720"), &window)->alignment() & Qt::AlignAbsolute)
        << static_cast<int>(role);
  }
}

}  // namespace
}  // namespace kv::test
