/*
 * Lets the user step, set and watch the head's distance to the wall, and switch the printer's
 * automatic distance control. The widgets send device messages and redraw from what the printer
 * model and the settings report, so a click does not change the display by itself. The toggle lays
 * out the switch, the dialog button and the step row by window width. In the dialog, a submitted
 * entry switches the control on, waits on a timer until the printer reports it, then checks the
 * number, asks for confirmation when it is small, stores it, sends it and closes.
 */
#include "printing/machine/wall_distance.h"

#include "controls/entry_rules.h"
#include "controls/widgets/firmware_requirement_notice.h"
#include "controls/widgets/printer_connection_gate.h"
#include "foundation/theme.h"
#include "foundation/units.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/number_field.h"
#include "l10n/app_localizations.h"
#include "controls/printer_dialogs.h"
#include "foundation/coalesced_refresh.h"
#include "printer/protocol/factories.h"
#include "printing/machine/axis.h"
#include "printing/machine/axis_steps.h"
#include "printing/machine/continuous_axis_slider.h"
#include "printing/machine/glyph_button.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kv {

namespace {

// Stands in for the switch between the minus and plus steps, and separates the control from the
// step row when the toggle lies in a row.
constexpr int kGap = 44;
// The lowest firmware for which the dialog offers its entry; the same text is given to the notice
// shown below that version.
constexpr const char* kFirmware = "2.1.4";

// The default branch serves -500, so any value outside the four steps would also read -0.5mm. The
// text is used for object names as well as tooltips, so changing it renames the buttons.
QString stepLabel(std::int64_t micrometres) {
  switch (micrometres) {
    case 500:
      return QStringLiteral("+0.5mm");
    case 100:
      return QStringLiteral("+0.1mm");
    case -100:
      return QStringLiteral("-0.1mm");
    default:
      return QStringLiteral("-0.5mm");
  }
}

}  // namespace

QString wallDistanceSuffix(Unit unit) { return unitSign(unit); }

// With millimetres chosen, 12340 micrometres become 12.34 and the text 12.3, so the field can be
// coarser than the stored distance.
QString wallDistancePrefill(Unit unit, std::int64_t micrometres) {
  return QString::number(millimetresToEntry(unit, static_cast<double>(micrometres) / 1000.0), 'f', 1);
}

// ---- Switch ---------------------------------------------------------------------------------

AutoDistanceSwitch::AutoDistanceSwitch(PrinterStores stores, QWidget* parent) : ToggleSwitch(parent) {
  setObjectName(QStringLiteral("autoDistanceSwitch"));
  printer_ = stores.resolved().printer;
  setCheckable(true);
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  refresh();
}

// Qt calls this on a click to flip the checked state. The base version is not called, so the click
// only sends a command.
void AutoDistanceSwitch::nextCheckState() {
  if (!printer_) return;
  // The opposite is taken from the reported value and not from the checked state: reported on
  // sends false, reported off sends true.
  printer_->sendCommand(protocol::makeDeviceMessage(
      {.controlDistctrl = protocol::makeSetAutomaticDistanceControl(!printer_->automaticDistanceControl())}));
  // The switch shows what the printer reports, never its own guess.
  refresh();
}

void AutoDistanceSwitch::refresh() {
  if (printer_) setChecked(printer_->automaticDistanceControl());
}

// ---- Steps ----------------------------------------------------------------------------------

GlyphButton* makeWallDistanceStepButton(std::int64_t micrometres, PrinterStores stores, QWidget* parent) {
  // One upward glyph serves both directions, turned by 180 degrees for the negative steps; the 0.5
  // mm steps are told from the 0.1 mm ones by the heavy form.
  const bool minus = micrometres < 0;
  const bool heavy = micrometres == 500 || micrometres == -500;
  auto* button = new GlyphButton(glyph::keyboardArrowUp, minus ? 180 : 0, heavy, 40, parent);
  button->setObjectName(QStringLiteral("wallStep_") + stepLabel(micrometres));
  PrinterModel* printer = stores.resolved().printer;
  QObject::connect(button, &QToolButton::clicked, button, [printer, micrometres] {
    sendIfAny(printer,
              protocol::makeDeviceMessage({.controlWallDistanceStep = protocol::makeSetWallDistanceStep(micrometres)}));
  });
  return button;
}

