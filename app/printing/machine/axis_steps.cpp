/*
 * Builds the fixed-step buttons of the manual axis control and turns each click into one printer
 * message. Clicks in all three widgets end in sendIfAny, which drops the message when there is no
 * printer or nothing to send. AxisStepPanel also puts each button inside a connection gate and
 * surrounds a continuous slider with them, hiding steps as its height shrinks. It hands the slider
 * a veto for y, so a downward drag can be refused before any value is sent.
 */
#include "printing/machine/axis_steps.h"

#include "controls/widgets/printer_connection_gate.h"
#include "foundation/widgets/dialog_actions.h"
#include "l10n/app_localizations.h"
#include "controls/printer_dialogs.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/vertical_limits.h"
#include "printing/machine/continuous_axis_slider.h"
#include "printing/machine/glyph_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kv {

namespace {

// Pixels inserted before the third of four buttons, so that the two directions stand visibly
// apart.
constexpr int kGap = 44;

// Steps are held in micrometres but shown in millimetres, so 500 becomes "+0.5mm". A value outside
// the four cases falls back to the bare number: 250 would read "250", without sign or unit. The
// text also becomes part of the button's object name, so changing a label changes that name too.
QString labelOf(std::int64_t micrometres) {
  switch (micrometres) {
    case 500:
      return QStringLiteral("+0.5mm");
    case 100:
      return QStringLiteral("+0.1mm");
    case -100:
      return QStringLiteral("-0.1mm");
    case -500:
      return QStringLiteral("-0.5mm");
    default:
      return QString::number(micrometres);
  }
}

// The arrow of a step: up and down for y; forward and back for x, turned 45° counter-clockwise
// on the step panel.
GlyphButton* stepButton(Axis axis, std::int64_t micrometres, bool turned, QWidget* parent) {
  const bool plus = micrometres > 0;
  // The 0.5 mm steps get the heavy glyph, which sets them apart from the 0.1 mm steps with the
  // same arrow.
  const bool heavy = micrometres == 500 || micrometres == -500;
  char32_t glyph = 0;
  qreal rotation = 0;
  if (axis == Axis::y) {
    glyph = plus ? glyph::arrowUpward : glyph::arrowDownward;
  } else {
    glyph = plus ? glyph::arrowForward : glyph::arrowBack;
    rotation = turned ? -45 : 0;
  }
  auto* button = new GlyphButton(glyph, rotation, heavy, 40, parent);
  button->setObjectName(QStringLiteral("step_%1").arg(labelOf(micrometres)));
  button->setAccessibleName(labelOf(micrometres));
  return button;
}

}  // namespace

// Takes the optional as the message builders return it, so callers can pass a result straight on
// without testing it.
void sendIfAny(PrinterModel* printer, const std::optional<k5::DeviceMessage>& message) {
  if (printer != nullptr && message) printer->sendCommand(*message);
}

