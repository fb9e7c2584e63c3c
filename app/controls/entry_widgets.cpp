/*
 * Puts the entry rules on screen as field options and small widgets. Each widget keeps the last
 * state its owner gave it and derives text, colour or geometry from that when needed. User actions
 * leave through a callback or a printer command, and the limit toggle changes its own look only
 * when new limits are set. The toggle's animation follows its visibility, whereas the clock's
 * timer starts at the first showing and then runs until the clock is destroyed.
 */
#include "controls/entry_widgets.h"

#include "foundation/theme.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "printer/proto/k5.pb.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace kv {

namespace {
// The warning's amber and red as they read where the toggle sits (at least 3:1 for an icon): on
// the light surface the amber is darkened, on the dark drawing the red lightened.
QColor warningAmber() {
  // The theme is read on each call, so the result belongs to the brightness of that moment.
  const bool light = AppTheme::current().colors().brightness == Brightness::light;
  return light ? QColor::fromRgba(0xFFA67C00) : QColor::fromRgba(kUpperLimitWarningAmber);
}
QColor warningRed() {
  const AppTheme& theme = AppTheme::current();
  return theme.colors().brightness == Brightness::light ? QColor::fromRgba(kUpperLimitWarningRed)
                                                        : theme.readable().error;
}
}  // namespace

std::vector<InputFilter> clampedIntegerFilters(std::int64_t max) {
  // The order matters: a pasted "5s" is cut to "5" before the clamp reads it, while the clamp
  // alone would fail to parse it and empty the field. A minus is dropped the same way, so "-5"
  // becomes 5, not 0.
  return {digitsOnlyFilter,
          [max](const TextEditValue&, const TextEditValue& value) { return clampIntegerText(value, 0, max); }};
}

NumberFieldOptions dwellTimeFieldOptions() {
  NumberFieldOptions options;
  options.allowDecimal = false;
  options.allowNegative = false;
  options.suffix = QStringLiteral("s");
  options.extraFormatters = clampedIntegerFilters(kDwellTimeMaxSeconds);
  return options;
}

NumberFieldOptions dwellDistanceFieldOptions(Unit unit) {
  NumberFieldOptions options;
  options.allowDecimal = false;
  options.allowNegative = false;
  options.suffix = dwellDistanceSuffix(unit);
  // Suffix and bound come from the same unit and the bound is captured by value, so a change of
  // unit needs new options.
  options.extraFormatters = clampedIntegerFilters(dwellDistanceUpperBound(unit));
  return options;
}

// No clamping filter is set here; laserOffsetFromEntry() limits the value when the entry is
// converted.
NumberFieldOptions laserOffsetFieldOptions(Unit unit) {
  NumberFieldOptions options;
  options.allowDecimal = true;
  options.allowNegative = true;
  options.suffix = dwellDistanceSuffix(unit);
  return options;
}

// ---- ValueTile ------------------------------------------------------------------------------

ValueTile::ValueTile(const QString& label, std::int64_t current, std::function<void(std::int64_t)> onChanged,
                     QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("valueTile"));
  setFixedSize(kWidth, kHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeTextLabel(TextRole::titleMedium, label, this));
  column->addSpacing(8);
  spin_ = new QSpinBox(this);
  // The range must be set before setValue() below, which clamps to the spin box's own limits.
  spin_->setRange(1, 5);
  spin_->setSingleStep(1);
  spin_->setFixedWidth(kSpinBoxWidth);
  setTextPixelSize(spin_, 18);
  column->addWidget(spin_);
  validation_ = makeTextLabel(TextRole::labelSmall, QString(), this, QStringLiteral("valueTileNotice"));
  setRole(validation_, roles::mutedText);
  column->addWidget(validation_);
  column->addStretch(1);
  // Runs before the signals are connected and after the notice label exists, since it fills that
  // label; building the tile therefore never calls back.
  setValue(current);
  connect(spin_, &QSpinBox::valueChanged, this, [this](int value) {
    if (!updating_) valueChanged(static_cast<double>(value));
  });
  // Follows the text as well as the value, so the notice also keeps up with typing that has not
  // changed the number yet.
  connect(spin_, &QSpinBox::textChanged, this, &ValueTile::showValidation);
}