WallDistanceSteps::WallDistanceSteps(bool showSwitch, PrinterStores stores, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wallDistanceSteps"));
  // Minus at the left in every language.
  setLayoutDirection(Qt::LeftToRight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Equal stretches at both ends keep the group centred in whatever width the widget gets.
  layout->addStretch(1);
  const std::int64_t steps[] = {-500, -100, 100, 500};
  for (int i = 0; i < 4; ++i) {
    // Index 2 is the first positive step, so the switch or the gap lands between -100 and +100.
    if (i == 2) {
      if (showSwitch) {
        // Created only on this path; otherwise switch_ stays null and autoSwitch() returns null.
        switch_ = new AutoDistanceSwitch(stores, this);
        layout->addWidget(switch_);
      } else {
        layout->addSpacing(kGap);
      }
    }
    GlyphButton* button = makeWallDistanceStepButton(steps[i], stores, this);
    layout->addWidget(button);
    buttons_.push_back(button);
  }
  layout->addStretch(1);
}

WallDistanceStepRow::WallDistanceStepRow(bool showLargeSteps, bool showSmallSteps, bool autoDistanceOn,
                                         PrinterStores stores, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("wallDistanceStepRow"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(makeLabel(
      LabelRole::body,
      AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this).control_zControl_wallDistance_title(), this,
      QStringLiteral("wallDistanceTitle")));
  // Buttons and slider only, minus at the left in every language: the title keeps the text's
  // direction, the distance does not change sides with it.
  auto* pad = new QWidget(this);
  pad->setObjectName(QStringLiteral("wallDistancePad"));
  pad->setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(pad);
  row->setContentsMargins(0, 0, 0, 0);
  column->addWidget(pad);
  // The order matters beyond the layout: setFlags addresses the buttons by index, with 0 and 3 as
  // the 0.5 mm steps and 1 and 2 as the 0.1 mm steps.
  const std::int64_t steps[] = {-500, -100, 100, 500};
  for (int i = 0; i < 4; ++i) {
    GlyphButton* button = makeWallDistanceStepButton(steps[i], stores, pad);
    button->setToolTip(isolatedNumber(stepLabel(steps[i])));
    buttons_.push_back(button);
  }
  row->addWidget(buttons_[0]);
  row->addWidget(buttons_[1]);
  row->addSpacing(8);
  // Dragging is the inverse of automatic control, here and in setFlags, so the user and the
  // printer do not both move the distance.
  slider_ = new ContinuousAxisSlider(Axis::z, !autoDistanceOn, {}, Qt::Horizontal, stores, pad);
  row->addWidget(slider_, 1);
  row->addSpacing(8);
  row->addWidget(buttons_[2]);
  row->addWidget(buttons_[3]);
  // Comes last because it reaches into all four buttons and the slider, which must exist by then.
  setFlags(showLargeSteps, showSmallSteps, autoDistanceOn);
}

// Steps are hidden in pairs, so a size is offered in both directions or not at all. The buttons
// stay in buttons_ while hidden, which keeps the indices valid.
void WallDistanceStepRow::setFlags(bool showLargeSteps, bool showSmallSteps, bool autoDistanceOn) {
  buttons_[0]->setHidden(!showLargeSteps);
  buttons_[3]->setHidden(!showLargeSteps);
  buttons_[1]->setHidden(!showSmallSteps);
  buttons_[2]->setHidden(!showSmallSteps);
  slider_->setDragEnabled(!autoDistanceOn);
}

// Goes by each button's own hidden flag, so it also works before the row is on screen. After
// setFlags(false, true, false) it returns the -0.1 and +0.1 buttons, in that order.
std::vector<GlyphButton*> WallDistanceStepRow::visibleButtons() const {
  std::vector<GlyphButton*> shown;
  for (GlyphButton* b : buttons_) {
    if (!b->isHidden()) shown.push_back(b);
  }
  return shown;
}

// ---- Toggle ---------------------------------------------------------------------------------

AutomaticDistanceControlToggle::AutomaticDistanceControlToggle(bool compact, PrinterStores stores, QWidget* parent)
    : QWidget(parent), stores_(stores.resolved()), compact_(compact) {
  setObjectName(QStringLiteral("automaticDistanceControlToggle"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  layout_->setContentsMargins(0, 0, 0, 0);
  // The layout adds no spacing of its own; gap_ alone sets the distance between the two parts, and
  // refresh sizes it.
  layout_->setSpacing(0);

  auto* control = new QWidget(this);
  auto* column = new QVBoxLayout(control);
  column->setContentsMargins(0, 0, 0, 0);
  QLabel* label = makeLabel(LabelRole::body, texts.control_zControl_autoDistance_title(), control,
                            QStringLiteral("autoDistanceLabel"));
  label->setToolTip(texts.control_zControl_autoDistance_description());
  column->addWidget(label);
  auto* controls = new QHBoxLayout();
  column->addLayout(controls);
  switch_ = new AutoDistanceSwitch(stores_, control);
  controls->addWidget(switch_);
  dialogButton_ = new GlyphButton(glyph::edit, 0, false, 40, nullptr);
  dialogButton_->setObjectName(QStringLiteral("wallDistanceDialogButton"));
  connect(dialogButton_, &QToolButton::clicked, this, &AutomaticDistanceControlToggle::openDialog);
  controls->addWidget(new PrinterConnectionGate(QString(), false, dialogButton_, stores_, control));
  controls->addStretch(1);
  layout_->addWidget(control);

  gap_ = new QWidget(this);
  layout_->addWidget(gap_);
  // The flags are placeholders: the refresh at the end of this constructor sets them from the
  // window width and the printer.
  row_ = new WallDistanceStepRow(false, false, false, stores_, this);
  layout_->addWidget(row_, 1);
  connectCoalesced(stores_.printer, &PrinterModel::changed, this, [this] { refresh(); });
  refresh();
}

QToolButton* AutomaticDistanceControlToggle::dialogButton() const { return dialogButton_; }

bool AutomaticDistanceControlToggle::inColumn() const { return layout_->direction() == QBoxLayout::TopToBottom; }

// The enclosing window is settled by the time the widget is shown, so the resize filter is
// attached here and not in the constructor.
void AutomaticDistanceControlToggle::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QWidget* w = window();
  // Showing again in the same window leaves the filter as it is. When the toggle has moved to
  // another window, the old one is released first, so that its resizes no longer cause a refresh.
  if (w != watchedWindow_ && w != this) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = w;
    w->installEventFilter(this);
  }
  refresh();
}

bool AutomaticDistanceControlToggle::eventFilter(QObject* watched, QEvent* event) {
  // The window's width decides the layout, and it can change without this widget being resized,
  // hence the filter. Returning false lets the window handle the event as usual.
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) refresh();
  return false;
}

