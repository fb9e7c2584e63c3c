#include "printing/machine/control_page.h"

#include "controls/immediate_adjustment_controls.h"
#include "controls/widgets/firmware_requirement_notice.h"
#include "controls/widgets/printer_connection_gate.h"
#include "foundation/theme.h"
#include "foundation/widgets/busy_spinner.h"
#include "foundation/widgets/dialog_actions.h"
#include "l10n/app_localizations.h"
#include "printer/protocol/factories.h"
#include "printing/machine/axis.h"
#include "printing/machine/axis_control.h"
#include "printing/machine/axis_steps.h"
#include "printing/machine/machine_info_panel.h"
#include "printing/machine/vertical_limits.h"
#include "printing/machine/wall_distance.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kv {

namespace {
constexpr const char* kFirmware = "2.1.3";
}

ControlPage::ControlPage(PrinterStores stores, QWidget* parent) : QWidget(parent), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("controlPage"));
  content_ = buildContent();
  error_ =
      new QLabel(AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this).control_overlay_error(), this);
  error_->setObjectName(QStringLiteral("controlError"));
  error_->setTextFormat(Qt::PlainText);
  error_->setAlignment(Qt::AlignCenter);
  error_->hide();
  connect(stores_.printer, &PrinterModel::changed, this, &ControlPage::refresh);
  refresh();
}

QWidget* ControlPage::buildContent() {
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("controlPageContent"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(16, 0, 16, 16);
  layout->setSpacing(0);
  layout->addWidget(new VerticalLimitsPanel(stores_, content));
  layout->addSpacing(16);

  auto* row = new QHBoxLayout();
  xPanel_ = new AxisStepPanel(Axis::x, stores_, content);
  row->addWidget(xPanel_);
  auto* middle = new QVBoxLayout();
  auto* pictureRow = new QHBoxLayout();
  auto* limits = new QVBoxLayout();
  limits->addWidget(new UpperLimitButton(stores_, content));
  limits->addStretch(1);
  limits->addWidget(new LowerLimitButton(stores_, content));
  pictureRow->addLayout(limits);
  pictureRow->addWidget(new MachineInfoPanel(stores_, content), 1);
  middle->addLayout(pictureRow, 1);
  middle->addWidget(new AutomaticDistanceControlToggle(false, stores_, content));
  row->addLayout(middle, 1);
  yPanel_ = new AxisStepPanel(Axis::y, stores_, content);
  row->addWidget(yPanel_);
  layout->addLayout(row, 1);

  layout->addSpacing(16);
  auto* lower = new QHBoxLayout();
  auto* status = new WallDistanceStatus(stores_, content);
  status->setFixedWidth(252);
  lower->addWidget(status, 0, Qt::AlignTop);
  lower->addWidget(buildStandIns(content), 1);
  layout->addLayout(lower);
  return content;
}

// Until the top bar and the progress page place them, the top bar's machine actions and the
// three immediate adjustments stand here.
QWidget* ControlPage::buildStandIns(QWidget* parent) {
  const AppLocalizations& texts = AppLocalizations::of(parent);
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("controlStandIns"));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(16, 0, 0, 0);
  auto* buttons = new QGridLayout();
  int placed = 0;
  auto addButton = [&](const QString& name, const QString& text, auto action) {
    auto* button = new QPushButton(text, box);
    button->setObjectName(name);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, action);
    buttons->addWidget(button, placed / 2, placed % 2);
    ++placed;
  };
  addButton(QStringLiteral("moveToPositionButton"), texts.control_buttons_MoveToPos(),
            [this] { openMoveToPositionDialog(this, stores_); });
  addButton(QStringLiteral("axisControlButton"), texts.control_buttons_StepAxis(),
            [this] { openDialogFrom(this, new AxisControlDialog(stores_), stores_.navigator); });
  addButton(QStringLiteral("refreshButton"), texts.main_appBar_refresh(), [this] {
    stores_.printer->sendCommand(protocol::makeDeviceMessage({.beep = protocol::beepMessage()}));
    stores_.printer->connect();
  });
  // Registered by the settings install; absent in a build without the settings pages.
  const ImmediateAdjustmentControls* adjustments = serviceLocator().isRegistered<ImmediateAdjustmentControls>()
                                                       ? &serviceLocator().get<ImmediateAdjustmentControls>()
                                                       : nullptr;
  if (adjustments && adjustments->openPrintStartPosition) {
    addButton(QStringLiteral("printStartPositionButton"), texts.settings_printStartPosition_title(),
              [this, adjustments] {
                adjustments->openPrintStartPosition(stores_.printer->printStartPosition(), stores_, this);
              });
  }
  layout->addLayout(buttons);
  auto* adjust = new QVBoxLayout();
  if (adjustments && adjustments->wheelDiameterAdjuster) {
    QWidget* wheel = adjustments->wheelDiameterAdjuster(stores_, box);
    wheel->setFixedWidth(300);
    adjust->addWidget(wheel);
  }
  if (adjustments && adjustments->uvIntensitySlider) {
    auto* uv = new QVBoxLayout();
    auto* uvTitle = new QLabel(texts.print_step_options_uvIntensity(), box);
    uvTitle->setTextFormat(Qt::PlainText);
    uv->addWidget(uvTitle);
    uv->addWidget(
        new PrinterConnectionGate(QString(), true, adjustments->uvIntensitySlider(stores_, box), stores_, box));
    adjust->addLayout(uv);
  }
  layout->addLayout(adjust);
  layout->addStretch(1);
  return box;
}

