/*
 * Builds the controls for moving the machine by hand: a panel of step rows with its dialog, a
 * frame that initializes the device, and a dialog that moves to a typed position. Typed
 * millimetres become whole micrometres, are checked for range, and leave as messages through the
 * printer store. Initializing off the rails, and a vertical move with no upper limit or beyond it,
 * first open a question in a dialog of its own. The answer comes later, so it reaches its opener
 * through a guarded pointer and carries along the values it needs.
 */
#include "printing/machine/axis_control.h"

#include "controls/entry_rules.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/log.h"
#include "foundation/theme.h"
#include "foundation/tutorial_target.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/info_dialog.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_focus.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/roles.h"
#include "foundation/widgets/number_field.h"
#include "l10n/app_localizations.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/vertical_limits.h"
#include "printing/machine/axis.h"
#include "printing/machine/axis_steps.h"
#include "printing/machine/travel_geometry.h"
#include "printing/machine/wall_distance.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace kv {

namespace {

// The logger is created on first use and then shared by the calls in this file.
const Logger& controlLogger() {
  static const Logger logger(QStringLiteral("MachineControl"));
  return logger;
}

// A clamped sum keeps the comparison with the upper limit valid: a wrapped one would turn a huge
// upward target negative and let it pass. The maximum minus 10, plus 100, gives the maximum.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

// A two-button choice; the checked one is the current choice, filled in the selection colours so
// that it stands out from the outlined other one in either theme. The focus ring is the theme's,
// inside the face: on the edge it merged with the checked fill.
QPushButton* toggleButton(const QString& text, const QString& name, QWidget* parent) {
  // Qt reads an ampersand in button text as a shortcut marker, so the translated text is escaped.
  auto* button = new QPushButton(escapeMnemonics(text), parent);
  button->setObjectName(name);
  button->setCheckable(true);
  // A push button in a dialog is an automatic default unless told otherwise, and Enter could then
  // press a toggle.
  button->setAutoDefault(false);
  button->setProperty("axisToggle", true);
  button->setProperty(kCheckedLabelColorProperty, selectionColors(AppTheme::current().colors()).onFill);
  return button;
}

}  // namespace

// ---- AxisControlPanel -------------------------------------------------------------------------

AxisControlPanel::AxisControlPanel(PrinterStores stores, QWidget* parent)
    : QWidget(parent), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("axisControlPanel"));
  setFixedWidth(kWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Adds one row with its letter, and a gap above it unless it is the first. Rows marked xy are
  // also collected, so that they can be hidden together during a job.
  auto addRow = [&](const QString& letter, QWidget* content, bool xy) {
    if (!rows_.isEmpty()) {
      auto* spacer = new QWidget(this);
      spacer->setFixedHeight(20);
      layout->addWidget(spacer);
      // The gap hides along with its row. With X and Y gone, R and Z are then 20 pixels apart
      // instead of 60.
      if (xy) xyRows_ << spacer;
    }
    auto* row = new QWidget(this);
    // The prefix is eight characters long, and rowLetters cuts exactly that many to get the letter
    // back.
    row->setObjectName(QStringLiteral("axisRow_") + letter);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    QLabel* label = makeLabel(LabelRole::body, letter, row, QStringLiteral("axisLetter"));
    label->setFixedWidth(50);
    label->setAlignment(Qt::AlignCenter);
    h->addWidget(label, 0, Qt::AlignVCenter);
    // The content was created without a parent; from here the row owns it and deletes it.
    content->setParent(row);
    h->addWidget(content, 1, Qt::AlignVCenter);
    layout->addWidget(row);
    rows_ << row;
    if (xy) xyRows_ << row;
  };
  // The order of these calls is the order on screen. Only X and Y are marked to disappear while a
  // job is active.
  addRow(QStringLiteral("R"), new SteerStepButtons(stores_), false);
  addRow(QStringLiteral("X"), new StepButtons(Axis::x, stores_), true);
  addRow(QStringLiteral("Y"), new StepButtons(Axis::y, stores_), true);
  addRow(QStringLiteral("Z"), new WallDistanceSteps(false, stores_), false);
  connectCoalesced(stores_.printer, &PrinterModel::changed, this, [this] { refresh(); });
  // The first pass runs directly, so a panel opened during a job starts without the X and Y rows
  // instead of waiting for the next printer change.
  refresh();
}

QStringList AxisControlPanel::rowLetters() const {
  QStringList letters;
  for (QWidget* row : rows_) {
    // This asks for the row's own hidden flag. A test for visibility would also fail for each row
    // while the panel itself is not on screen yet.
    if (!row->isHidden()) letters << row->objectName().mid(8);
  }
  return letters;
}

