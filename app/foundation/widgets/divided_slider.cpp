#include "foundation/widgets/divided_slider.h"

#include "foundation/theme.h"
#include "foundation/widgets/roles.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

constexpr int kHandleLength = 28;  // the theme's slider handle

}  // namespace

DividedSlider::DividedSlider(double minimum, double maximum, int divisions, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), divisions_(std::max(1, divisions)) {
  setObjectName(QStringLiteral("dividedSlider"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("sliderValueLabel"));
  setRole(label_, roles::sliderValue);
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignCenter);
  // A size up, in the medium weight and the plain text colour: the light 12 px hairlines never
  // reached the colour and read at about 3:1.
  QFont font = AppTheme::current().font(TextRole::labelLarge);
  font.setWeight(QFont::Medium);
  label_->setFont(font);
  // The label floats over the handle; this keeps its row.
  layout->addSpacing(label_->sizeHint().height());
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, divisions_);
  slider_->setSingleStep(1);
  slider_->setPageStep(1);
  slider_->setTickPosition(QSlider::NoTicks);
  layout->addWidget(slider_);
  // The label follows the handle; the slider gets its width after this widget's own resize.
  slider_->installEventFilter(this);

  connect(slider_, &QSlider::valueChanged, this, [this](int) {
    placeLabel();
    if (updating_) return;
    emit moved(value());
    // Keys, the wheel and clicks on the track end their edit at once; a drag ends at release.
    if (!slider_->isSliderDown()) emit committed(value());
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] { emit committed(value()); });
}

double DividedSlider::valueAt(int division) const {
  return minimum_ + (maximum_ - minimum_) * static_cast<double>(division) / static_cast<double>(divisions_);
}

void DividedSlider::setRange(double minimum, double maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
}

void DividedSlider::setValue(double value) {
  int division = 0;
  if (std::isfinite(value) && maximum_ > minimum_) {
    const double clamped = std::clamp(value, minimum_, maximum_);
    division = static_cast<int>(std::lround((clamped - minimum_) / (maximum_ - minimum_) * divisions_));
  } else if (value >= maximum_) {
    division = divisions_;
  }
  updating_ = true;
  slider_->setValue(std::clamp(division, 0, divisions_));
  updating_ = false;
  placeLabel();
}

double DividedSlider::value() const { return valueAt(slider_->value()); }

int DividedSlider::division() const { return slider_->value(); }

void DividedSlider::setValueLabel(const QString& text) {
  label_->setText(text);
  label_->adjustSize();
  placeLabel();
}

QString DividedSlider::valueLabel() const { return label_->text(); }

bool DividedSlider::eventFilter(QObject* watched, QEvent* event) {
  if (watched == slider_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) placeLabel();
  return QWidget::eventFilter(watched, event);
}

void DividedSlider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeLabel();
}

void DividedSlider::placeLabel() {
  QStyleOptionSlider option;
  option.initFrom(slider_);
  option.orientation = Qt::Horizontal;
  option.state |= QStyle::State_Horizontal;
  option.minimum = slider_->minimum();
  option.maximum = slider_->maximum();
  option.sliderPosition = slider_->sliderPosition();
  option.sliderValue = slider_->value();
  QStyle* style = slider_->style();
  QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider_);
  if (groove.width() <= 0) groove = slider_->rect();
  // Under the application's style sheet the style answered the handle's place with the middle
  // of the track whatever the value; only its length is taken from it, the place is the value's.
  int length = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider_).width();
  if (length <= 0 || length >= groove.width()) length = std::min(groove.width(), kHandleLength);
  const bool mirrored = slider_->layoutDirection() == Qt::RightToLeft;
  const int offset =
      QStyle::sliderPositionFromValue(option.minimum, option.maximum, option.sliderPosition, groove.width() - length,
                                      mirrored != slider_->invertedAppearance());
  const int centre = slider_->x() + groove.x() + offset + length / 2;
  const int width = label_->sizeHint().width();
  const int left = std::clamp(centre - width / 2, 0, std::max(0, this->width() - width));
  label_->setGeometry(left, 0, width, label_->sizeHint().height());
}

}  // namespace kv