// The bounds are strict. A width of 850 gives a row with the 0.1 mm steps only, and exactly 900
// still does; 650 is still a row, while 649 is a column unless compact_ is set. Below 800 no step
// buttons show and the slider remains.
void AutomaticDistanceControlToggle::refresh() {
  const int w = window()->width();
  const bool column = w < 650 && !compact_;
  layout_->setDirection(column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  // Only the extent along the layout's direction counts: 16 high in a column, kGap wide in a row.
  gap_->setFixedSize(column ? QSize(0, 16) : QSize(kGap, 0));
  // In a row the steps take the spare width; in a column the same factor would stretch them
  // vertically, so it is dropped.
  layout_->setStretchFactor(row_, column ? 0 : 1);
  row_->setFlags(w > 900, w > 800, stores_.printer->automaticDistanceControl());
}

void AutomaticDistanceControlToggle::openDialog() {
  // A new panel is made for each opening, so its field starts from the distance stored at that
  // moment.
  openDialogFrom(this, new AutomaticDistanceControlPanel(stores_), stores_.navigator);
}

// ---- Dialog ---------------------------------------------------------------------------------

AutomaticDistanceControlPanel::AutomaticDistanceControlPanel(PrinterStores stores, QWidget* parent)
    : QDialog(parent), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("wallDistanceDialog"));
  setModal(true);
  // The application object stands in when there is no parent, as when the toggle opens the dialog.
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : qApp);
  setWindowTitle(texts.control_zControl_wallDistance_title());
  pages_ = new QVBoxLayout(this);
  setDialogPadding(pages_);

  notice_page_ = new QWidget(this);
  auto* noticeLayout = new QVBoxLayout(notice_page_);
  noticeLayout->setContentsMargins(0, 0, 0, 0);
  auto* notice =
      new FirmwareRequirementNotice(QString::fromLatin1(kFirmware), *stores_.printer, *stores_.settings, notice_page_);
  // The dialog's padding is the notice's.
  notice->layout()->setContentsMargins(0, 0, 0, 0);
  noticeLayout->addWidget(notice);
  pages_->addWidget(notice_page_);

  content_ = new QWidget(this);
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(0, 0, 0, 0);
  QLabel* title =
      makeLabel(LabelRole::title, texts.control_zControl_wallDistance_title(), content_, QStringLiteral("title"));
  layout->addWidget(title);
  QLabel* fieldLabel = makeLabel(LabelRole::caption, texts.control_zControl_wallDistance_title(), content_,
                                 QStringLiteral("fieldLabel"));
  layout->addWidget(fieldLabel);
  auto* fieldRow = new QWidget(content_);
  fieldRow->setObjectName(QStringLiteral("wallDistanceRow"));
  field_ = new QLineEdit(fieldRow);
  field_->setObjectName(QStringLiteral("wallDistanceField"));
  field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  suffix_ = makeLabel(LabelRole::value, QString(), fieldRow, QStringLiteral("suffix"));
  placeNumberWithUnit(fieldRow, field_, suffix_, layout->spacing());
  layout->addWidget(fieldRow);
  auto* buttons = new QDialogButtonBox(content_);
  confirm_ = buttons->addButton(escapeMnemonics(texts.general_ok()), QDialogButtonBox::AcceptRole);
  confirm_->setObjectName(QStringLiteral("confirmButton"));
  // Enter is already handled through returnPressed below; as an auto-default button this one could
  // be clicked by the same key press.
  confirm_->setAutoDefault(false);
  layout->addWidget(buttons);
  pages_->addWidget(content_);
  // A click runs the checks instead of closing the dialog; accept comes from send, once the
  // distance has gone out.
  connect(confirm_, &QPushButton::clicked, this, &AutomaticDistanceControlPanel::submit);
  // Enter in the field submits it, as the button does.
  connect(field_, &QLineEdit::returnPressed, this, &AutomaticDistanceControlPanel::submit);

  const Unit unit = stores_.settings->effectiveUnit();
  // Done once here and not in refresh, so a printer or settings change does not overwrite what the
  // user is typing. The selection lets the first key replace the old value.
  if (const auto stored = stores_.settings->wallDistance()) {
    field_->setText(wallDistancePrefill(unit, *stored));
    field_->selectAll();
  }
  connectCoalesced(stores_.printer, &PrinterModel::changed, this, [this] { refresh(); });
  connect(stores_.settings, &AppSettings::changed, this, &AutomaticDistanceControlPanel::refresh);
  refresh();
}

