/*
 * Sends changes for the start position, the wheel diameter and the UV intensity straight to the
 * printer as device messages. Each control takes the printer model from the resolved stores,
 * builds its widgets and then calls refresh(), which runs again whenever the coalesced
 * PrinterModel::changed signal arrives. A sent value is not written into the displayed state: the
 * wheel number and the UV number move only when the printer reports back. What the user has chosen
 * is therefore kept apart from the report, in target_, steps_ and percent_.
 */
#include "settings/pages/immediate_adjustments.h"

#include "controls/entry_rules.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/theme.h"
#include "foundation/widgets/icon_button.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/label.h"
#include "l10n/app_localizations.h"
#include "printer/protocol/factories.h"
#include "settings/pages/motion_pages.h"

#include <QCheckBox>
#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

namespace {

constexpr const char* kSaveAsDefaultFirmware = "2.1.19";

}  // namespace

// ---- PrintStartPositionSetting --------------------------------------------------------------

k5::settings::PrintStartPosition PrintStartPositionSetting::target(k5::settings::PrintStartPosition current) {
  return current == k5::settings::PRINT_START_BOTTOM_LEFT ? k5::settings::PRINT_START_TOP_LEFT
                                                          : k5::settings::PRINT_START_BOTTOM_LEFT;
}

// The target is worked out once from the position passed in. A position the printer reports while
// the dialog is open does not change what OK will send.
PrintStartPositionSetting::PrintStartPositionSetting(k5::settings::PrintStartPosition current, PrinterStores stores,
                                                     QWidget* parent)
    : QDialog(parent), target_(target(current)), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("printStartPositionSetting"));
  setModal(true);
  // The cast gives both branches the type QObject*, as a widget pointer and the application
  // pointer have no common type of their own. Without a parent the application object is used to
  // find the texts.
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : qApp);
  setWindowTitle(texts.settings_printStartPosition_title());
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);
  QLabel* title = makeLabel(LabelRole::title, texts.settings_printStartPosition_title(), this, QStringLiteral("title"));
  layout->addWidget(title);
  QLabel* content =
      makeLabel(LabelRole::body, texts.settings_printStartPosition_confirm(), this, QStringLiteral("content"));
  layout->addWidget(content);
  // One row: cancel, the check box, confirm; made in that order, so that Tab goes the same way.
  cancel_ = new QPushButton(escapeMnemonics(texts.general_cancel()), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  // A push button in a QDialog is auto-default unless told otherwise, so Return could press one
  // that the user did not choose.
  cancel_->setAutoDefault(false);
  setButtonRole(cancel_, ButtonRole::secondary);
  saveAsDefault_ = new QCheckBox(escapeMnemonics(texts.settings_printStartPosition_saveAsDefault()), this);
  saveAsDefault_->setObjectName(QStringLiteral("saveAsDefault"));
  confirm_ = new QPushButton(escapeMnemonics(texts.general_ok()), this);
  confirm_->setObjectName(QStringLiteral("confirmButton"));
  confirm_->setAutoDefault(false);
  setButtonRole(confirm_, ButtonRole::primary);
  QHBoxLayout* row = makeDialogButtonRow({cancel_, confirm_});
  // Inserting at the index of confirm_ moves that button one place on, which leaves the check box
  // directly before it.
  row->insertWidget(row->indexOf(confirm_), saveAsDefault_);
  layout->addLayout(row);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, &PrintStartPositionSetting::confirm);
  connect(saveAsDefault_, &QCheckBox::toggled, this, &PrintStartPositionSetting::refresh);
  connectCoalesced(stores_.printer, &PrinterModel::changed, this, [this] { refresh(); });
  refresh();
}

void PrintStartPositionSetting::refresh() {
  const bool offered = stores_.printer->isFirmwareAtLeast(QString::fromLatin1(kSaveAsDefaultFirmware));
  // confirm() looks at the check mark and not at visibility, so a box hidden while still checked
  // would lead to the question about the default. Clearing it emits toggled and runs this method
  // again inside the call; the nested run finds the box unchecked and goes no deeper.
  if (!offered) saveAsDefault_->setChecked(false);
  saveAsDefault_->setVisible(offered);
  // Overwriting the printer's own default is marked as the lasting change it is.
  const ButtonRole role = saveAsDefault_->isChecked() ? ButtonRole::destructive : ButtonRole::primary;
  if (buttonRole(confirm_) != role) setButtonRole(confirm_, role);
}

