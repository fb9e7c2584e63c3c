/*
 * Shows a running print and lets the user steer it: a preview shaded over the part still to print,
 * times and swaths, buttons that follow the job state, and live adjustments. The page and its
 * thumbnail each listen to the printer, with changes coalesced, and read the latest print update
 * afresh. Commands go out as device messages, and the buttons change only when an update reports a
 * new state. Layout runs on its own path: resizes and layout requests fit the scrolling column
 * again and put the job card back in its corner.
 */
#include "printing/progress/print_progress_page.h"

#include "controls/entry_widgets.h"
#include "controls/immediate_adjustment_controls.h"
#include "controls/widgets/printer_connection_gate.h"
#include "foundation/bidi_text.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/units.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/image_views.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/paged_view.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "prepare/info/preview_views.h"
#include "printer/protocol/factories.h"
#include "printing/app_state.h"
#include "printing/machine/wall_distance.h"
#include "printing/print_options_model.h"
#include "printing/progress/running_job_card.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kv {

using k5::printjob::PrintjobState;

namespace {

// The action's colours come from the theme by its tone ("brand", "dark" or "stop").
QPushButton* makeActionButton(const QString& text, char32_t glyph, const char* name, const char* tone,
                              const QColor& foreground, QWidget* parent) {
  auto* button = new QPushButton(escapeMnemonics(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setProperty("action", QString::fromLatin1(tone));
  button->setMinimumHeight(40);
  button->setAutoDefault(false);
  if (glyph != 0) {
    // The resume button is also shown disabled, so the icon needs a colour for that state as well.
    const QColor disabled = disabledButtonTextColor(AppTheme::current().colors());
    // Machine directions: never mirrored.
    button->setIcon(glyphIcon(kSymbolsFontFamily, glyph, 22, {foreground, {}, disabled}));
    button->setIconSize(QSize(22, 22));
    button->setProperty("glyph", static_cast<uint>(glyph));
  }
  return button;
}

QString stateName(PrintjobState state, const AppLocalizations& texts) {
  switch (state) {
    case k5::printjob::CREATED:
      return texts.print_step_progress_state_state_created();
    case k5::printjob::LOADING:
      return texts.print_step_progress_state_state_loading();
    case k5::printjob::PRINTING:
      return texts.print_step_progress_state_state_printing();
    case k5::printjob::PAUSED:
      return texts.print_step_progress_state_state_paused();
    case k5::printjob::DONE:
      return texts.print_step_progress_state_state_done();
    // NONE and any state value not listed above share one text.
    default:
      return texts.print_step_progress_state_state_none();
  }
}

// Decides between the two sets of buttons in rebuildActions(). Created and loading count as not
// ended, and so does a state value this code does not know.
bool ended(PrintjobState state) { return state == k5::printjob::DONE || state == k5::printjob::NONE; }

// Only sends: the page keeps showing the old state until the printer's own update brings the new
// one.
void sendChange(PrinterModel& printer, k5::printjob::PrintjobCommand command) {
  printer.sendCommand(protocol::makeDeviceMessage({.printjobChange = protocol::makeChangePrintjob(command)}));
}

void sendHome(PrinterModel& printer, k5::control::DriveAxis axis) {
  printer.sendCommand(protocol::makeDeviceMessage({.driveHome = protocol::makeDriveHome(axis)}));
}

// A null result means there is no picture to hand to the zoom view: the network view has not
// reached its loaded state, or the view is of neither kind. showLayer() then leaves the view
// itself visible.
QImage imageOf(QWidget* view) {
  if (auto* network = qobject_cast<NetworkImageView*>(view)) {
    return network->state() == NetworkImageView::State::Loaded ? network->image() : QImage();
  }
  if (auto* fitted = qobject_cast<FittedImageView*>(view)) return fitted->image();
  return {};
}

QLocale localeOf(const QString& localeText) {
  QLocale locale(localeText);
  // Qt answers a name it does not know with the C locale, so both that and an empty name end up as
  // English.
  if (localeText.trimmed().isEmpty() || locale.language() == QLocale::C) return QLocale(QLocale::English);
  return locale;
}

}  // namespace

double progressFraction(quint32 current, quint32 total) {
  // A total of 0 would give a quotient that is not a number, which a clamp lets through.
  if (total == 0) return 1.0;
  // 3 of 12 swaths gives 0.25. A current swath past the total, such as 13 of 12, is held at 1.0,
  // which leaves no shade on the preview.
  return std::clamp(static_cast<double>(current) / static_cast<double>(total), 0.0, 1.0);
}

// Begins with a space because it is appended directly to the swath text: 1 of 8 gives " (12.5%)".
// Without a total there is nothing to divide by, and a dash takes the number's place. The value is
// not clamped, unlike progressFraction().
QString swathPercentText(quint32 current, quint32 total) {
  if (total == 0) return QStringLiteral(" (–)");
  const double percent = static_cast<double>(current) / static_cast<double>(total) * 100.0;
  return QStringLiteral(" (") + QString::number(percent, 'f', 1) + QStringLiteral("%)");
}

QString finishTimeText(qint64 nowSeconds, qint64 remaining, const QString& localeText) {
  // A negative remaining time counts as 0, so the finish is never put before now. Only the time of
  // day is returned: at 23:50 with 1200 seconds left the text says ten past midnight and does not
  // mention the next day.
  const QDateTime at = QDateTime::fromSecsSinceEpoch(nowSeconds + std::max<qint64>(0, remaining));
  return bidi::latinDigits(localeOf(localeText).toString(at.time(), QLocale::ShortFormat));
}

// ---- PrintProgressOverlay -------------------------------------------------------------------

PrintProgressOverlay::PrintProgressOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("printProgressOverlay"));
  // The overlay lies on top of the zoom view; letting mouse events through keeps taps and zooming
  // working beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  animation_.setEasingCurve(easeInOutCurve());
  // Each animation step moves only the drawn edge, shown_; target_ keeps the value last asked for.
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    shown_ = value.toDouble();
    update();
  });
}