// The timer's callback captures this, so the timer goes before the other members.
AutomaticDistanceControlPanel::~AutomaticDistanceControlPanel() { retry_.reset(); }

bool AutomaticDistanceControlPanel::retryPending() const { return retry_ && retry_->isActive(); }

bool AutomaticDistanceControlPanel::showsFirmwareNotice() const { return !notice_page_->isHidden(); }

void AutomaticDistanceControlPanel::refresh() {
  suffix_->setText(wallDistanceSuffix(stores_.settings->effectiveUnit()));
  // Chosen anew at each refresh, so a firmware version reported while the dialog is open can swap
  // the notice for the entry.
  QWidget* shown = stores_.printer->isFirmwareAtLeast(QString::fromLatin1(kFirmware)) ? content_ : notice_page_;
  // Hidden rather than stacked: the page out of sight takes no room, so the dialog is as wide
  // and as tall as what it shows.
  const bool entering = shown == content_ && content_->isHidden();
  notice_page_->setVisible(shown == notice_page_);
  content_->setVisible(shown == content_);
  // The entry takes the keyboard as soon as it is there, also before the dialog is shown.
  if (entering || (shown == content_ && focusWidget() == nullptr)) field_->setFocus(Qt::OtherFocusReason);
}

// The flag makes submit ignore further requests, and the read-only field keeps the text unchanged
// until it is parsed.
void AutomaticDistanceControlPanel::setBusy(bool busy) {
  busy_ = busy;
  field_->setReadOnly(busy);
}

// QDialog's accept and reject both end here, so the timer is stopped on either way out, before the
// dialog closes.
void AutomaticDistanceControlPanel::done(int result) {
  // The retries belong to the dialog and end with it.
  if (retry_) retry_->stop();
  setBusy(false);
  QDialog::done(result);
}