// An unchecked box sends the switch and closes at once. A checked one opens a second question and
// leaves this dialog open, so that cancelling the question returns here with nothing sent.
void PrintStartPositionSetting::confirm() {
  if (!saveAsDefault_->isChecked()) {
    stores_.printer->sendCommand(
        protocol::makeDeviceMessage({.settingsPrintStartPosition = protocol::makeSetPrintStartPosition(target_)}));
    accept();
    return;
  }
  // A further click on OK must not stack a second question on the first. The pointer is a
  // QPointer, so it reads as null once an earlier question has been deleted.
  if (question_ && question_->isVisible()) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* dialog = new QDialog();
  dialog->setObjectName(QStringLiteral("saveStartPositionQuestion"));
  dialog->setWindowTitle(texts.settings_printStartPosition_save_title());
  auto* layout = new QVBoxLayout(dialog);
  setDialogPadding(layout);
  QLabel* title = makeDialogTitle(texts.settings_printStartPosition_save_title(), dialog, QStringLiteral("title"));
  layout->addWidget(title);
  QLabel* content =
      makeLabel(LabelRole::body, texts.settings_printStartPosition_save_content(), dialog, QStringLiteral("content"));
  layout->addWidget(content);
  auto* box = new QDialogButtonBox(dialog);
  QPushButton* cancel = box->addButton(escapeMnemonics(texts.general_cancel()), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  QPushButton* ok = box->addButton(escapeMnemonics(texts.general_ok()), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("confirmButton"));
  setButtonRole(cancel, ButtonRole::secondary);
  // The printer's default is overwritten: the error colours.
  setButtonRole(ok, ButtonRole::destructive);
  // The focus opens on the safe answer; overwriting the printer's default takes a move to its button.
  for (QPushButton* b : {cancel, ok}) b->setAutoDefault(false);
  cancel->setDefault(true);
  layout->addWidget(box);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // The question is created without a parent, so its OK handler must not assume that this dialog
  // still exists. If it is gone, the question closes and nothing is sent.
  QPointer<PrintStartPositionSetting> self(this);
  connect(ok, &QPushButton::clicked, dialog, [self, dialog] {
    dialog->accept();
    if (!self) return;
    // The target is passed twice here: once as the position to use and once as the default to
    // save. The plain switch in confirm() passes only the first.
    self->stores_.printer->sendCommand(protocol::makeDeviceMessage(
        {.settingsPrintStartPosition = protocol::makeSetPrintStartPosition(self->target_, self->target_)}));
    self->accept();
  });
  // Set before the question opens, so that the guard at the top of confirm() already knows about
  // it while it is on screen.
  question_ = dialog;
  openDialogFrom(this, dialog, stores_.navigator);
}

// ---- WheelDiameterAdjuster ------------------------------------------------------------------

std::int64_t wheelDiameterSteps(std::int64_t raw) {
  return roundHalfAwayFromZero((static_cast<double>(kWheelDiameterReference) - static_cast<double>(raw)) / 100.0)
      .value_or(0);
}

// Undoes wheelDiameterSteps() only to the nearest hundred: raw 148010 counts as 1 step, and 1 step
// gives back 147960. The highest count accepted is 1480, which gives raw 60; 1481 would give -40
// and yields nothing.
std::optional<std::int64_t> wheelDiameterForSteps(std::int64_t steps) {
  const auto raw =
      roundHalfAwayFromZero(static_cast<double>(kWheelDiameterReference) - 100.0 * static_cast<double>(steps));
  if (!raw || *raw < 0 || *raw > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return raw;
}

WheelDiameterAdjuster::WheelDiameterAdjuster(PrinterStores stores, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wheelDiameterAdjuster"));
  printer_ = stores.resolved().printer;
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : qApp);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(
      makeLabel(LabelRole::body, texts.settings_advanced_wheelDiameter_title(), this, QStringLiteral("heading")));
  auto* row = new QHBoxLayout();
  auto imageButton = [this](const QString& name, const QString& image) {
    // The line drawings take the theme's text colour, so they read on the dark surface too.
    return new IconButton(themedImageIcon(image), name, QString(), this, 50);
  };
  overlapping_ =
      imageButton(QStringLiteral("overlappingButton"), QStringLiteral(":/assets/images/icons/overlapping.png"));
  spaced_ = imageButton(QStringLiteral("spacedButton"), QStringLiteral(":/assets/images/icons/spaced.png"));
  number_ = makeLabel(LabelRole::value, QString(), this, QStringLiteral("wheelDiameterNumber"));
  number_->setAlignment(Qt::AlignCenter);
  number_->setMinimumWidth(48);
  row->addWidget(overlapping_);
  row->addWidget(number_);
  row->addWidget(spaced_);
  row->addStretch(1);
  layout->addLayout(row);
  // The signs run against the raw diameter: a step of -1 raises it by 100 and a step of +1 lowers
  // it by 100.
  connect(overlapping_, &QToolButton::clicked, this, [this] { step(-1); });
  connect(spaced_, &QToolButton::clicked, this, [this] { step(+1); });
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  refresh();
}

QString WheelDiameterAdjuster::numberText() const { return number_->text(); }

void WheelDiameterAdjuster::refresh() {
  // Presence is tested rather than the value, so a reported 0 counts as known and only a missing
  // field disables the buttons.
  const bool known = printer_ && printer_->settings().has_wheeldiameter();
  if (known) {
    const std::int64_t raw = printer_->settings().wheeldiameter();
    // The count is taken from the printer once; later reports only move the number.
    if (!steps_) steps_ = wheelDiameterSteps(raw);
    // This number may lag behind steps_. After a press the count has already moved, while the
    // label waits for the printer's next report.
    number_->setText(QString::number(wheelDiameterSteps(raw)));
  } else {
    number_->setText(QStringLiteral("–"));
  }
  overlapping_->setEnabled(known);
  spaced_->setEnabled(known);
}

// Counts on from steps_ and not from the last report, so quick presses add up. From a count of 5,
// two presses send 147460 and then 147360 even if no report arrives in between.
void WheelDiameterAdjuster::step(int by) {
  if (!steps_ || !printer_) return;
  const std::int64_t next = *steps_ + by;
  const auto raw = wheelDiameterForSteps(next);
  // Leaving before steps_ is changed keeps the count inside the sendable range, so one press the
  // other way takes effect immediately.
  if (!raw) return;
  steps_ = next;
  printer_->sendCommand(protocol::makeDeviceMessage({.settingsWheelDiameter = protocol::makeSetWheelDiameter(*raw)}));
}

// ---- UvIntensitySlider ----------------------------------------------------------------------

UvIntensitySlider::UvIntensitySlider(PrinterStores stores, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("uvIntensitySlider"));
  printer_ = stores.resolved().printer;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("uvSlider"));
  slider_->setRange(0, 100);
  // Only the thumb moves it: no page steps from the track, no arrow keys.
  slider_->setPageStep(0);
  slider_->setSingleStep(0);
  slider_->setFocusPolicy(Qt::NoFocus);
  row->addWidget(slider_, 1);
  row->addSpacing(34);
  reported_ = makeLabel(LabelRole::value, QString(), this, QStringLiteral("uvReported"));
  reported_->setMinimumWidth(32);
  row->addWidget(reported_);
  // The slider takes the printer's value only here; without a printer it starts at 0. The clamp
  // works on 64 bits, before the value is narrowed to int.
  percent_ = static_cast<int>(std::clamp<std::int64_t>(printer_ ? printer_->settings().uvintensity() : 0, 0, 100));
  slider_->setValue(percent_);
  slider_->setToolTip(QString::number(percent_));
  // sliderMoved comes from dragging and not from setValue(), so percent_ follows the user's hand
  // alone. The tooltip is also the text that valueLabel() returns, so it has to be updated
  // together with percent_.
  connect(slider_, &QSlider::sliderMoved, this, [this](int value) {
    percent_ = std::clamp(value, 0, 100);
    slider_->setToolTip(QString::number(percent_));
  });
  // A drag from 40 through 55 to 70 sends one command, with 70. Pressing and releasing the thumb
  // without moving it sends the current percent again.
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    if (printer_) {
      printer_->sendCommand(
          protocol::makeDeviceMessage({.settingsUvIntensity = protocol::makeSetUVIntensity(percent_)}));
    }
  });
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  refresh();
}

QString UvIntensitySlider::reportedText() const { return reported_->text(); }
QString UvIntensitySlider::valueLabel() const { return slider_->toolTip(); }

// Touches only the number beside the slider, so a late report cannot pull the thumb away from what
// the user set. The reported value is shown unclamped, and if the printer object is gone the last
// text stays.
void UvIntensitySlider::refresh() {
  if (printer_) reported_->setText(QString::number(printer_->settings().uvintensity()));
}

}  // namespace kv
