#pragma once
// Driving the settings pages as a user does: dragging and keying sliders, typing into entries,
// leaving them.
#include "foundation/widgets/divided_slider.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/number_field.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {

inline QStyleOptionSlider sliderOption(QSlider* slider) {
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.singleStep = slider->singleStep();
  option.pageStep = slider->pageStep();
  return option;
}

// The point over the centre of the handle when it stands at `division`.
inline QPoint handlePointAt(QSlider* slider, int division) {
  QStyleOptionSlider option = sliderOption(slider);
  const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
  const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  const int span = groove.width() - handle.width();
  const int x = groove.x() + handle.width() / 2 +
                QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), division, span);
  return QPoint(x, handle.center().y());
}

// Presses the handle, drags it in steps to `division` and, unless told not to, lets it go.
inline void dragSlider(kv::DividedSlider* divided, int division, bool release = true) {
  QSlider* slider = divided->slider();
  ASSERT_TRUE(slider->isVisible());
  const QPoint start = handlePointAt(slider, slider->value());
  const QPoint end = handlePointAt(slider, division);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(slider, start + (end - start) * i / 4);
  ASSERT_EQ(slider->value(), division);
  if (release) QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, end);
}

inline void releaseSlider(kv::DividedSlider* divided) {
  QSlider* slider = divided->slider();
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, handlePointAt(slider, slider->value()));
}

inline void pressKey(kv::DividedSlider* divided, Qt::Key key, int times = 1) {
  for (int i = 0; i < times; ++i) QTest::keyClick(divided->slider(), key);
}

// Replaces the entry's text by typing, as a user who selected it all.
inline void typeInto(kv::NumberField* field, const QString& text) {
  QLineEdit* edit = field->lineEdit();
  edit->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(edit, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(edit, text);
  }
}

inline void leave(kv::NumberField* field) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(field->lineEdit(), &out);
}

// Opens the drop-down's list, walks to the entry shown as `display` with the arrow keys and
// presses Enter.
inline void pickEntry(kv::DropdownField* field, const QString& display) {
  QComboBox* combo = field->comboBox();
  ASSERT_TRUE(combo->isEnabled());
  const int index = combo->findText(display);
  ASSERT_GE(index, 0) << display.toStdString();
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  ASSERT_TRUE(view->isVisible());
  QTest::keyClick(view, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(view, Qt::Key_Down);
  ASSERT_EQ(view->currentIndex().row(), index);
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_FALSE(view->isVisible());
}

}  // namespace kv::test