void AutomaticDistanceControlPanel::showNotice(const QString& name, const QString& text) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  QDialog* notice = makePrinterMessageDialog(texts.control_zControl_wallDistance_title(), text, texts.general_ok());
  notice->setObjectName(name);
  openOver(notice);
}

void AutomaticDistanceControlPanel::openOver(QDialog* notice) {
  // A guarded pointer, so notice() returns null once the notice has been destroyed.
  notice_ = notice;
  // However the notice ends (its buttons, Esc, Enter, the window's close), the entry is the
  // user's again.
  connect(notice, &QDialog::finished, this, [this] {
    if (!isVisible()) return;  // the distance went out and closed the dialog
    // A notice can close while a new attempt is still waiting for the printer; then the field
    // stays locked. A cancelled warning has no retry pending, so the entry opens again.
    if (!retryPending()) setBusy(false);
    activateWindow();
    field_->setFocus(Qt::OtherFocusReason);
    field_->selectAll();
  });
  openDialogFrom(this, notice, stores_.navigator);
}

void AutomaticDistanceControlPanel::submit() {
  // The busy check keeps a second Enter from setting tries_ back to zero in the middle of an
  // attempt. The entry cannot be submitted while the firmware notice has its place.
  if (busy_ || showsFirmwareNotice()) return;
  setBusy(true);
  enableAutomaticDistanceControl();
}

void AutomaticDistanceControlPanel::enableAutomaticDistanceControl() {
  // Fixed for the whole attempt, so a settings change during the wait cannot alter how the number
  // is converted or how the range message is written.
  unit_ = stores_.settings->effectiveUnit();
  locale_ = stores_.settings->localeText();
  // Switched on before the entry is read: a refused entry leaves the control on.
  stores_.printer->sendCommand(
      protocol::makeDeviceMessage({.controlDistctrl = protocol::makeSetAutomaticDistanceControl(true)}));
  tries_ = 0;
  submitWallDistance();
}

void AutomaticDistanceControlPanel::submitWallDistance() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  // The first check runs at once and the others follow kRetry apart. If the printer never
  // confirms, calls 1 to 11 each start a wait, and the twelfth finds tries_ at 11 and shows the
  // failure, about 1.1 seconds after the start.
  if (tries_ >= kTries) {
    setBusy(false);
    showNotice(QStringLiteral("wallDistanceFailureNotice"), texts.control_zControl_wallDistance_error());
    return;
  }
  ++tries_;
  if (!stores_.printer->automaticDistanceControl()) {
    // Made on the first wait and reused by later attempts of this dialog.
    if (!retry_) retry_ = stores_.time->createTimer();
    retry_->start(kRetry, [this] {
      // Stopped before the next check, so retryPending() is true again only if that check starts
      // another wait.
      retry_->stop();
      submitWallDistance();
    });
    return;
  }
  const auto entered = parseDecimalEntry(field_->text());
  // NaN is caught here so that it gets the message about numbers; the range test below would
  // refuse it too, but with the wrong text.
  if (!entered || std::isnan(*entered)) {
    setBusy(false);
    showNotice(QStringLiteral("wallDistanceInvalidNotice"), texts.control_zControl_wallDistance_NoNumberError());
    return;
  }
  const double millimetres = entryToMillimetres(unit_, *entered);
  // Both ends are allowed. With centimetres chosen, 6 becomes 60 mm and passes, while 6.1 becomes
  // 61 mm and is refused. The negated form also refuses a value that compares false with
  // everything.
  if (!(millimetres >= kMinimumMillimetres && millimetres <= kMaximumMillimetres)) {
    setBusy(false);
    // The lower bound is formatted as a positive length, 10 mm in the chosen unit, with the minus
    // sign put in front.
    showNotice(QStringLiteral("wallDistanceRangeNotice"),
               texts.control_zControl_wallDistance_NumberError(
                   isolatedNumber(QStringLiteral("-") + formatLength(unit_, locale_, -kMinimumMillimetres)),
                   isolatedNumber(formatLength(unit_, locale_, kMaximumMillimetres))));
    return;
  }
  // Exactly 3 mm goes out without a question; 2.9 mm and all the permitted negative distances go
  // through the warning. The panel stays busy while the warning is open.
  if (millimetres >= kWarningBelowMillimetres) {
    send(millimetres);
    return;
  }
  // Close to the wall: ask before the distance goes out.
  auto* warning = new QDialog();
  warning->setObjectName(QStringLiteral("wallDistanceWarning"));
  warning->setWindowTitle(texts.control_zControl_wallDistance_title());
  auto* layout = new QVBoxLayout(warning);
  setDialogPadding(layout);
  QLabel* heading = makeDialogTitle(texts.control_zControl_wallDistance_title(), warning, QStringLiteral("title"));
  layout->addWidget(heading);
  QLabel* content = makeLabel(LabelRole::body, texts.control_zControl_wallDistance_smallNumberWarning(), warning,
                              QStringLiteral("content"));
  layout->addWidget(content);
  auto* yes = new QPushButton(escapeMnemonics(texts.general_ok()), warning);
  yes->setObjectName(QStringLiteral("confirmButton"));
  yes->setAutoDefault(false);
  auto* no = new QPushButton(escapeMnemonics(texts.general_cancel()), warning);
  no->setObjectName(QStringLiteral("cancelButton"));
  no->setAutoDefault(false);
  // The focus opens on the safe answer; going close to the wall takes a move to its button.
  no->setDefault(true);
  setButtonRole(no, ButtonRole::secondary);
  layout->addLayout(makeDialogButtonRow({yes, no}));
  // The warning may outlive the panel, so its button holds a guarded pointer and skips the sending
  // if the panel is gone.
  QPointer<AutomaticDistanceControlPanel> self(this);
  connect(yes, &QPushButton::clicked, warning, [self, warning, millimetres] {
    // Sending comes first: it closes the panel, so the finished handler in openOver finds it
    // hidden and leaves the focus alone. If send returns early, the panel is still visible and the
    // handler gives the field back.
    if (self) self->send(millimetres);
    warning->accept();
  });
  // Nothing is stored or sent on this path, and openOver's handler returns the user to the
  // selected entry. The automatic control switched on earlier is not switched back.
  connect(no, &QPushButton::clicked, warning, &QDialog::reject);
  openOver(warning);
}

