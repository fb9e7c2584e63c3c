/*
 * Draws the home screen and decides what it shows at each moment: either the firmware update view,
 * or the workflow with its top bar, thin indexing bar, step pages and one round button floating
 * over the lower corner. The facts come from the app state and the printer model, and a change in
 * either leads to refresh(), which works out the view anew with the help of three small functions
 * free of side effects. Clicks run the other way: printing opens the start dialog through the
 * actions, and pausing sends a command to the printer.
 */
#include "printing/main_page.h"

#include "controls/firmware_update_progress_view.h"
#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/progress_bar.h"
#include "foundation/theme.h"
#include "foundation/tutorial_target.h"
#include "foundation/widgets/focus_ring.h"
#include "foundation/widgets/glyph_icon.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "printer/protocol/factories.h"
#include "printing/app_state.h"
#include "printing/home/floating_button.h"
#include "printing/home/home_actions.h"
#include "printing/home/main_top_bar.h"
#include "printing/home/print_step_rule.h"
#include "printing/home/step_page_view.h"
#include "printing/print_options_model.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

constexpr int kFabSize = kFloatingButtonSize;
constexpr int kFabMargin = kFloatingButtonMargin;

// A round button with a symbol; the pause button also draws a progress ring.
class RoundButton : public QAbstractButton {
 public:
  RoundButton(char32_t glyph, bool ring, QWidget* parent) : QAbstractButton(parent), glyph_(glyph), ring_(ring) {
    setFixedSize(kFabSize, kFabSize);
    setCursor(Qt::PointingHandCursor);
  }
  // Takes 0 to 1, as pauseRingFraction() delivers it; nothing is clamped here, and paintEvent()
  // turns the value straight into an angle.
  void setFraction(double fraction) {
    fraction_ = fraction;
    update();
  }
  double fraction() const { return fraction_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::current();
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? theme.colors().primary.darker(115) : theme.colors().primary);
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    if (ring_) {
      QPen pen(Qt::white, 4);
      pen.setCapStyle(Qt::FlatCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      const QRectF arc = QRectF(rect()).adjusted(6, 6, -6, -6);
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The ring
      // therefore starts at the top (90 degrees) and its negative span runs clockwise: 0.25 gives
      // -1440, a quarter turn.
      p.drawArc(arc, 90 * 16, -static_cast<int>(std::lround(fraction_ * 360 * 16)));
    }
    QFont symbols = glyphFont(kSymbolsFontFamily, 28);
    p.setFont(symbols);
    p.setPen(theme.colors().onPrimary);
    p.drawText(rect(), Qt::AlignCenter, glyphText(glyph_));
    // Inside the face in the symbol's colour, as the push buttons' rings.
    if (showsKeyboardFocus(this)) {
      p.setPen(QPen(theme.colors().onPrimary, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(rect()).adjusted(5, 5, -5, -5));
    }
  }

 private:
  char32_t glyph_;
  bool ring_;
  double fraction_ = 0;
};

}  // namespace

FloatingButton floatingButtonFor(int step, k5::printjob::PrintjobState state, bool startDialogOpen) {
  if (step == kPrintStepIndex) {
    return !isJobActive(state) && !startDialogOpen ? FloatingButton::print : FloatingButton::none;
  }
  return state == k5::printjob::PRINTING ? FloatingButton::pause : FloatingButton::none;
}

double pauseRingFraction(const k5::printjob::PrintjobProgress& progress) {
  // A total of zero must leave here, before the division. 30 of 120 swaths give 0.25, and a
  // current swath beyond the total is held at 1.
  if (!progress.has_totalswaths() || progress.totalswaths() == 0) return 0;
  const double fraction = static_cast<double>(progress.currentswath()) / progress.totalswaths();
  return std::clamp(fraction, 0.0, 1.0);
}

std::optional<double> indexingBarValue(std::optional<double> progress) {
  // The finite test is needed besides the comparison, because NaN >= 1 is false and would reach
  // the bar. 0.4 stays 0.4, -0.2 becomes 0, and 1 hides the bar.
  if (!progress || !std::isfinite(*progress) || *progress >= 1) return std::nullopt;
  return std::max(0.0, *progress);
}

