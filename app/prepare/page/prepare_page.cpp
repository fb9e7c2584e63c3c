/*
 * Builds the preparation panel and turns presses, taps and drops into loads and runs. PreparePage
 * shows a spinner, asks the store for the engine handle, and on the answer puts up the side bar
 * and the low-resolution warning. The side bar follows the store, settings, printer and selection:
 * a change leads to rebuild, which replaces the widgets when contentKey differs, and to
 * refreshProgress, which updates them in place. Input goes the other way, through eventFilter and
 * the buttons to openFile, performDrop or processImage. Widget pointers are null while their part
 * is not built, so they need a test before use.
 */
#include "prepare/page/prepare_page.h"

#include "foundation/widgets/label.h"
#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/log.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/layout_margins.h"
#include "foundation/widgets/progress_bar.h"
#include "foundation/tutorial_target.h"
#include "foundation/widgets/busy_spinner.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/roles.h"
#include "foundation/widgets/split_button.h"
#include "l10n/app_localizations.h"
#include "prepare/page/file_picker.h"
#include "prepare/loading/image_loading.h"
#include "prepare/dialogs/image_size.h"
#include "prepare/store/prepare_state.h"
#include "prepare/info/preview_views.h"
#include "printer/printer_model.h"

#include <QDropEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QMimeData>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

bool fileListed(const PrinterModel& printer, const QString& id) {
  const auto& fs = printer.filesystem();
  if (!fs) return false;
  const std::string key = id.toStdString();
  return fs->files().contains(key) || fs->uploadfiles().contains(key);
}

}  // namespace

// ---- SideBar --------------------------------------------------------------------------------