void ValueTile::setValue(std::int64_t value) {
  updating_ = true;
  // Clamped in 64 bits before the cast: 4294967298 shows as 5, where narrowing it first could give
  // 2. A stored 0 shows as 1, and the owner is not told of the difference.
  spin_->setValue(static_cast<int>(std::clamp<std::int64_t>(value, spin_->minimum(), spin_->maximum())));
  updating_ = false;
  // Called directly because an unchanged value emits no signal.
  showValidation();
}

void ValueTile::showValidation() {
  const QString prefix = AppLocalizations::of(this).settings_advanced_inkShotCount_recommended();
  // The rule's "no notice" and "empty notice" both end as an empty label here.
  validation_->setText(inkShotCountValidation(spin_->cleanText(), prefix).value_or(QString()));
}

void ValueTile::valueChanged(double value) {
  showValidation();
  if (onChanged_) onChanged_(inkShotCountFromValue(value));
}

// ---- UpperVerticalLimitToggle -----------------------------------------------------------------

UpperVerticalLimitToggle::UpperVerticalLimitToggle(PrinterModel* printer, QWidget* parent)
    : QToolButton(parent), printer_(printer) {
  setObjectName(QStringLiteral("upperVerticalLimitToggle"));
  setAutoRaise(true);
  setGlyphFont(this, kIconSize);
  setText(glyphText(glyph::verticalAlignTop));
  // Amber to red and back, two seconds each way, only while the warning shows: a hidden toggle
  // or another colour runs no animation.
  blink_.setDuration(2 * kBlinkMs);
  blink_.setStartValue(warningAmber());
  blink_.setKeyValueAt(0.5, warningRed());
  blink_.setEndValue(warningAmber());
  blink_.setLoopCount(-1);
  connect(&blink_, &QVariantAnimation::valueChanged, this, [this] {
    // Moved out of sight (a page slid away): stopped until it is painted again.
    if (visibleRegion().isEmpty()) {
      blink_.stop();
      return;
    }
    if (colorRole() == UpperLimitColorRole::blinkingWarning) applyColor();
  });
  connect(this, &QToolButton::clicked, this, &UpperVerticalLimitToggle::press);
  applyColor();
}

void UpperVerticalLimitToggle::setLimits(std::optional<std::int64_t> softUpperLimit,
                                         std::optional<std::int64_t> effectiveUpperLimit,
                                         std::int64_t verticalPosition) {
  soft_ = softUpperLimit;
  effective_ = effectiveUpperLimit;
  // press() sends this stored position, not one read at the click, so the owner must call
  // setLimits() again whenever the head moves.
  position_ = verticalPosition;
  applyColor();
}

QColor UpperVerticalLimitToggle::currentColor() const {
  const ColorScheme& colors = AppTheme::current().colors();
  switch (colorRole()) {
    case UpperLimitColorRole::primary:
      return AppTheme::current().readable().accent;
    case UpperLimitColorRole::onSurface:
      return colors.onSurface;
    case UpperLimitColorRole::blinkingWarning: {
      // The warning takes whatever colour the animation holds now, with amber as the fallback
      // while it has no valid one.
      const QColor now = blink_.currentValue().value<QColor>();
      return now.isValid() ? now : warningAmber();
    }
  }
  return colors.onSurface;
}

void UpperVerticalLimitToggle::applyColor() {
  // Comes before the colour is read, so a blink that starts here already supplies the current
  // colour.
  updateBlink();
  // A new style sheet repolishes and repaints the button: only when the colour changed.
  const QString sheet = QStringLiteral("QToolButton { color: %1; }").arg(currentColor().name(QColor::HexArgb));
  // kit-exempt: the warning's colour is animated, many frames a second
  if (styleSheet() != sheet) setStyleSheet(sheet);
}