// Qt mirrors a left-to-right box when its widget is right-to-left, so asking for the opposite
// direction there cancels the mirroring. The layout has no parent yet; the caller has to install
// it on a widget or in another layout.
QBoxLayout* physicalRow(const QWidget* owner) {
  return new QBoxLayout(owner->isRightToLeft() ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
}

AxisStepPanel::AxisStepPanel(Axis axis, PrinterStores stores, QWidget* parent)
    : QWidget(parent), axis_(axis), stores_(stores.resolved()) {
  setObjectName(axis == Axis::x ? QStringLiteral("axisStepPanel_x") : QStringLiteral("axisStepPanel_y"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const std::int64_t steps[] = {500, 100, -100, -500};
  for (int i = 0; i < 4; ++i) {
    const std::int64_t step = steps[i];
    GlyphButton* button = stepButton(axis, step, true, nullptr);
    // The step is captured by value because the loop variable is gone by the time of a click; the
    // printer is read from stores_ at the click.
    connect(button, &QToolButton::clicked, this,
            [this, step] { sendIfAny(stores_.printer, relativeStepMessage(axis_, step)); });
    auto* gate = new PrinterConnectionGate(isolatedNumber(labelOf(step)), false, button, stores_, this);
    buttons_.push_back(button);
    gates_.push_back(gate);
  }
  // Left empty for x, which the slider takes as permission for every value; only y needs the
  // upper-limit check.
  ContinuousAxisSlider::CanMove canMove;
  if (axis == Axis::y) canMove = [this](double v) { return canMoveVertically(v); };
  slider_ = new ContinuousAxisSlider(axis, true, std::move(canMove), Qt::Vertical, stores_, this);
  layout->addWidget(gates_[0], 0, Qt::AlignHCenter);
  layout->addWidget(gates_[1], 0, Qt::AlignHCenter);
  layout->addSpacing(8);
  // The slider is the only item with a stretch factor, so spare height goes to it and the buttons
  // keep their size.
  layout->addWidget(slider_, 1, Qt::AlignHCenter);
  layout->addSpacing(8);
  layout->addWidget(gates_[2], 0, Qt::AlignHCenter);
  layout->addWidget(gates_[3], 0, Qt::AlignHCenter);
  // Sets the initial visibility from the current height; later changes arrive through resizeEvent.
  applyHeight();
}

// Asks the gates, since applyHeight hides those and not the buttons. isHidden reports the explicit
// hide flag, so the answer also holds before the panel itself is on screen.
std::vector<GlyphButton*> AxisStepPanel::visibleButtons() const {
  std::vector<GlyphButton*> shown;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (!gates_[i]->isHidden()) shown.push_back(buttons_[i]);
  }
  return shown;
}

void AxisStepPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyHeight();
}

// Both comparisons are strict. At a height of 200 only the 0.1 mm pair shows, at exactly 270 still
// only that pair, at 271 all four, and at 170 or less just the slider. Each pair is switched
// together so the strip stays symmetrical.
void AxisStepPanel::applyHeight() {
  const bool large = height() > kLargeStepsAbove;
  const bool small = height() > kSmallStepsAbove;
  gates_[0]->setHidden(!large);
  gates_[3]->setHidden(!large);
  gates_[1]->setHidden(!small);
  gates_[2]->setHidden(!small);
}

// Asked by the slider for every proposed value, so it runs repeatedly during one drag. The small
// tolerance lets values around the centre pass: -0.0005 is accepted, while -0.01 is refused as
// long as no upper limit is known.
bool AxisStepPanel::canMoveVertically(double proposed) {
  if (protocol::effectiveUpperVerticalLimit(stores_.printer->driveParams()) || proposed > -0.001) return true;
  // Further drag events while the dialog is open must not stack more dialogs. The QPointer turns
  // null once the dialog is deleted, so a later refusal can open a new one.
  if (!refusal_ || !refusal_->isVisible()) {
    const AppLocalizations& texts = AppLocalizations::of(this);
    QDialog* dialog = makePrinterMessageDialog(texts.main_pageBar_tooltip_noUpperLimit(),
                                               texts.main_pageBar_tooltip_noUpperLimit_content(), texts.general_ok());
    dialog->setObjectName(QStringLiteral("noUpperLimitDialog"));
    refusal_ = dialog;
    openDialogFrom(this, dialog, stores_.navigator);
  }
  // Refused whether or not a dialog was opened this time.
  return false;
}

StepButtons::StepButtons(Axis axis, PrinterStores stores, QWidget* parent) : QWidget(parent) {
  setObjectName(axis == Axis::x ? QStringLiteral("stepButtons_x") : QStringLiteral("stepButtons_y"));
  // Buttons only: minus stays left of plus in every language.
  setLayoutDirection(Qt::LeftToRight);
  const PrinterStores s = stores.resolved();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  // x runs from negative to positive, left to right, whereas y starts with the upward steps. In
  // both orders the sign changes between the second and third entry, which is where the gap goes.
  const std::vector<std::int64_t> steps = axis == Axis::x ? std::vector<std::int64_t>{-500, -100, 100, 500}
                                                          : std::vector<std::int64_t>{500, 100, -100, -500};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i == 2) layout->addSpacing(kGap);
    const std::int64_t step = steps[i];
    GlyphButton* button = stepButton(axis, step, false, this);
    // These buttons sit in no gate, so the label is set as their own tooltip.
    button->setToolTip(isolatedNumber(labelOf(step)));
    // Copied into a local for the lambda, because the resolved stores live only as long as this
    // constructor.
    PrinterModel* printer = s.printer;
    connect(button, &QToolButton::clicked, this,
            [printer, axis, step] { sendIfAny(printer, relativeStepMessage(axis, step)); });
    layout->addWidget(button);
    buttons_.push_back(button);
  }
  layout->addStretch(1);
}

SteerStepButtons::SteerStepButtons(PrinterStores stores, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("steerStepButtons"));
  setLayoutDirection(Qt::LeftToRight);
  const PrinterStores s = stores.resolved();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  struct SteerStep {
    std::int64_t value;
    char32_t glyph;
    qreal rotation;
  };
  // The left arrow is the right arrow turned by 180°, while the small steps use a separate chevron
  // for each side.
  const SteerStep steps[] = {{-100, glyph::arrowRightAlt, 180},
                             {-10, glyph::chevronLeft, 0},
                             {10, glyph::chevronRight, 0},
                             {100, glyph::arrowRightAlt, 0}};
  for (int i = 0; i < 4; ++i) {
    if (i == 2) layout->addSpacing(kGap);
    auto* button = new GlyphButton(steps[i].glyph, steps[i].rotation, false, 40, this);
    button->setObjectName(QStringLiteral("steer_%1").arg(steps[i].value));
    PrinterModel* printer = s.printer;
    // The table is local to the constructor, so the lambda takes a copy of the value instead of
    // referring to the entry.
    const std::int64_t value = steps[i].value;
    connect(button, &QToolButton::clicked, this, [printer, value] {
      sendIfAny(printer, protocol::makeDeviceMessage({.controlSteerStep = protocol::makeSetSteerStep(value)}));
    });
    layout->addWidget(button);
    buttons_.push_back(button);
  }
  layout->addStretch(1);
}

}  // namespace kv
