/*
 * Keeps the machine controls in step with the printer and decides what may cover them. Printer
 * changes lead to a refresh in both classes: the content marks its step boxes busy while a job is
 * active and swaps the machine picture when the 3D setting flips, and the page picks one overlay
 * from the firmware and the operation state. The page has no layout of its own; body, error text
 * and overlay are siblings placed by hand. The content rebuilds its layout when the window's width
 * crosses a breakpoint or laidOut_ has been cleared.
 */
#include "printing/machine/control_page.h"

#include "controls/widgets/firmware_requirement_notice.h"
#include "foundation/widgets/label.h"
#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/widgets/busy_spinner.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "printing/machine/axis.h"
#include "printing/machine/axis_control.h"
#include "printing/machine/axis_steps.h"
#include "printing/machine/busy_greyscale.h"
#include "printing/machine/machine_info_panel.h"
#include "printing/machine/machine_view.h"
#include "printing/machine/vertical_limits.h"
#include "printing/machine/wall_distance.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kv {

namespace {
constexpr const char* kFirmware = "2.1.3";
}

// ---- ControlPageContent ---------------------------------------------------------------------

ControlPageContent::ControlPageContent(PrinterStores stores, QWidget* parent)
    : QWidget(parent), stores_(stores.resolved()), printer_(stores_.printer) {
  setObjectName(QStringLiteral("controlPageContent"));
  limits_ = new VerticalLimitsPanel(stores_, this);
  xPanel_ = new AxisStepPanel(Axis::x, stores_);
  yPanel_ = new AxisStepPanel(Axis::y, stores_);
  xBox_ = new BusyGreyscale(false, xPanel_, this);
  yBox_ = new BusyGreyscale(false, yPanel_, this);
  wideToggle_ = new AutomaticDistanceControlToggle(false, stores_, this);
  wideToggle_->setObjectName(QStringLiteral("distanceToggle"));
  compactToggle_ = new AutomaticDistanceControlToggle(true, stores_, this);
  compactToggle_->setObjectName(QStringLiteral("compactDistanceToggle"));
  if (printer_) connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  if (stores_.settings) connect(stores_.settings, &AppSettings::changed, this, &ControlPageContent::refresh);
  // Must come last: with no picture yet, this first refresh creates one and calls relayout(),
  // which uses the limits panel, both boxes and both toggles.
  refresh();
}

AutomaticDistanceControlToggle* ControlPageContent::distanceToggle() const {
  return wide_ ? wideToggle_ : compactToggle_;
}

// The breakpoints are measured on the top-level window, not on this widget, which may be narrower
// than the window that holds it.
int ControlPageContent::windowWidth() const { return window()->width(); }

void ControlPageContent::refresh() {
  const bool active = printer_ && jobActive(printer_->printUpdate());
  xBox_->setBusy(active);
  yBox_->setBusy(active);
  const bool use3d = stores_.settings && stores_.settings->use3dControl();
  // True on the first call, when picture_ is still null, and whenever the setting flips; other
  // refreshes keep the picture as it is.
  if (!picture_ || use3d != pictureIs3d_) {
    delete picture_;
    pictureIs3d_ = use3d;
    picture_ = use3d ? static_cast<QWidget*>(new MachineInfoPanel(stores_, this))
                     : static_cast<QWidget*>(new MachineView(stores_, this));
    // The new picture is in no layout yet, and the width may not have crossed a breakpoint, so
    // without this relayout() could return early and leave it unplaced.
    laidOut_ = false;
    relayout();
  }
}

void ControlPageContent::relayout() {
  const int width = windowWidth();
  const bool wide = width >= kWideFrom;
  // A width of 500 gives the narrow layout with the limits panel, 600 the wide one with it, and
  // 650 or more the wide one without it.
  const bool limitsShown = !wide || width < kLimitsPanelBelow;
  // isVisibleTo() tells whether the panel would show inside this widget, so the test also holds
  // while the page itself is hidden. It saves a rebuild on resizes that cross no breakpoint.
  if (laidOut_ && wide == wide_ && limitsShown == limits_->isVisibleTo(this)) return;
  laidOut_ = true;
  wide_ = wide;
  // A widget takes no second layout while it has one. Deleting the layout takes its nested rows
  // along but leaves the widgets alive, ready to be added again.
  delete layout();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 0, 16, 16);
  column->setSpacing(0);
  limits_->setVisible(limitsShown);
  if (limitsShown) {
    column->addWidget(limits_);
    column->addSpacing(16);
  }
  wideToggle_->setVisible(wide);
  compactToggle_->setVisible(!wide);
  picture_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The step panels take the row's whole height, x at the left and y at the right in every
  // language: the machine's sides do not change with the text direction.
  if (wide) {
    QBoxLayout* row = physicalRow(this);
    row->addWidget(xBox_);
    auto* middle = new QVBoxLayout();
    middle->addWidget(picture_, 1);
    middle->addWidget(wideToggle_);
    row->addLayout(middle, 1);
    row->addWidget(yBox_);
    column->addLayout(row, 1);
  } else {
    // The picture and the row of step panels share the free height.
    column->addWidget(picture_, 1);
    column->addSpacing(16);
    QBoxLayout* row = physicalRow(this);
    row->addWidget(xBox_);
    row->addStretch(1);
    row->addWidget(yBox_);
    column->addLayout(row, 1);
    column->addWidget(compactToggle_);
  }
}