SideBar::SideBar(PreparePageStores stores, QWidget* parent)
    : QWidget(parent),
      stores_(stores),
      state_(&storeOrLocated(stores.state)),
      settings_(&storeOrLocated(stores.settings)),
      printer_(&storeOrLocated(stores.printer)) {
  setObjectName(QStringLiteral("sideBar"));
  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  longPress_->setInterval(kLongPressMs);
  connect(longPress_, &QTimer::timeout, this, [this] {
    longPressed_ = true;
    openFile();
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Progress arrives through this signal too; rebuild is cheap then, because the content key stays
  // the same.
  connect(state_, &PrepareState::changed, this, [this] {
    rebuild();
    refreshProgress();
  });
  connect(settings_, &AppSettings::changed, this, &SideBar::rebuild);
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { rebuild(); });
  if (stores_.selection) connect(stores_.selection, &PrintFileSelection::selectionChanged, this, &SideBar::rebuild);
  rebuild();
  refreshProgress();
}

bool SideBar::uploadActionsAvailable() const { return uploadPossible(printer_); }

// From the press that starts a run until its end, and while an upload of its own (from a print
// file's dialog) is under way.
bool SideBar::inputBlocked() const {
  // Progress of exactly 0 does not block by itself: with no run, 0 leaves the inputs open and 0.01
  // closes them.
  return state_->running() || (state_->progress().has_value() && *state_->progress() > 0);
}

// The selection may name a file the printer does not list; it is then treated as none and the
// preview takes its place, while the stored selection stays.
std::optional<QString> SideBar::shownPrinterFile() const {
  if (!stores_.selection) return std::nullopt;
  const auto id = stores_.selection->selectedFileId();
  if (!id || !fileListed(*printer_, *id)) return std::nullopt;
  return id;
}

void SideBar::rebuild() {
  rebuildContent();
  // A rebuild during a run keeps its inputs blocked.
  refreshProgress();
}

// Holds what the built widgets depend on; a widget that reads something further needs it in here,
// or it would go stale. Progress is left out, so a run does not rebuild the side bar at each step.
// A handle, no preview, no printer file, uploads available and action 1 give h||none||u|1.
QString SideBar::contentKey(bool available, ProcessAction shownAction) const {
  // The address of the colour data stands for the image, so no pixels are compared.
  const auto& preview = state_->preview();
  const auto printerFile = shownPrinterFile();
  return QStringList{state_->vintrel() ? QStringLiteral("h") : QStringLiteral("-"),
                     state_->busy() ? QStringLiteral("b") : QString(),
                     preview ? QString::number(reinterpret_cast<quintptr>(preview->color.constData())) +
                                   (preview->white ? QStringLiteral("w") : QString())
                             : QStringLiteral("none"),
                     printerFile.value_or(QString()),
                     available ? QStringLiteral("u") : QString(),
                     QString::number(static_cast<int>(shownAction))}
      .join(QLatin1Char('|'));
}

// A rebuild can start inside a handler of one of these widgets, so the old content is deleted in a
// later turn of the event loop. The pointers are cleared now: until then the old area can still
// send events here, and eventFilter must not take it for the new one.
void SideBar::forgetContent() {
  if (content_) content_->deleteLater();
  previewArea_ = previewContent_ = nullptr;
  open_ = nullptr;
  process_ = nullptr;
  progressLabel_ = nullptr;
  progressBar_ = nullptr;
  progressBox_ = progressGap_ = nullptr;
  cancelUpload_ = nullptr;
  progressLine_ = buttonLine_ = nullptr;
  progressStacked_ = false;
}

void SideBar::rebuildContent() {
  const bool available = uploadActionsAvailable();
  // While no upload is possible only save is offered and run; the stored choice stays and comes
  // back with the printer.
  const ProcessAction shownAction = effectiveProcessAction(settings_->processAction(), available);
  const QString key = contentKey(available, shownAction);
  if (key == builtKey_ && content_) return;
  builtKey_ = key;
  forgetContent();

  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("sideBarContent"));
  layout()->addWidget(content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  const AppLocalizations& texts = AppLocalizations::of(this);

  if (!state_->vintrel()) {
    buildNoVintrel(column);
    return;
  }

  buildPreviewArea(column);
  // The progress stands beside the buttons when the side bar is wide enough for all of them, and
  // on a line of its own above them otherwise, so that label, number and arrow stay whole.
  progressLine_ = new QHBoxLayout();
  progressLine_->setContentsMargins(0, 0, 0, 0);
  progressLine_->addStretch();
  column->addLayout(progressLine_);
  auto* row = new QHBoxLayout();
  buttonLine_ = row;
  row->addStretch();
  // The calls fix the row's order: stretch, progress box, gap, open button, process button.
  // arrangeRow counts on the stretch being at index 0 when it puts the box back at index 1.
  buildProgressBox(row, texts);
  buildOpenButton(row, texts);
  buildProcessButton(row, texts, available, shownAction);
  column->addLayout(row);
  // Comes last, because it measures the open and process buttons.
  arrangeRow();
}

void SideBar::buildNoVintrel(QVBoxLayout* column) {
  QLabel* none = makeLabel(LabelRole::value, QStringLiteral("No vintrel"), content_, QStringLiteral("noVintrel"));
  none->setAlignment(Qt::AlignCenter);
  column->addWidget(none);
}

void SideBar::buildPreviewArea(QVBoxLayout* column) {
  previewArea_ = new QWidget(content_);
  previewArea_->setObjectName(QStringLiteral("previewArea"));
  auto* area = new QVBoxLayout(previewArea_);
  area->setContentsMargins(8, 8, 8, 8);
  previewContent_ = buildPreview(previewArea_);
  area->addWidget(previewContent_);
  // Presses anywhere in the area, on the preview too, start the long press.
  previewArea_->installEventFilter(this);
  // Finds nested children as well, but just those that exist now, so the preview has to be built
  // first.
  for (QWidget* child : previewArea_->findChildren<QWidget*>()) child->installEventFilter(this);
  // Qt offers a drag over a child to the nearest parent that accepts drops, so the area alone
  // needs this.
  previewArea_->setAcceptDrops(true);
  column->addWidget(previewArea_, 1);
}

void SideBar::buildProgressBox(QHBoxLayout* row, const AppLocalizations& texts) {
  progressBox_ = new QWidget(content_);
  progressBox_->setObjectName(QStringLiteral("progressBox"));
  auto* progressColumn = new QVBoxLayout(progressBox_);
  progressColumn->setContentsMargins(0, 0, 0, 0);
  progressColumn->setSpacing(4);
  progressLabel_ = makeLabel(LabelRole::value, QString(), progressBox_, QStringLiteral("progressLabel"));
  progressBar_ = new ProgressBar(progressBox_);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setFixedSize(200, 22);
  progressColumn->addWidget(progressLabel_, 0, Qt::AlignTrailing);
  progressColumn->addWidget(progressBar_, 0, Qt::AlignTrailing);
  // Only while the printer stores an uploaded file: its answer has no time limit, so the user
  // may give the upload up.
  cancelUpload_ = new QPushButton(escapeMnemonics(texts.general_cancel()), progressBox_);
  cancelUpload_->setObjectName(QStringLiteral("cancelUploadButton"));
  setRole(cancelUpload_, roles::compactButton);
  connect(cancelUpload_, &QPushButton::clicked, this, [this] { state_->cancelUpload(); });
  progressColumn->addWidget(cancelUpload_, 0, Qt::AlignTrailing);
  row->addWidget(progressBox_);
  // A widget rather than spacing, so that it can be hidden together with the box.
  progressGap_ = new QWidget(content_);
  progressGap_->setFixedSize(22, 22);
  row->addWidget(progressGap_);
}

void SideBar::buildOpenButton(QHBoxLayout* row, const AppLocalizations& texts) {
  open_ = new QPushButton(escapeMnemonics(texts.prepare_image_load()), content_);
  open_->setObjectName(QStringLiteral("openButton"));
  setRole(open_, roles::slimButton);
  setTutorialTarget(open_, TutorialTarget::openFile);
  // As tall as the split button beside it; the app's 16 px padding would leave the text no room for its descenders.
  open_->setFixedHeight(50);
  open_->setEnabled(!state_->busy());
  connect(open_, &QPushButton::clicked, this, &SideBar::openFile);
  row->addWidget(open_);
  row->addSpacing(22);
}

void SideBar::buildProcessButton(QHBoxLayout* row, const AppLocalizations& texts, bool available,
                                 ProcessAction shownAction) {
  SplitButtonOptions options;
  options.enabled = state_->preview().has_value();
  options.width = 266;
  options.height = 50;
  // The entry numbers are the integer values of ProcessAction: onSelected casts them back, and
  // initialValue has to name an entry in the list.
  options.entries.push_back({texts.prepare_image_process(), 0});
  if (available) {
    options.entries.push_back({texts.prepare_image_process_and_upload(), 1});
    options.entries.push_back({texts.prepare_image_process_and_save_and_upload(), 2});
  }
  options.initialValue = static_cast<int>(shownAction);
  options.onSelected = [this](const std::optional<QVariant>& value) {
    if (!value) return;
    const int index = value->toInt();
    if (index < 0 || index >= kProcessActionCount) return;
    settings_->setProcessAction(static_cast<ProcessAction>(index));
  };
  options.onPressed = [this] {
    // Keys reach the button too: no second run while one is under way.
    if (inputBlocked() || state_->busy()) return;
    // Gaps are filled from the side bar, so the run reports to the store this side bar watches.
    // The copy is made at each press and leaves stores_ as it was.
    ProcessStores services = stores_.process;
    if (!services.state) services.state = state_;
    if (!services.settings) services.settings = settings_;
    if (!services.printer) services.printer = printer_;
    if (!services.picker) services.picker = stores_.picker;
    processImage(services);
  };
  process_ = new SplitButton(std::move(options), content_);
  process_->setObjectName(QStringLiteral("processButton"));
  row->addWidget(process_);
}

int SideBar::progressWidth() const {
  // Wide enough for the longest number, so the row does not switch lines while a run counts up.
  const AppLocalizations& texts = AppLocalizations::of(this);
  const QFontMetrics metrics(progressLabel_->font());
  return std::max({progressBar_->width(), metrics.horizontalAdvance(texts.prepare_image_progress_processing(100)),
                   metrics.horizontalAdvance(texts.prepare_image_progress_uploading(100))});
}

void SideBar::arrangeRow() {
  if (!progressBox_ || !buttonLine_ || !progressLine_) return;
  // With a progress width of 200, an open button of 120 and a process button of 266 the row needs
  // 200 + 22 + 120 + 22 + 266 = 630: a side bar 630 wide keeps one line, 629 stacks.
  const int buttons = open_->sizeHint().width() + 22 + process_->width();
  const bool stacked = progressWidth() + 22 + buttons > width();
  progressStacked_ = stacked;
  QHBoxLayout* line = stacked ? progressLine_ : buttonLine_;
  // A box already in the right line stays put, so a resize moves it just when the arrangement
  // flips.
  if (line->indexOf(progressBox_) < 0) {
    progressLine_->removeWidget(progressBox_);
    buttonLine_->removeWidget(progressBox_);
    if (stacked) {
      progressLine_->addWidget(progressBox_);
    } else {
      buttonLine_->insertWidget(1, progressBox_);
    }
  }
  progressGap_->setVisible(!stacked && state_->progress().has_value());
}

void SideBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrangeRow();
}