bool ControlPage::showsError() const { return !error_->isHidden(); }

void ControlPage::refresh() {
  PrinterModel& printer = *stores_.printer;
  const k5::OperationState state = printer.opState();
  const bool error = state == k5::ERROR;
  content_->setHidden(error);
  error_->setHidden(!error);
  Overlay overlay = Overlay::none;
  if (!printer.isFirmwareAtLeast(QString::fromLatin1(kFirmware))) {
    overlay = Overlay::firmware;
  } else if (state == k5::UNINITIALIZED) {
    overlay = Overlay::initialize;
  } else if (state == k5::INIT) {
    overlay = Overlay::initializing;
  } else if (state == k5::INIT_REF_DONE) {
    overlay = Overlay::referenced;
  }
  setOverlay(overlay);

  // While a job runs the step panels are shown faint and take no input.
  const bool active = jobActive(printer.printUpdate());
  if (active != jobGreyed_) {
    jobGreyed_ = active;
    for (AxisStepPanel* panel : {xPanel_, yPanel_}) {
      panel->setEnabled(!active);
      if (active) {
        auto* effect = new QGraphicsOpacityEffect(panel);
        effect->setOpacity(0.25);
        panel->setGraphicsEffect(effect);
      } else {
        panel->setGraphicsEffect(nullptr);
      }
    }
  }
}

void ControlPage::setOverlay(Overlay overlay) {
  if (overlay == overlay_ && (overlay == Overlay::none || overlayWidget_)) return;
  overlay_ = overlay;
  delete overlayWidget_;
  overlayWidget_ = nullptr;
  if (overlay == Overlay::none) return;
  auto* shade = new QWidget(this);
  shade->setObjectName(QStringLiteral("controlOverlay"));
  shade->setAttribute(Qt::WA_StyledBackground);
  shade->setStyleSheet(QStringLiteral("#controlOverlay { background-color: rgba(0, 0, 0, 128); }"));
  auto* layout = new QVBoxLayout(shade);
  QWidget* control = nullptr;
  switch (overlay) {
    case Overlay::firmware:
      control =
          new FirmwareRequirementNotice(QString::fromLatin1(kFirmware), *stores_.printer, *stores_.settings, shade);
      break;
    case Overlay::initialize:
      control = new InitializeDeviceDialog(stores_, shade);
      break;
    case Overlay::initializing:
      control = new BusySpinner(shade, 48);
      break;
    case Overlay::referenced: {
      auto* spinner = new BusySpinner(shade, 48);
      // Green once the vertical axis is referenced.
      QPalette palette = spinner->palette();
      palette.setColor(QPalette::Highlight, QColor(0x4C, 0xAF, 0x50));
      spinner->setPalette(palette);
      spinner->setProperty("referenced", true);
      control = spinner;
      break;
    }
    case Overlay::none:
      break;
  }
  if (control) {
    control->setMaximumWidth(560);
    layout->addWidget(control, 0, Qt::AlignCenter);
  }
  overlayWidget_ = shade;
  shade->setGeometry(rect());
  shade->show();
  shade->raise();
}

void ControlPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  content_->setGeometry(rect());
  error_->setGeometry(rect());
  if (overlayWidget_) overlayWidget_->setGeometry(rect());
}

}  // namespace kv