void PrintProgressOverlay::setPreviewSize(std::optional<QSize> size) {
  size_ = size;
  update();
}

void PrintProgressOverlay::setFraction(double fraction) {
  // A fraction that is not a number would pass through the clamp, so it is caught first and
  // treated as finished.
  fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 1.0;
  // Reports that repeat the same progress stop here, so they do not restart an animation that is
  // still running.
  if (fraction == target_) return;
  target_ = fraction;
  animation_.stop();
  // Without a duration, or while nobody can see the overlay, the edge jumps to its target. The
  // first fraction, set while the page is still being built, takes this way too.
  if (animationMs_ <= 0 || !isVisible()) {
    shown_ = target_;
    update();
    return;
  }
  // Starts from the edge as drawn, not from the old target. If the edge is at 0.3 on its way to
  // 0.4 when 0.5 arrives, it goes on from 0.3 without a jump.
  animation_.setStartValue(shown_);
  animation_.setEndValue(target_);
  animation_.setDuration(animationMs_);
  animation_.start();
}

// The part still to print, in the overlay's own coordinates. For a preview 400 wide at a fraction
// of 0.25 the shade runs from x = 100 to 400. With no size known, or at a fraction of 1, the
// rectangle is empty and paintEvent() draws nothing.
QRectF PrintProgressOverlay::shadedRect() const {
  if (!size_) return {};
  const double w = size_->width();
  const double left = w * shown_;
  if (left >= w) return {};
  return QRectF(left, 0, w - left, size_->height());
}

void PrintProgressOverlay::paintEvent(QPaintEvent*) {
  const QRectF shaded = shadedRect();
  if (shaded.isEmpty()) return;
  QColor shade = AppTheme::current().colors().surface;
  shade.setAlphaF(0.5);
  QPainter painter(this);
  painter.fillRect(shaded, shade);
}

// ---- PrintJobThumbnail ----------------------------------------------------------------------