// Runs on each printer change that gets through and sets the state both ways, so the rows return
// once the job is no longer loading, printing or paused.
void AxisControlPanel::refresh() {
  const bool active = jobActive(stores_.printer->printUpdate());
  for (QWidget* w : xyRows_) w->setHidden(active);
}

AxisControlDialog::AxisControlDialog(PrinterStores stores, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("axisControlDialog"));
  setModal(true);
  // Without a parent the texts are looked up from the application object. The cast gives both
  // branches the same pointer type.
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : qApp);
  setWindowTitle(texts.control_buttons_StepAxis());
  auto* layout = new QVBoxLayout(this);
  QLabel* heading = makeLabel(LabelRole::title, texts.control_buttons_StepAxis(), this, QStringLiteral("title"));
  layout->addWidget(heading);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget(scroll);
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(44, 44, 44, 44);
  panel_ = new AxisControlPanel(stores, holder);
  holderLayout->addWidget(panel_);
  scroll->setWidget(holder);
  // The width takes in the panel's fixed width, the two margins of 44 (88 together) and 4 pixels
  // more, so the panel is not cut at the sides. The height may shrink to 200, and the rest is
  // reached by scrolling.
  scroll->setMinimumSize(AxisControlPanel::kWidth + 88 + 4, 200);
  layout->addWidget(scroll, 1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(escapeMnemonics(texts.general_ok()), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("confirmButton"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(buttons);
  // Never a jog button: a Space there would move the machine.
  setDialogSafeFocus(this, ok);
}

// ---- InitializeDeviceDialog ------------------------------------------------------------------

InitializeDeviceDialog::InitializeDeviceDialog(PrinterStores stores, QWidget* parent)
    : QFrame(parent), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("initializeDeviceDialog"));
  setRole(this, roles::inlineDialog);
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : qApp);
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);
  layout->setSpacing(24);
  auto* titleRow = new QHBoxLayout();
  QLabel* title = makeLabel(LabelRole::title, texts.control_initDia_title(), this, QStringLiteral("title"));
  titleRow->addWidget(title, 0, Qt::AlignBottom);
  info_ = new InfoButton(texts.control_initDia_info_title(), texts.control_initDia_info_content(), this);
  info_->setNavigator(stores_.navigator);
  info_->setCloseText(texts.general_ok());  // a localized confirmation closes it
  titleRow->addWidget(info_, 0, Qt::AlignBottom);
  titleRow->addStretch(1);
  layout->addLayout(titleRow);
  auto* actions = new QHBoxLayout();
  actions->addStretch(1);
  rails_ = new QPushButton(escapeMnemonics(texts.control_initDia_initRail_button()), this);
  rails_->setObjectName(QStringLiteral("initRailsButton"));
  // The tutorial points at this button.
  setTutorialTarget(rails_, TutorialTarget::railsButton);
  steering_ = new QPushButton(escapeMnemonics(texts.control_initDia_initSteering_title()), this);
  steering_->setObjectName(QStringLiteral("initSteeringButton"));
  actions->addWidget(rails_);
  actions->addWidget(steering_);
  actions->addStretch(1);
  layout->addLayout(actions);
  // The rails button sends its command at once, while the steering button only opens a question,
  // and its command waits for the confirmation.
  connect(rails_, &QPushButton::clicked, this, [this] { initialize(true); });
  connect(steering_, &QPushButton::clicked, this, &InitializeDeviceDialog::confirmSteering);
}

// Sends the one initialize message, with true for the rails and false for steering. The clock is
// read when the command is built, so a confirmation left open for a while still carries the time
// of the answer.
void InitializeDeviceDialog::initialize(bool onRails) {
  // An argument the factory refuses ends in a warning in the log. The exception must not leave
  // this function, as it runs from a button's signal and Qt does not support exceptions passing
  // through its signal delivery.
  try {
    stores_.printer->sendCommand(protocol::makeDeviceMessage(
        {.initializeDevice = protocol::makeInitializeDevice(onRails, stores_.wallClockSeconds())}));
  } catch (const protocol::ArgumentError& error) {
    controlLogger().warning(QStringLiteral("Cannot initialize: ") + QString::fromUtf8(error.what()));
  }
}