MainPage::MainPage(MainPageStores stores, QWidget* parent)
    : QWidget(parent),
      state_(&storeOrLocated(stores.appState)),
      printer_(&storeOrLocated(stores.printer)),
      options_(&storeOrLocated(stores.printOptions)),
      settings_(&storeOrLocated(stores.settings)),
      actions_(&storeOrLocated(stores.actions)),
      navigator_(stores.navigator) {
  setObjectName(QStringLiteral("mainPage"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  stack_ = new QStackedLayout(this);

  // While the printer installs an update, its progress replaces the whole page.
  updateView_ = new FirmwareUpdateProgressView(printer_, this);
  stack_->addWidget(updateView_);

  workflow_ = new QWidget(this);
  workflow_->setObjectName(QStringLiteral("workflow"));
  auto* column = new QVBoxLayout(workflow_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  topBar_ =
      new MainTopBar({state_, printer_, options_, settings_, actions_, stores.navigator, stores.routes}, workflow_);
  column->addWidget(topBar_);
  indexingBar_ = new ProgressBar(workflow_, ProgressBar::Shape::strip);
  indexingBar_->setObjectName(QStringLiteral("indexingBar"));
  indexingBar_->setFixedHeight(4);
  column->addWidget(indexingBar_);
  view_ = new StepPageView({state_, printer_, options_, settings_}, workflow_);
  column->addWidget(view_, 1);
  stack_->addWidget(workflow_);

  // Both round buttons are children of the workflow but belong to no layout: placeFloating()
  // positions them, and they disappear with the workflow during an update.
  auto* print = new RoundButton(glyph::print, false, workflow_);
  print->setObjectName(QStringLiteral("printButton"));
  setTutorialTarget(print, TutorialTarget::printButton);
  print->setToolTip(texts.print_step_options_print_button());
  connect(print, &QAbstractButton::clicked, this, &MainPage::startPrint);
  printButton_ = print;
  auto* pauseButton = new RoundButton(glyph::pause, true, workflow_);
  pauseButton->setObjectName(QStringLiteral("pauseButton"));
  connect(pauseButton, &QAbstractButton::clicked, this, &MainPage::pause);
  pauseButton_ = pauseButton;

  connect(state_, &AppState::changed, this, &MainPage::refresh);
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  // Must stay last, since refresh() uses the widgets built above without null checks.
  refresh();
}

MainPage::~MainPage() = default;

PagedView* MainPage::pagedView() const { return view_; }

QWidget* MainPage::floatingButtonWidget() const {
  switch (floating_) {
    case FloatingButton::print:
      return printButton_;
    case FloatingButton::pause:
      return pauseButton_;
    case FloatingButton::none:
      break;
  }
  return nullptr;
}

void MainPage::refresh() {
  const bool updating = printer_->opState() == k5::UPDATING;
  stack_->setCurrentWidget(updating ? updateView_ : workflow_);
  const auto indexing = indexingBarValue(printer_->indexingProgress());
  indexingBar_->setVisible(indexing.has_value());
  if (indexing) indexingBar_->setFraction(*indexing);
  const auto& update = printer_->printUpdate();
  // Either sign counts as open: the shared flag, or a visible dialog that this page opened.
  // startDialog_ is a QPointer and becomes null when the dialog is deleted.
  const bool startOpen = state_->printStartOpen() || (startDialog_ && startDialog_->isVisible());
  // A negative index, as a state without a current step would give, is read as step 0.
  floating_ = floatingButtonFor(std::max(0, state_->currentIndex()), update.printstate(), startOpen);
  printButton_->setVisible(floating_ == FloatingButton::print);
  pauseButton_->setVisible(floating_ == FloatingButton::pause);
  // The member is a plain QWidget, so this unchecked cast relies on the constructor having stored
  // a RoundButton in it.
  static_cast<RoundButton*>(pauseButton_)->setFraction(pauseRingFraction(update.printprogress()));
  placeFloating();
}

void MainPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloating();
}

void MainPage::placeFloating() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The button sits at the trailing side, which is the left edge in right-to-left layouts.
  const int x = rtl ? kFabMargin : workflow_->width() - kFabSize - kFabMargin;
  const int y = workflow_->height() - kFabSize - kFabMargin;
  // Both are moved whether visible or not, so refresh() can swap them without a jump. raise()
  // keeps them above the step pages, which are their siblings.
  for (QWidget* button : {printButton_, pauseButton_}) {
    button->move(x, y);
    button->raise();
  }
}

void MainPage::startPrint() {
  // A second click of a double click finds the dialog already open.
  if ((startDialog_ && startDialog_->isVisible()) || state_->printStartOpen() || !actions_->openPrintStart) return;
  RootNavigator& navigator = navigator_ ? *navigator_ : navigatorKey();
  startDialog_ = actions_->openPrintStart(navigator.hasContext() ? navigator.context() : window());
  if (startDialog_) {
    // A dialog may be closed or deleted without being finished first; either way the print button
    // has to be worked out again.
    connect(startDialog_, &QDialog::finished, this, &MainPage::refresh);
    connect(startDialog_, &QObject::destroyed, this, &MainPage::refresh);
  }
  refresh();
}

void MainPage::pause() {
  // Sent without asking; the button goes once the printer reports PAUSED.
  if (printer_->printUpdate().printstate() != k5::printjob::PRINTING) return;
  k5::printjob::ChangePrintjob change;
  change.set_command(k5::printjob::PAUSE);
  printer_->sendCommand(protocol::makeDeviceMessage({.printjobChange = change}));
}

}  // namespace kv