void AutomaticDistanceControlPanel::send(double millimetres) {
  // For example, 12.3 mm becomes 12300 micrometres. If no integer results, the dialog stays open
  // and takes input again.
  const auto micrometres = roundHalfAwayFromZero(millimetres * 1000.0);
  if (!micrometres) {
    setBusy(false);
    return;
  }
  try {
    // Built before anything is saved: when the factory throws ArgumentError, the distance is
    // neither stored nor sent. A stored distance becomes the field's text at the next opening.
    const auto command = protocol::makeSetAutomaticDistanceControlDistance(*micrometres);
    stores_.settings->setWallDistance(*micrometres);
    stores_.printer->sendCommand(protocol::makeDeviceMessage({.controlDistctrlDist = command}));
  } catch (const protocol::ArgumentError&) {
    setBusy(false);
    return;
  }
  // Reaches done(), which also stops the timer and clears the busy state.
  accept();
}

// ---- Status ---------------------------------------------------------------------------------

WallDistanceStatus::WallDistanceStatus(PrinterStores stores, QWidget* parent)
    : QWidget(parent), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("wallDistanceStatus"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(makeLabel(
      LabelRole::body,
      AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this).control_zControl_wallDistance_title(), this,
      QStringLiteral("wallDistanceTitle")));
  distance_ = makeLabel(LabelRole::value, QString(), this, QStringLiteral("wallDistanceValue"));
  setTextRole(distance_, TextRole::titleLarge);
  layout->addWidget(distance_);
  steps_ = new WallDistanceSteps(true, stores_, this);
  layout->addWidget(steps_);
  // Only the head distance is watched here; the switch among the steps follows the printer model
  // through its own connection.
  connectCoalesced(&stores_.printer->headDistanceValue(), &ObservableInt64::changed, this, [this] { refresh(); });
  // A change of unit or language alters the text although the distance is the same.
  connect(stores_.settings, &AppSettings::changed, this, &WallDistanceStatus::refresh);
  refresh();
}

QString WallDistanceStatus::distanceText() const { return distance_->text(); }

void WallDistanceStatus::refresh() {
  // The model holds micrometres and formatLength is given millimetres, so 12340 is passed as
  // 12.34.
  distance_->setText(formatLength(stores_.settings->effectiveUnit(), stores_.settings->localeText(),
                                  static_cast<double>(stores_.printer->headDistance()) / 1000.0, true));
}

}  // namespace kv