PrintJobThumbnail::PrintJobThumbnail(PrinterStores stores, QWidget* parent)
    : QWidget(parent), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("printJobThumbnail"));
  // The box holds the zoom view and the preview layers. The overlay is the box's sibling, not its
  // child, so place() has to give both the same geometry.
  box_ = new QWidget(this);
  box_->setObjectName(QStringLiteral("printJobPreview"));
  zoom_ = new ZoomableImageView(box_);
  zoom_->setObjectName(QStringLiteral("printJobZoom"));
  zoom_->hide();
  connect(zoom_, &ZoomableImageView::tapped, this, &PrintJobThumbnail::toggle);
  overlay_ = new PrintProgressOverlay(this);
  // The overlay measures its shade by the size the box really got, so it is told of every change
  // of that size.
  new SizeObserver(box_, [this](QSize size) {
    laidOut_ = size;
    overlay_->setPreviewSize(size);
  });
  box_->installEventFilter(this);
  connectCoalesced(stores_.printer, &PrinterModel::changed, this, [this] { refresh(); });
  refresh();
}

void PrintJobThumbnail::refresh() {
  const PrinterModel& printer = *stores_.printer;
  const auto& update = printer.printUpdate();
  const QString id = QString::fromStdString(update.fileid());
  // Files are searched before uploads, and a file found in neither, or a printer without a file
  // list, counts as having no white layer.
  bool white = false;
  if (const auto& fs = printer.filesystem()) {
    if (const auto it = fs->files().find(update.fileid()); it != fs->files().end()) {
      white = it->second.iswhite();
    } else if (const auto up = fs->uploadfiles().find(update.fileid()); up != fs->uploadfiles().end()) {
      white = up->second.iswhite();
    }
  }
  // Progress reports keep coming for the same file, and a rebuild on each would throw away the
  // loaded picture. The null test forces the first build, when an empty file id without a white
  // layer may match the members' starting values.
  if (id != fileId_ || white != isWhite_ || color_ == nullptr) {
    fileId_ = id;
    isWhite_ = white;
    rebuildPreview();
  }
  overlay_->setFraction(progressFraction(update.printprogress().currentswath(), update.printprogress().totalswaths()));
}

void PrintJobThumbnail::rebuildPreview() {
  delete color_;
  delete white_;
  // Cleared at once because only files with a white layer assign it again; showLayer() and
  // toggle() test it for null and would otherwise use a deleted view. color_ needs no such step,
  // as the next line replaces it.
  white_ = nullptr;
  color_ = stores_.printer->printerPreviewImage(fileId_, {}, box_);
  if (isWhite_) {
    PreviewViewOptions options;
    options.white = true;
    white_ = stores_.printer->printerPreviewImage(fileId_, options, box_);
  }
  for (QWidget* view : {color_, white_}) {
    if (view == nullptr) continue;
    // Clicks pass through to the box, where eventFilter() catches them while the zoom view is
    // hidden.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (auto* network = qobject_cast<NetworkImageView*>(view)) {
      // The picture arrives later than the view: this is where showLayer() learns of it and
      // switches over to the zoom view.
      connect(network, &NetworkImageView::stateChanged, this, &PrintJobThumbnail::showLayer);
    }
  }
  showLayer();
}

void PrintJobThumbnail::toggle() {
  // A file without a white layer keeps its colour preview.
  if (white_ == nullptr) return;
  showWhite_ = !showWhite_;
  showLayer();
}

void PrintJobThumbnail::showLayer() {
  // showWhite_ survives a change of file. While the file has no white layer the colour view stands
  // in, and the next file that has one opens on it.
  QWidget* current = showWhite_ && white_ ? white_ : color_;
  const QImage image = imageOf(current);
  for (QWidget* view : {color_, white_}) {
    // The layer views show themselves only until their picture is there; after that both are
    // hidden and the zoom view takes over.
    if (view) view->setVisible(view == current && image.isNull());
  }
  if (!image.isNull()) {
    // Equal cache keys mean the same image data. This method also runs on state changes that leave
    // the picture as it was, and then the zoom view is not given it again.
    if (zoom_->image().cacheKey() != image.cacheKey()) zoom_->setImage(image);
    zoom_->show();
    zoom_->raise();
  } else {
    zoom_->hide();
  }
  // The box follows the shape of the current picture, so a change of layer or a finished load
  // needs a new placement.
  place();
}