// Busy comes before a printer file, and a printer file before the loaded image, so the spinner
// shows during a load even while a file is selected.
QWidget* SideBar::buildPreview(QWidget* parent) {
  if (state_->busy()) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("busyPreview"));
    auto* l = new QVBoxLayout(holder);
    l->addWidget(new BusySpinner(holder), 0, Qt::AlignCenter);
    return holder;
  }
  if (const auto id = shownPrinterFile()) return new PrinterFileThumbnail(*id, printer_, parent);
  // A tap on the no-image text reaches the area's filter, which opens the file dialog.
  return new PreviewImage(state_->preview(), parent);
}

void SideBar::refreshProgress() {
  // Everything a pointer could reach is off while processing or uploading; the progress stays legible.
  const bool blocked = inputBlocked();
  for (QWidget* input : {previewArea_, static_cast<QWidget*>(open_), static_cast<QWidget*>(process_)}) {
    if (input) input->setEnabled(!blocked);
  }
  // The loop has just enabled it regardless of busy, so that condition is applied again.
  if (open_ && !blocked) open_->setEnabled(!state_->busy());
  if (!progressLabel_ || !progressBar_) return;
  // After the body, the printer's answer: the upload shows as complete until it comes.
  const bool awaiting = state_->awaitingUploadAnswer() && !state_->progress();
  // Waiting has no progress value of its own; 2.0 stands in to reach the upload branch, where part
  // is then set to 1.0, since the remainder of 2.0 would show 0 percent.
  const auto progress = awaiting ? std::optional<double>(2.0) : state_->progress();
  progressBox_->setVisible(progress.has_value());
  progressGap_->setVisible(progress.has_value() && !progressStacked_);
  cancelUpload_->setVisible(awaiting);
  if (!progress) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const double value = *progress;
  // Below 1 the value is the processing share, from 1 up its fraction is the upload share: 0.37
  // shows 37 percent processing, 1.25 shows 25 percent uploading.
  if (value < 1) {
    progressLabel_->setText(texts.prepare_image_progress_processing(static_cast<int>(std::lround(value * 100))));
    progressBar_->setFraction(value);
    progressBar_->setTone(ProgressBar::Tone::primary);
  } else {
    const double part = awaiting ? 1.0 : std::fmod(value, 1.0);
    progressLabel_->setText(texts.prepare_image_progress_uploading(static_cast<int>(std::lround(part * 100))));
    progressBar_->setFraction(part);
    progressBar_->setTone(ProgressBar::Tone::upload);
  }
}

