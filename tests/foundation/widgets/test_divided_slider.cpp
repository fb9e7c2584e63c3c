// The value label of `DividedSlider` stands over the thumb, under the application's style sheet.
#include "foundation/theme.h"
#include "foundation/widgets/divided_slider.h"
#include "support/widget_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// The application's look for the test's length; the tests around run without it.
struct AppLook {
  AppLook() : sheet(qApp->styleSheet()) { AppTheme::current().apply(qApp); }
  ~AppLook() { qApp->setStyleSheet(sheet); }
  QString sheet;
};

TEST(DividedSlider, TheValueLabelStandsOverTheThumbAtEveryWidthAndDirection) {
  AppLook look;
  struct Case {
    int width;
    int division;
    int divisions;
    Qt::LayoutDirection direction;
  };
  const Case cases[] = {
      {200, 1, 4, Qt::LeftToRight},    {200, 1, 4, Qt::RightToLeft},  {560, 76, 100, Qt::LeftToRight},
      {560, 76, 100, Qt::RightToLeft}, {420, 0, 10, Qt::LeftToRight}, {420, 10, 10, Qt::RightToLeft},
  };
  for (const Case& c : cases) {
    const std::string at = std::to_string(c.width) + " " + std::to_string(c.division) + "/" +
                           std::to_string(c.divisions) + (c.direction == Qt::RightToLeft ? " rtl" : " ltr");
    QWidget host;
    host.setLayoutDirection(c.direction);
    auto* column = new QVBoxLayout(&host);
    // Set up before it is laid out and shown, as a page does.
    auto* slider = new DividedSlider(0, 1, c.divisions);
    slider->setValue(static_cast<double>(c.division) / c.divisions);
    slider->setValueLabel(QString::number(c.division));
    column->addWidget(slider);
    host.resize(c.width + 20, 120);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QCoreApplication::processEvents();
    // The thumb's centre from the slider's own geometry: it runs from one end to the other,
    // mirrored right to left.
    QSlider* track = slider->slider();
    const int handle = 28;
    double fraction = static_cast<double>(c.division) / c.divisions;
    if (c.direction == Qt::RightToLeft) fraction = 1 - fraction;
    const double thumb = track->x() + handle / 2.0 + fraction * (track->width() - handle);
    const QLabel* label = slider->valueLabelWidget();
    const double labelCentre = label->geometry().center().x();
    // The label may be pushed inwards at the ends, never away from the thumb's half.
    EXPECT_NEAR(labelCentre, thumb, handle / 2.0) << at;
  }
}

}  // namespace
}  // namespace kv::test