void InitializeDeviceDialog::confirmSteering() {
  // A second click while the question is showing must not stack another one. After it has closed,
  // the next click builds a new one.
  if (confirmation_ && confirmation_->isVisible()) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* dialog = new QDialog();
  dialog->setObjectName(QStringLiteral("initSteeringConfirmation"));
  dialog->setWindowTitle(texts.control_initDia_initSteering_title());
  auto* layout = new QVBoxLayout(dialog);
  QLabel* heading =
      makeLabel(LabelRole::title, texts.control_initDia_initSteering_title(), dialog, QStringLiteral("title"));
  layout->addWidget(heading);
  QLabel* content =
      makeLabel(LabelRole::body, texts.control_initDia_initSteering_dia_content(), dialog, QStringLiteral("content"));
  layout->addWidget(content);
  auto* box = new QDialogButtonBox(dialog);
  QPushButton* cancel = box->addButton(escapeMnemonics(texts.general_cancel()), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  setButtonRole(cancel, ButtonRole::secondary);
  QPushButton* confirm =
      box->addButton(escapeMnemonics(texts.control_initDia_initSteering_title()), QDialogButtonBox::AcceptRole);
  confirm->setObjectName(QStringLiteral("confirmButton"));
  // The focus opens on the safe answer; steering off the rails takes a move to its button.
  for (QPushButton* b : {cancel, confirm}) b->setAutoDefault(false);
  // Enter goes to the dialog's default button, so it is tied to Cancel as well.
  cancel->setDefault(true);
  layout->addWidget(box);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // The question is created without this frame as its parent and may still be open when the frame
  // is gone. The guarded pointer then reads as null, and confirming only closes the question.
  QPointer<InitializeDeviceDialog> self(this);
  connect(confirm, &QPushButton::clicked, dialog, [self, dialog] {
    if (self) self->initialize(false);
    dialog->accept();
  });
  // Remembered for the test at the top, which keeps the question single.
  confirmation_ = dialog;
  openDialogFrom(this, dialog, stores_.navigator);
}

// ---- MoveToPositionDialog --------------------------------------------------------------------

std::optional<std::int64_t> moveDistance(const QString& text, bool relative) {
  const auto millimetres = parseDecimalEntry(text);
  if (!millimetres || !std::isfinite(*millimetres)) return std::nullopt;
  const double rounded = std::round(*millimetres * 1000.0);  // halves away from zero
  // The multiplication can itself overflow: 1e306 is finite, but a thousand times that is not.
  if (!std::isfinite(rounded)) return std::nullopt;
  // A relative step must fit 32 bits, so 2147483.647 mm is the largest and 2147483.648 is refused.
  // An absolute height has the 64-bit range. Its upper test is against two to the power of 63 and
  // excludes it, because the largest 64-bit integer has no exact double; the lower end is exact
  // and allowed. Both tests must come before the cast, which is undefined for a value out of
  // range.
  if (relative) {
    if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
  } else if (rounded >= 0x1p63 || rounded < -0x1p63) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(rounded);
}

MoveToPositionDialog::MoveToPositionDialog(std::int64_t verticalPosition, PrinterStores stores, QWidget* parent)
    : QDialog(parent), position_(verticalPosition), stores_(stores.resolved()) {
  // The height passed in is kept for the life of the dialog. It fills the field in absolute mode
  // and is the base to which a relative vertical step is added for the limit test.
  setObjectName(QStringLiteral("moveToPositionDialog"));
  setModal(true);
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : qApp);
  setWindowTitle(texts.control_buttons_MoveToPos());
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);
  QLabel* title = makeDialogTitle(texts.control_buttons_MoveToPos(), this, QStringLiteral("title"));
  layout->addWidget(title);
  auto* toggles = new QHBoxLayout();
  relativeButton_ = toggleButton(texts.control_buttons_MoveToPos_dia_relative(), QStringLiteral("relative"), this);
  absoluteButton_ = toggleButton(texts.control_buttons_MoveToPos_dia_absolute(), QStringLiteral("absolute"), this);
  horizontalButton_ =
      toggleButton(texts.control_buttons_MoveToPos_dia_horizontal(), QStringLiteral("horizontal"), this);
  verticalButton_ = toggleButton(texts.control_buttons_MoveToPos_dia_vertical(), QStringLiteral("vertical"), this);
  toggles->addWidget(relativeButton_);
  toggles->addWidget(absoluteButton_);
  toggles->addSpacing(24);
  toggles->addWidget(horizontalButton_);
  toggles->addWidget(verticalButton_);
  layout->addLayout(toggles);
  auto* fieldRow = new QWidget(this);
  field_ = new QLineEdit(fieldRow);
  field_->setObjectName(QStringLiteral("distanceField"));
  placeNumberWithUnit(
      fieldRow, field_,
      makeLabel(LabelRole::value, texts.control_buttons_MoveToPos_dia_suffix(), fieldRow, QStringLiteral("suffix")),
      layout->spacing());
  layout->addWidget(fieldRow);
  invalid_ = makeLabel(LabelRole::error, texts.control_zControl_wallDistance_NoNumberError(), this,
                       QStringLiteral("invalidEntry"));
  invalid_->hide();
  layout->addWidget(invalid_);
  // Typing takes the error away; the next attempt to move judges the new text and shows it again
  // if needed.
  connect(field_, &QLineEdit::textEdited, invalid_, &QWidget::hide);
  auto* box = new QDialogButtonBox(this);
  cancel_ = box->addButton(escapeMnemonics(texts.general_cancel()), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  // Keeps Cancel from becoming the automatic default, so that Enter in the field is not taken as a
  // cancel.
  cancel_->setAutoDefault(false);
  setButtonRole(cancel_, ButtonRole::secondary);
  confirm_ = box->addButton(escapeMnemonics(texts.general_ok()), QDialogButtonBox::AcceptRole);
  confirm_->setObjectName(QStringLiteral("confirmButton"));
  confirm_->setAutoDefault(false);
  layout->addWidget(box);

  connect(relativeButton_, &QPushButton::clicked, this, [this] { chooseRelative(true); });
  connect(absoluteButton_, &QPushButton::clicked, this, [this] { chooseRelative(false); });
  connect(horizontalButton_, &QPushButton::clicked, this, [this] { chooseVertical(false); });
  connect(verticalButton_, &QPushButton::clicked, this, [this] { chooseVertical(true); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, &MoveToPositionDialog::move);
  // Enter in the field moves, as the button does.
  connect(field_, &QLineEdit::returnPressed, this, &MoveToPositionDialog::move);

  // The store counts in micrometres and the field in millimetres: a height of 1234500 is handed
  // over as 1234.5.
  resetText(shortestDecimal(static_cast<double>(position_) / 1000.0));
  showChoices();
}

// Sets all four buttons from the two flags, which are the real choice. This is needed after each
// click, because a checkable button flips itself and a second click on the chosen one would leave
// its pair with none checked. Setting the state from code does not emit clicked, so this does not
// call the choosing methods again.
void MoveToPositionDialog::showChoices() {
  relativeButton_->setChecked(relative_);
  absoluteButton_->setChecked(!relative_);
  horizontalButton_->setChecked(!vertical_);
  verticalButton_->setChecked(vertical_);
}

// The text is selected, so the first key typed replaces the suggested value.
void MoveToPositionDialog::resetText(const QString& text) {
  field_->setText(text);
  field_->selectAll();
  field_->setFocus();
}

// Switching the mode also replaces the text, since a height makes no sense as a step. Relative
// starts at 0, which moves nothing, and keeps the chosen direction. Absolute starts at the height
// known to the dialog.
void MoveToPositionDialog::chooseRelative(bool relative) {
  if (relative) {
    relative_ = true;
    resetText(QStringLiteral("0"));
  } else {
    relative_ = false;
    // An absolute target exists only for the height, so choosing it also selects vertical.
    vertical_ = true;
    resetText(shortestDecimal(static_cast<double>(position_) / 1000.0));
  }
  showChoices();
}

// The counterpart of the rule for absolute: horizontal knows only steps, so it switches to
// relative and starts at 0. From absolute with 1234.5 in the field, a click on horizontal gives
// relative, horizontal and 0. Vertical works in both modes and therefore leaves the mode and the
// text alone.
void MoveToPositionDialog::chooseVertical(bool vertical) {
  if (vertical) {
    vertical_ = true;
  } else {
    vertical_ = false;
    relative_ = true;
    resetText(QStringLiteral("0"));
  }
  showChoices();
}

// Reads the entry, tests a vertical target against the upper limit, and then either sends and
// closes or hands the decision to a question. The mode must be settled before the text is read,
// because it sets the range the number may have.
void MoveToPositionDialog::move() {
  const auto distance = moveDistance(field_->text(), relative_);
  if (!distance) {
    // Not a usable number: nothing moves, the dialog stays open and says so.
    invalid_->show();
    field_->selectAll();
    field_->setFocus();
    return;
  }
  invalid_->hide();
  if (vertical_) {
    // The limit is taken from the printer at the moment of the move, so a change made while the
    // dialog was open counts.
    const auto upper = protocol::effectiveUpperVerticalLimit(stores_.printer->driveParams());
    // Only a relative entry is added to the height: 1500000 and a step of 200000 give 1700000. An
    // absolute entry already is the target.
    const std::int64_t target = relative_ ? saturatingAdd(position_, *distance) : *distance;
    // A missing limit is treated like an exceeded one and asks first. A target exactly on the
    // limit goes ahead without a question.
    if (!upper || target > *upper) {
      // Enter or the button may be used again while the question is open; the first question stays
      // and nothing more happens.
      if (question_ && question_->isVisible()) return;
      const AppLocalizations& texts = AppLocalizations::of(this);
      auto* dialog = new QDialog();
      dialog->setObjectName(QStringLiteral("noLimitQuestion"));
      dialog->setWindowTitle(texts.control_buttons_MoveToPos_dia_error_no_limit());
      auto* layout = new QVBoxLayout(dialog);
      QLabel* heading = makeLabel(LabelRole::title, texts.control_buttons_MoveToPos_dia_error_no_limit(), dialog,
                                  QStringLiteral("title"));
      layout->addWidget(heading);
      QLabel* content = makeLabel(LabelRole::body, texts.control_buttons_MoveToPos_dia_error_no_limit_content(), dialog,
                                  QStringLiteral("content"));
      layout->addWidget(content);
      auto* box = new QDialogButtonBox(dialog);
      QPushButton* cancel = box->addButton(escapeMnemonics(texts.general_cancel()), QDialogButtonBox::RejectRole);
      cancel->setObjectName(QStringLiteral("cancelButton"));
      setButtonRole(cancel, ButtonRole::secondary);
      QPushButton* go = box->addButton(escapeMnemonics(texts.general_continue()), QDialogButtonBox::AcceptRole);
      go->setObjectName(QStringLiteral("continueButton"));
      setButtonRole(go, ButtonRole::destructive);
      // The focus opens on the safe answer; a move past every limit takes a move to its button.
      for (QPushButton* b : {cancel, go}) b->setAutoDefault(false);
      cancel->setDefault(true);
      layout->addWidget(box);
      QPointer<MoveToPositionDialog> self(this);
      // The answer arrives after this function has returned, so the distance is copied into the
      // handler rather than referred to.
      const std::int64_t d = *distance;
      // Cancel gives up the whole move: the question closes first, then this dialog.
      connect(cancel, &QPushButton::clicked, dialog, [self, dialog] {
        dialog->reject();
        if (self) self->reject();
      });
      setDialogCancel(dialog, cancel);
      // The move is sent while this dialog still exists, because sendMove reads the mode and
      // direction from it. The pointer is tested again after the question closes, since closing
      // runs other handlers in between.
      connect(go, &QPushButton::clicked, dialog, [self, dialog, d] {
        if (self) self->sendMove(d);
        dialog->accept();
        if (self) self->accept();
      });
      question_ = dialog;
      // Closed by Esc or the window's close, it leaves this dialog open and its field in use.
      connect(dialog, &QDialog::finished, this, [this] {
        // A dialog that is no longer showing must not pull the window or the focus to itself.
        if (!isVisible()) return;
        activateWindow();
        field_->setFocus(Qt::OtherFocusReason);
      });
      openDialogFrom(this, dialog, stores_.navigator);
      // Nothing has been sent at this point; only the Continue button does that.
      return;
    }
  }
  // Horizontal moves arrive here without a limit test, vertical ones when the target is at or
  // below the upper limit.
  sendMove(*distance);
  accept();
}

// Picks the message from the two flags. A relative move takes the y axis for vertical and x for
// horizontal, and is sent only if a message could be built. An absolute move needs no look at the
// direction, because absolute implies vertical.
void MoveToPositionDialog::sendMove(std::int64_t distance) {
  if (relative_) {
    sendIfAny(stores_.printer, relativeStepMessage(vertical_ ? Axis::y : Axis::x, distance));
  } else {
    stores_.printer->sendCommand(
        protocol::makeDeviceMessage({.controlVHeight = protocol::makeSetVerticalHeightControl(distance)}));
  }
}

bool openMoveToPositionDialog(QWidget* context, PrinterStores stores) {
  // The stores are resolved first because the printer's present height is needed to build the
  // dialog, and the navigator to open it.
  const PrinterStores s = stores.resolved();
  return openDialogFrom(context, new MoveToPositionDialog(s.printer->verticalPosition(), s), s.navigator);
}

}  // namespace kv