// Works in two steps. Presses and releases on the area or its children run the long-press timer;
// the tap, drag and drop handling further down is for the area itself, so a child's event passed
// up to it is not acted on twice.
bool SideBar::eventFilter(QObject* watched, QEvent* event) {
  if (!previewArea_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // Cleared at the press, not at the release, because the tap check below still reads it.
      longPressed_ = false;
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !inputBlocked()) longPress_->start();
      break;
    case QEvent::MouseButtonRelease:
      longPress_->stop();
      break;
    default:
      break;
  }
  if (watched != previewArea_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonRelease: {
      // A tap on a shown preview belongs to the preview.
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The release that ends a long press is no tap of its own.
      if (mouse->button() == Qt::LeftButton && !longPressed_ && !state_->preview() && !shownPrinterFile()) openFile();
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (!inputBlocked() && drag->mimeData() && acceptsDrop(*drag->mimeData())) {
        // Copying leaves the source's data where it is. A source that allows no copy is turned
        // down at the drop.
        drag->setDropAction((drag->possibleActions() & Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // Checked again: a run may have started since the last drag event.
      if (inputBlocked() || !drop->mimeData() || !(drop->possibleActions() & Qt::CopyAction)) {
        drop->ignore();
        return true;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      performDrop(*drop->mimeData());
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

// Entries of stores_.intake win; gaps take the side bar's own objects, so the busy flag is raised
// on the store this side bar shows.
FileIntakeStores SideBar::intakeServices() const {
  FileIntakeStores services = stores_.intake;
  if (!services.state) services.state = state_;
  if (!services.selection) services.selection = stores_.selection;
  if (!services.picker) services.picker = stores_.picker;
  if (!services.printer) services.printer = printer_;
  if (!services.settings) services.settings = settings_;
  return services;
}

void SideBar::openFile() {
  // The long press fires after a delay, in which a load or run may have begun, so the state is
  // tested here for button, tap and timer alike.
  if (state_->busy() || !state_->vintrel() || inputBlocked()) return;
  // The qualifier is needed: a plain openFile would name this member function.
  kv::openFile(this, intakeServices());
}

void SideBar::performDrop(const QMimeData& mime) { onPerformDrop(dropItemsOf(mime), intakeServices()); }

// ---- PreparePage ----------------------------------------------------------------------------

PreparePage::PreparePage(PreparePageStores stores, QWidget* parent) : QWidget(parent), stores_(stores) {
  setObjectName(QStringLiteral("preparePage"));
  if (!stores_.selection && serviceLocator().isRegistered<PrintFileSelection>()) {
    stores_.selection = &serviceLocator().get<PrintFileSelection>();
  }
  auto* layout = new QHBoxLayout(this);
  // Inset from the window's edge, which is at the panel's start side.
  setStartEndMargins(layout, {44, 44, 0, 0});
  spinner_ = new BusySpinner(this);
  layout->addWidget(spinner_, 1, Qt::AlignCenter);
  // Asked once per page: the side bar's refreshes never ask again.
  PrepareState& state = storeOrLocated(stores_.state);
  // The page may be closed before the answer comes. Spinner and layout are in place first, so
  // showSideBar works however early it is called.
  QPointer<PreparePage> self(this);
  state.ensureVintrel([self] {
    if (self) self->showSideBar();
  });
}

void PreparePage::showSideBar() {
  if (sideBar_) return;
  delete spinner_;
  spinner_ = nullptr;
  sideBar_ = new SideBar(stores_, this);
  static_cast<QHBoxLayout*>(layout())->addWidget(sideBar_, 1);
  // Over the panel's top-left corner while the image has too few pixels for its print size.
  warning_ = new LowResolutionWarning({stores_.state, stores_.settings, nullptr}, this);
  warning_->installEventFilter(this);
  placeWarning();
  warning_->raise();
}

void PreparePage::setWarningTop(int top) {
  // The file selection page calls this at each layout pass, and an equal value needs no new
  // placing.
  if (warningTop_ == top) return;
  warningTop_ = top;
  placeWarning();
}

void PreparePage::placeWarning() {
  if (!warning_) return;
  // The panel's leading top corner: the right one in a right-to-left layout, where the warning
  // rounds its lower-left corner.
  const int x = layoutDirection() == Qt::RightToLeft ? std::max(0, width() - warning_->width()) : 0;
  // In a right-to-left page 600 wide, a warning 180 wide goes to x = 420; one wider than the page
  // starts at 0.
  warning_->move(x, warningTop_);
}

void PreparePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeWarning();
}

// Moves are not watched: placeWarning moves the warning itself, and reacting to that would feed
// back. warningChanged lets the file selection page check again whether its info bar covers the
// corner.
bool PreparePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == warning_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    placeWarning();
    emit warningChanged();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kv