void ControlPageContent::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) {
    // A new text direction moves no breakpoint, so the flag has to be cleared to get the rows
    // built again for it.
    laidOut_ = false;
    relayout();
  }
}

void ControlPageContent::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void ControlPageContent::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  relayout();
}

// ---- ControlPage ----------------------------------------------------------------------------

ControlPage::ControlPage(PrinterStores stores, QWidget* parent) : QWidget(parent), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("controlPage"));
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("controlPageBody"));
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  content_ = new ControlPageContent(stores_, body_);
  column->addWidget(content_, 1);
  error_ = makeLabel(LabelRole::body,
                     AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this).control_overlay_error(), this,
                     QStringLiteral("controlError"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  error_->hide();
  connectCoalesced(stores_.printer, &PrinterModel::changed, this, [this] { refresh(); });
  refresh();
}

AxisStepPanel* ControlPage::stepPanel(bool vertical) const { return content_->stepPanel(vertical); }

// isHidden() reads the label's own state, so the answer is right even before the page is on
// screen.
bool ControlPage::showsError() const { return !error_->isHidden(); }

void ControlPage::refresh() {
  PrinterModel& printer = *stores_.printer;
  const k5::OperationState state = printer.opState();
  const bool error = state == k5::ERROR;
  body_->setHidden(error);
  error_->setHidden(!error);
  Overlay overlay = Overlay::none;
  // Firmware comes first: a printer below the minimum gets the notice even when it is also
  // uninitialized. States not named here, k5::ERROR among them, get no overlay.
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
}

void ControlPage::setOverlay(Overlay overlay) {
  // Under an overlay nothing beneath takes input, the keyboard included; a held slider stops.
  body_->setEnabled(overlay == Overlay::none);
  // Refreshes that ask for the overlay already up stop here, which keeps its widget and focus
  // instead of building it anew.
  if (overlay == overlay_ && (overlay == Overlay::none || overlayWidget_)) return;
  overlay_ = overlay;
  // The focus in the overlay that goes (the initialize button, once pressed) moves on: into the
  // next overlay's control or, once none is left, into the page; never to nothing.
  QWidget* focus = QApplication::focusWidget();
  // Worked out before the delete, as a destroyed widget can no longer hold the focus. The flag
  // carries the claim over overlays without a Tab stop: button pressed in initialize, spinner in
  // initializing, then the page.
  const bool handOn =
      handingFocus_ || (overlayWidget_ != nullptr && focus != nullptr && overlayWidget_->isAncestorOf(focus));
  delete overlayWidget_;
  overlayWidget_ = nullptr;
  if (overlay == Overlay::none) {
    if (handOn) handFocusTo(body_);
    return;
  }
  auto* shade = new QWidget(this);
  shade->setObjectName(QStringLiteral("controlOverlay"));
  setRole(shade, roles::shade);
  shade->setAttribute(Qt::WA_StyledBackground);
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
  // No layout manages the shade, so it gets its rectangle here and again in place() on a resize.
  // It has to be shown before the focus is handed on, since the search skips invisible widgets.
  shade->setGeometry(rect());
  shade->show();
  shade->raise();
  if (handOn) handFocusTo(shade);
}

// The focus chain is a ring through the whole window, so the walk ends on coming back to `root`
// and passes over widgets outside it.
void ControlPage::handFocusTo(QWidget* root) {
  // The first Tab stop inside `root`; while there is none (a spinner), the focus waits here for
  // the next overlay or the page.
  for (QWidget* w = root->nextInFocusChain(); w != nullptr && w != root; w = w->nextInFocusChain()) {
    if (root->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0) {
      handingFocus_ = false;
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  handingFocus_ = true;
}

void ControlPage::place() {
  body_->setGeometry(rect());
  error_->setGeometry(rect().adjusted(16, 16, -16, -16));
  if (overlayWidget_) overlayWidget_->setGeometry(rect());
}

void ControlPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

}  // namespace kv