void UpperVerticalLimitToggle::updateBlink() {
  // Being shown is not enough: a widget scrolled or slid out of its parent is still visible to Qt,
  // but has an empty visible region.
  const bool wanted = colorRole() == UpperLimitColorRole::blinkingWarning && isVisible() && !visibleRegion().isEmpty();
  if (wanted && blink_.state() != QAbstractAnimation::Running) {
    blink_.start();
  } else if (!wanted && blink_.state() != QAbstractAnimation::Stopped) {
    blink_.stop();
  }
}

void UpperVerticalLimitToggle::showEvent(QShowEvent* event) {
  QToolButton::showEvent(event);
  // Limits or theme may have changed while the toggle was hidden, so the colour is worked out
  // again, not just the blink.
  applyColor();
}

void UpperVerticalLimitToggle::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  // Painted again after being out of sight: the warning blinks on.
  if (colorRole() == UpperLimitColorRole::blinkingWarning && blink_.state() != QAbstractAnimation::Running)
    updateBlink();
}

void UpperVerticalLimitToggle::hideEvent(QHideEvent* event) {
  QToolButton::hideEvent(event);
  updateBlink();
}

void UpperVerticalLimitToggle::press() {
  // The pointer becomes null when the printer model is destroyed, and a press then does nothing.
  // The stored soft limit stays as it is, so a second press before the next setLimits() sends the
  // same kind of command.
  if (printer_) printer_->sendCommand(upperLimitToggleCommand(soft_, position_));
}

// ---- PrintStepUnderline -------------------------------------------------------------------------

PrintStepUnderline::PrintStepUnderline(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("printStepUnderline"));
  // Lets clicks pass through the underline to the widget beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PrintStepUnderline::setState(int stepCount, int currentIndex, bool printActive, double page) {
  input_.stepCount = stepCount;
  input_.currentIndex = currentIndex;
  input_.printActive = printActive;
  input_.page = page;
  update();
}

UnderlineGeometry PrintStepUnderline::geometryNow() const {
  UnderlineInput in = input_;
  // The width is filled into a copy at each call, so a resize needs no new setState().
  in.barWidth = width();
  return printStepUnderline(in);
}

void PrintStepUnderline::paintEvent(QPaintEvent*) {
  const UnderlineGeometry g = geometryNow();
  // The rule returns an empty geometry for fewer than two steps or a bar without width.
  if (g.width <= 0) return;
  QPainter p(this);
  p.fillRect(QRectF(g.left, height() - kStepUnderlineHeight, g.width, kStepUnderlineHeight),
             AppTheme::current().colors().primary);
}

// ---- FinishTimeClock ------------------------------------------------------------------------------

FinishTimeClock::FinishTimeClock(std::function<QString()> text, QWidget* parent, UiTime* time)
    : QLabel(parent), text_(std::move(text)), time_(time) {
  setObjectName(QStringLiteral("finishTimeClock"));
  // Keeps the label from reading markup into the supplied text.
  setTextFormat(Qt::PlainText);
  // Fills in the text at once; the first tick comes only a full period after the first showing.
  rebuild();
}

FinishTimeClock::~FinishTimeClock() {
  // Stopped before the members go, so no tick calls rebuild() on a clock being torn down.
  if (timer_) timer_->stop();
  if (uiTimer_) uiTimer_->stop();
}

bool FinishTimeClock::ticking() const {
  return timer_ ? timer_->isActive() : uiTimer_ != nullptr && uiTimer_->isActive();
}

void FinishTimeClock::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  // Either timer shows that the clock has started, so hiding and showing it again neither creates
  // a second timer nor restarts the period.
  if (!timer_ && !uiTimer_) start();
}

void FinishTimeClock::start() {
  // Just one of the two timers is ever created. The given time is first used here, at the first
  // showing, so it must live at least until then.
  if (time_ != nullptr) {
    uiTimer_ = time_->createTimer();
    uiTimer_->start(UiMilliseconds(kPeriodMs), [this] { rebuild(); });
    return;
  }
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(kPeriodMs);
  connect(timer_.get(), &QTimer::timeout, this, &FinishTimeClock::rebuild);
  timer_->start();
}

// An empty function would throw when called, so it gives an empty text instead.
void FinishTimeClock::rebuild() { setText(text_ ? text_() : QString()); }

}  // namespace kv