void PrintJobThumbnail::place() {
  QWidget* current = showWhite_ && white_ ? white_ : color_;
  const QImage image = imageOf(current);
  QRect area = rect();
  // toAlignedRect() rounds outwards, for example from 0.4–99.6 to 0–100, so the result is cut to
  // the widget's own area. Without a picture, or in an empty widget, the box takes the whole area.
  if (!image.isNull() && !area.isEmpty()) area = containRect(image.size(), QRectF(rect())).toAlignedRect() & rect();
  box_->setGeometry(area);
  for (QWidget* view : {static_cast<QWidget*>(zoom_), color_, white_}) {
    if (view) view->setGeometry(box_->rect());
  }
  // The same rectangle as the box: shadedRect() counts from the overlay's left edge, so any offset
  // would put the border of the shade in the wrong place.
  overlay_->setGeometry(area);
  overlay_->raise();
}

void PrintJobThumbnail::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

bool PrintJobThumbnail::eventFilter(QObject* watched, QEvent* event) {
  // While no image is shown the zoom view is hidden: a tap on the box still flips the layer.
  if (watched == box_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && zoom_->isHidden()) {
    toggle();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- StopPrintDialog ------------------------------------------------------------------------

StopPrintDialog::StopPrintDialog(quint32 currentSwath, PrintProgressStores stores, QWidget* parent)
    : QDialog(parent),
      swath_(currentSwath),
      printer_(stores.printer.resolved()),
      options_(&storeOrLocated(stores.options)) {
  setObjectName(QStringLiteral("stopPrintDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  setWindowTitle(texts.print_step_progress_cancelPopup_title());
  auto* column = new QVBoxLayout(this);
  setDialogPadding(column);
  QLabel* title = makeDialogTitle(texts.print_step_progress_cancelPopup_title(), this, QStringLiteral("title"));
  column->addWidget(title);
  column->addSpacing(8);
  column->addWidget(
      makeLabel(LabelRole::body, texts.print_step_progress_cancelPopup_body(), this, QStringLiteral("content")));
  column->addSpacing(16);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  cancel_ = new QPushButton(escapeMnemonics(texts.general_no()), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  setButtonRole(cancel_, ButtonRole::secondary);
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
  // one of them. It is turned off for all three, so that Enter does not stop a print by accident.
  cancel_->setAutoDefault(false);
  // Made without a parent, as the button goes into the gate below; the row gets the gate, not the
  // button.
  save_ = new QPushButton(escapeMnemonics(texts.print_step_progress_cancelPopup_yesAndSave()));
  save_->setObjectName(QStringLiteral("saveButton"));
  // Amber, its own colour; shape and size are the shared ones.
  save_->setProperty("tone", QStringLiteral("amber"));
  save_->setAutoDefault(false);
  saveGate_ = new PrinterConnectionGate(QString(), true, save_, printer_, this);
  saveGate_->setObjectName(QStringLiteral("saveGate"));
  stop_ = new QPushButton(escapeMnemonics(texts.general_yes()), this);
  stop_->setObjectName(QStringLiteral("stopButton"));
  setButtonRole(stop_, ButtonRole::destructive);
  stop_->setAutoDefault(false);
  row->addWidget(cancel_);
  row->addWidget(saveGate_);
  row->addWidget(stop_);
  column->addLayout(row);
  connectCloseAction(cancel_);
  connect(save_, &QPushButton::clicked, this, [this] {
    // Copied to locals because the options are still written after close(), when the dialog's own
    // members should no longer be needed.
    PrinterModel* printer = printer_.printer;
    PrintOptionsModel* options = options_;
    // The next print continues after the interrupted swath; the largest swath stays itself.
    const qint64 next = std::min<qint64>(static_cast<qint64>(swath_) + 1, kMaxStartSwath);
    sendChange(*printer, k5::printjob::STOP);
    close();
    // With the dialog opened at swath 41 the next print is set to start at 42. The plain stop
    // button leaves the start swath as it is.
    options->setStartAt(next);
  });
  connect(stop_, &QPushButton::clicked, this, [this] {
    sendChange(*printer_.printer, k5::printjob::STOP);
    close();
  });
}

// ---- PrintProgressPage ----------------------------------------------------------------------

PrintProgressPage::PrintProgressPage(PrintProgressStores stores, QWidget* parent) : QWidget(parent) {
  // StopPrintDialog is later given these same stores, already resolved, so it works on the same
  // printer and options as the page.
  stores_.printer = stores.printer.resolved();
  stores_.options = &storeOrLocated(stores.options);
  stores_.appState = &storeOrLocated(stores.appState);
  setObjectName(QStringLiteral("printProgressPage"));

  // The direction is only a starting value: arrange() sets it from the window's shape, here and
  // for columns_ below.
  outer_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  outer_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  outer_->setSpacing(24);

  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("printPreviewBox"));
  setRole(frame, roles::blackOutline);
  previewBox_ = frame;
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(2, 2, 2, 2);
  thumbnail_ = new PrintJobThumbnail(stores_.printer, frame);
  frameLayout->addWidget(thumbnail_);
  outer_->addWidget(frame, 1);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("printProgressScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Content wider than the viewport could not be reached without this bar, which is why
  // fitColumn() adds the vertical bar's width to the column.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll_);
  content->setObjectName(QStringLiteral("printProgressContent"));
  columns_ = new QBoxLayout(QBoxLayout::TopToBottom, content);
  columns_->setContentsMargins(0, 0, 0, 0);

  info_ = new QWidget(content);
  info_->setObjectName(QStringLiteral("printProgressInfo"));
  auto* infoColumn = new QVBoxLayout(info_);
  infoColumn->setContentsMargins(0, 0, 0, 0);
  infoColumn->setSpacing(6);
  remaining_ = makeLabel(LabelRole::body, QString(), info_, QStringLiteral("remainingTime"));
  setTextRole(remaining_, TextRole::titleLarge);
  elapsed_ = makeLabel(LabelRole::body, QString(), info_, QStringLiteral("elapsedTime"));
  swaths_ = makeLabel(LabelRole::body, QString(), info_, QStringLiteral("swaths"));
  // Now plus the remaining time, asked anew every minute between the printer's reports.
  clock_ = new FinishTimeClock(
      [this] {
        const QString time = finishTimeText(stores_.printer.wallClockSeconds(), remainingSeconds_,
                                            stores_.printer.settings->formatLocale());
        return AppLocalizations::of(this).print_step_progress_finishTime(time);
      },
      info_, stores_.printer.time);
  clock_->setWordWrap(true);
  status_ = makeLabel(LabelRole::body, QString(), info_, QStringLiteral("status"));
  for (QWidget* w : {static_cast<QWidget*>(remaining_), static_cast<QWidget*>(elapsed_), static_cast<QWidget*>(swaths_),
                     static_cast<QWidget*>(clock_), static_cast<QWidget*>(status_)}) {
    infoColumn->addWidget(w);
  }
  infoColumn->addSpacing(20);
  // Stays empty until refresh() has rebuildActions() fill it; only this container's children are
  // ever replaced.
  actions_ = new QWidget(info_);
  actions_->setObjectName(QStringLiteral("printProgressActions"));
  infoColumn->addWidget(actions_);
  infoColumn->addStretch(1);

  controls_ = buildControls();
  controls_->setParent(content);
  columns_->addWidget(info_);
  columns_->addWidget(controls_);
  scroll_->setWidget(content);
  outer_->addWidget(scroll_, 0);
  // A new state changes the texts and actions without a resize: the column's width follows them.
  content->installEventFilter(this);

  // Not part of any layout: the card floats over the page, and placeCard() sets its place and
  // size.
  card_ = new RunningJobCard(stores_.printer, this);
  card_->raise();

  connectCoalesced(stores_.printer.printer, &PrinterModel::changed, this, [this] { refresh(); });
  // Order matters here: refresh() already places the card, so the card must exist, and it fills in
  // the texts and buttons that arrange() then measures.
  refresh();
  arrange();
}

QWidget* PrintProgressPage::buildControls() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("printProgressControls"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* status = new WallDistanceStatus(stores_.printer, box);
  status->setFixedWidth(252);
  column->addWidget(status);
  // Registered by the settings install; absent in a build without the settings pages.
  const ImmediateAdjustmentControls* adjustments = serviceLocator().isRegistered<ImmediateAdjustmentControls>()
                                                       ? &serviceLocator().get<ImmediateAdjustmentControls>()
                                                       : nullptr;
  // The two adjustments are tested separately, since either may be left empty even when the set is
  // registered.
  if (adjustments && adjustments->wheelDiameterAdjuster) {
    QWidget* wheel = adjustments->wheelDiameterAdjuster(stores_.printer, box);
    wheel->setFixedWidth(300);
    column->addWidget(wheel);
  }
  if (adjustments && adjustments->uvIntensitySlider) {
    auto* title = makeLabel(LabelRole::body, AppLocalizations::of(this).print_step_options_uvIntensity(), box,
                            QStringLiteral("uvTitle"));
    column->addWidget(title);
    auto* gate = new PrinterConnectionGate(QString(), true, adjustments->uvIntensitySlider(stores_.printer, box),
                                           stores_.printer, box);
    gate->setObjectName(QStringLiteral("uvGate"));
    gate->setFixedWidth(300);
    column->addWidget(gate);
  }
  column->addStretch(1);
  return box;
}

QString PrintProgressPage::remainingText() const { return remaining_->text(); }
QString PrintProgressPage::elapsedText() const { return elapsed_->text(); }
QString PrintProgressPage::swathText() const { return swaths_->text(); }
QString PrintProgressPage::statusText() const { return status_->text(); }

QPushButton* PrintProgressPage::actionButton(const QString& name) const {
  // Buttons on their way out have had their names cleared by rebuildActions(), so this finds only
  // the current ones. Null when the present state has no such button.
  return actions_->findChild<QPushButton*>(name);
}

void PrintProgressPage::refresh() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  const QString locale = stores_.printer.settings->formatLocale();
  const auto& update = stores_.printer.printer->printUpdate();
  const auto& progress = update.printprogress();
  remaining_->setText(texts.print_step_progress_state_remainingTime(formatDuration(progress.timeremaining(), locale)));
  elapsed_->setText(texts.print_step_progress_state_elapsedTime(formatDuration(progress.timeelapsed(), locale)));
  swaths_->setText(texts.print_step_progress_state_swathNum(progress.currentswath(), progress.totalswaths()) +
                   swathPercentText(progress.currentswath(), progress.totalswaths()));
  // The clock's text function reads this member, so it is stored before the clock is rebuilt.
  remainingSeconds_ = progress.timeremaining();
  clock_->rebuild();
  status_->setText(texts.print_step_progress_state_state(stateName(update.printstate(), texts)));
  rebuildActions();
  placeCard();
}

void PrintProgressPage::rebuildActions() {
  PrinterModel& printer = *stores_.printer.printer;
  const PrintjobState state = printer.printUpdate().printstate();
  const bool vertical = printer.isFirmwareAtLeast(QString::fromLatin1(kVerticalHomeFirmware));
  const bool bottom = printer.printStartPosition() == k5::settings::PRINT_START_BOTTOM_LEFT;
  // The three values that decide which buttons appear and how they look. State number 2 with
  // vertical homing and a start that is not at the bottom gives "2/1/0". While the key stays the
  // same the buttons stay too, so a progress report does not swap one out under the mouse.
  const QString key = QStringLiteral("%1/%2/%3").arg(static_cast<int>(state)).arg(vertical).arg(bottom);
  if (key == actionsKey_) return;
  actionsKey_ = key;
  // Replaced, not edited: a button may be mid-click when the printer's answer arrives.
  for (QObject* child : actions_->children()) {
    if (auto* w = qobject_cast<QWidget*>(child)) {
      // deleteLater() leaves the old widgets alive until control returns to the event loop. Until
      // then hiding takes them off the page, and the empty name keeps actionButton() from finding
      // them beside their successors.
      w->hide();
      w->setObjectName(QString());
      w->deleteLater();
    }
  }
  // The layout goes at once, not later: Qt refuses a new layout on a widget that still has one.
  delete actions_->layout();

  const AppLocalizations& texts = AppLocalizations::of(this);
  const ColorScheme& colors = AppTheme::current().colors();
  const QColor dark = QColor::fromRgba(0xFF2F3234);
  QPointer<PrintProgressPage> self(this);
  // After the job the carriage can be sent home and the user can go back to the first page;
  // pausing or stopping no longer applies.
  if (ended(state)) {
    auto* column = new QVBoxLayout(actions_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        makeLabel(LabelRole::body, texts.print_step_progress_home_title(), actions_, QStringLiteral("homeTitle")));
    QPushButton* x =
        makeActionButton(texts.print_step_progress_home_x(), glyph::arrowBack, "homeXButton", "brand", dark, actions_);
    connect(x, &QPushButton::clicked, this, [this] { sendHome(*stores_.printer.printer, k5::control::X); });
    column->addWidget(x, 0, Qt::AlignLeading);
    if (vertical) {
      // The arrow follows the start position: down for a start at the bottom left, up for any
      // other. The start position is part of the key above, so changing it redraws the arrow.
      QPushButton* y =
          makeActionButton(texts.print_step_progress_home_y(), bottom ? glyph::arrowDownward : glyph::arrowUpward,
                           "homeYButton", "brand", dark, actions_);
      connect(y, &QPushButton::clicked, this, [this] { sendHome(*stores_.printer.printer, k5::control::Y); });
      column->addWidget(y, 0, Qt::AlignLeading);
    }
    QPushButton* back = makeActionButton(texts.print_step_progress_done_button(), 0, "backToFilesButton", "dark",
                                         QColor(Qt::white), actions_);
    connect(back, &QPushButton::clicked, this, [this] { stores_.appState->goToPage(0); });
    column->addSpacing(6);
    column->addWidget(back, 0, Qt::AlignLeading);
    return;
  }
  auto* row = new QHBoxLayout(actions_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  // Only a printing job gets the pause button. Every other state that has not ended gets resume,
  // which can be clicked only while paused; created and loading show it disabled.
  if (state == k5::printjob::PRINTING) {
    QPushButton* pause = makeActionButton(texts.print_step_progress_pause_button(), glyph::pause, "pauseButton",
                                          "brand", dark, actions_);
    connect(pause, &QPushButton::clicked, this, [this] { sendChange(*stores_.printer.printer, k5::printjob::PAUSE); });
    row->addWidget(pause);
  } else {
    QPushButton* resume = makeActionButton(texts.print_step_progress_resume_button(), glyph::playArrow, "resumeButton",
                                           "brand", dark, actions_);
    connect(resume, &QPushButton::clicked, this,
            [this] { sendChange(*stores_.printer.printer, k5::printjob::RESUME); });
    row->addWidget(resume);
    // Stop appears beside resume only, so a running job has to be paused before it can be stopped
    // from this row.
    if (state == k5::printjob::PAUSED) {
      QPushButton* stop =
          makeActionButton(texts.print_step_progress_stop_button(), 0, "stopButton", "stop", colors.onError, actions_);
      connect(stop, &QPushButton::clicked, this, [this] {
        // The swath as it stands when the dialog opens, copied.
        const quint32 swath = stores_.printer.printer->printUpdate().printprogress().currentswath();
        RootNavigator* navigator = stores_.printer.navigator;
        QWidget* parent = navigator->hasContext() ? navigator->context() : this;
        auto* dialog = new StopPrintDialog(swath, stores_, parent);
        stopDialog_ = dialog;
        openDialogFrom(this, dialog, navigator);
      });
      row->addWidget(stop);
    } else {
      resume->setEnabled(false);
    }
  }
  row->addStretch(1);
}

void PrintProgressPage::arrange() {
  // A square window counts as landscape. Only a portrait window that is wide enough puts the texts
  // and the controls side by side; in landscape they are stacked in a column next to the preview.
  portrait_ = height() > width();
  sideBySide_ = portrait_ && width() >= kSideBySideWidth;
  outer_->setDirection(portrait_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  columns_->setDirection(sideBySide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  columns_->setSpacing(16);
  // Side by side the two columns are spread apart.
  while (columns_->count() > 2) delete columns_->takeAt(1);
  // The loop above has just removed any stretch from an earlier pass; otherwise each resize would
  // add one more.
  if (sideBySide_) columns_->insertStretch(1, 1);
  // Comes after the directions are set, because the content's size hint depends on them.
  fitColumn();
  placeCard();
}

void PrintProgressPage::fitColumn() {
  QWidget* content = scroll_->widget();
  // Brings the content up to date with its new texts and buttons before its hint is used for the
  // limits below.
  content->adjustSize();
  const QSize hint = content->sizeHint();
  const int bar = scroll_->verticalScrollBar()->sizeHint().width();
  if (portrait_) {
    // A fixed size stays in force until it is lifted. The width fixed in landscape is released
    // here, and the other branch does the same for the height; without that the column would keep
    // its old limit after the window is turned.
    scroll_->setMinimumWidth(0);
    scroll_->setMaximumWidth(QWIDGETSIZE_MAX);
    // As tall as the content, but at most 11/20 of the height inside the margins. With 1000 pixels
    // inside, the limit is 550: content 400 tall gets 400, content 700 tall gets 550 and scrolls.
    // The floor of 120 keeps the limit usable in a very low window.
    scroll_->setFixedHeight(std::min(hint.height(), std::max(120, (height() - 2 * kMargin) * 11 / 20)));
  } else {
    scroll_->setMinimumHeight(0);
    scroll_->setMaximumHeight(QWIDGETSIZE_MAX);
    // The same idea for the width, with half the inner width as the limit and 200 as its floor.
    // With 1200 inside, a hint of 380 and a bar of 16 give 396, while a hint of 700 is held at
    // 600.
    scroll_->setFixedWidth(std::min(hint.width() + bar, std::max(200, (width() - 2 * kMargin) / 2)));
  }
}

void PrintProgressPage::placeCard() {
  // No layout manages the card, so its hint is asked for again on every call; a longer file name
  // may have changed it.
  const QSize size = card_->sizeHint();
  // At the end corner, over the progress column: at the left in a right-to-left window, as the
  // column is.
  card_->setGeometry(
      QStyle::visualRect(layoutDirection(), rect(), QRect(width() - size.width(), 0, size.width(), size.height())));
  card_->raise();
}

bool PrintProgressPage::eventFilter(QObject* watched, QEvent* event) {
  // The request is acted on and then still passed on, because the content has to lay itself out as
  // well.
  if (scroll_ != nullptr && watched == scroll_->widget() && event->type() == QEvent::LayoutRequest) fitColumn();
  return QWidget::eventFilter(watched, event);
}

// The card's size hint follows its file name a turn of the event loop after the name changes:
// its new hint arrives here as a layout request.
bool PrintProgressPage::event(QEvent* event) {
  // The base class goes first, so the card is placed after the page has handled the event itself.
  // The null test below covers events that reach the page before the card is made.
  const bool handled = QWidget::event(event);
  const bool moved = event->type() == QEvent::LayoutRequest || event->type() == QEvent::LayoutDirectionChange;
  if (moved && card_ != nullptr) placeCard();
  return handled;
}

void PrintProgressPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize can turn the window from portrait to landscape, so the whole arrangement is worked
  // out again, which also moves the card back to its corner.
  arrange();
}

}  // namespace kv
