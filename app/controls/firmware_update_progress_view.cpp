/*
 * Shows how a firmware update is going, switching between a waiting spinner and a page with stage
 * text and bar. The printer model holds the state: each change notice, merged with others close to
 * it, leads to a refresh that reads the current progress and maps its code to a text and a
 * fraction. The view keeps no progress of its own, so it goes back to waiting once the model has
 * none.
 */
#include "controls/firmware_update_progress_view.h"

#include "foundation/coalesced_refresh.h"
#include "foundation/widgets/label.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/progress_bar.h"
#include "foundation/widgets/busy_spinner.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace kv {

UpdateProgressDisplay updateProgressDisplay(const k5::update::UpdateProgress& progress, const AppLocalizations& texts) {
  const QString message = QString::fromStdString(progress.message());
  const int code = progress.progress();
  // The starting point for every type: the printer's own message and the code's last two digits as
  // the fraction. Code 250 gives 0.5, and code 100 gives 0, not a full bar.
  UpdateProgressDisplay shown{message, std::fmod(code / 100.0, 1.0)};
  if (progress.type() == 1) {
    if (code >= 100 && code <= 200) {
      // The copy takes the bar from 0.1 to 0.9: code 150 is passed to the text as 50 and gives 0.1
      // + 0.4 = 0.5. The preparing stages below stay under 0.1 and the committing ones stand at
      // 0.95, so the copy fits between them.
      shown = {texts.update_progress_copy_update(code - 100), 0.1 + 0.008 * (code - 100)};
    } else {
      switch (code) {
        case 0:
          shown = {message, 0.0};
          break;
        case 2:
          shown = {texts.update_progress_get_rootfs_partition(), 0.025};
          break;
        case 3:
          shown = {texts.update_progress_get_rootfs_file(), 0.05};
          break;
        case 53:
          shown = {texts.update_progress_get_image_partition(), 0.025};
          break;
        case 54:
          shown = {texts.update_progress_get_image_file(), 0.035};
          break;
        case 55:
          shown = {texts.update_progress_backingUp_userData(), 0.045};
          break;
        case 56:
          shown = {texts.update_progress_remount_readOnly(), 0.055};
          break;
        case 57:
          shown = {texts.update_progress_starting_copy(), 0.065};
          break;
        case 201:
          shown = {texts.update_progress_committing_update(), 0.95};
          break;
        case 202:
          shown = {texts.update_progress_done(), 1.0};
          break;
        case 251:
          shown = {texts.update_progress_image_committing(), 0.95};
          break;
        default:
          // A type 1 code without its own case keeps the printer's message but fills the bar.
          shown = {message, 1.0};
          break;
      }
    }
  }
  if (!std::isfinite(shown.fraction)) shown.fraction = 0;
  // A negative code leaves a negative remainder: -50 gives -0.5, which becomes 0 here.
  shown.fraction = std::clamp(shown.fraction, 0.0, 1.0);
  return shown;
}

FirmwareUpdateProgressView::FirmwareUpdateProgressView(PrinterModel* printer, QWidget* parent)
    : QWidget(parent), printer_(storeOrLocated(printer)) {
  setObjectName(QStringLiteral("firmwareUpdateProgressView"));
  stack_ = new QStackedLayout(this);
  auto* waiting = new QWidget(this);
  auto* waitingLayout = new QVBoxLayout(waiting);
  waitingLayout->addWidget(new BusySpinner(waiting), 0, Qt::AlignCenter);
  // Must be added first, because refresh() selects the waiting page by index 0.
  stack_->addWidget(waiting);

  content_ = new QWidget(this);
  auto* layout = new QVBoxLayout(content_);
  layout->addStretch(1);
  title_ = makeTextLabel(TextRole::headlineMedium, QString(), content_);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  layout->addWidget(title_);
  layout->addSpacing(22);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  stage_ = makeLabel(LabelRole::value, QString(), content_, QStringLiteral("stageText"));
  row->addWidget(stage_);
  row->addSpacing(16);
  auto* small = new BusySpinner(content_, 16);
  small->setFixedSize(16, 16);
  row->addWidget(small);
  row->addStretch(1);
  layout->addLayout(row);
  auto* barRow = new QHBoxLayout;
  barRow->setContentsMargins(44, 8, 44, 8);
  bar_ = new ProgressBar(content_);
  barRow->addWidget(bar_);
  layout->addLayout(barRow);
  layout->addStretch(1);
  stack_->addWidget(content_);

  connectCoalesced(&printer_, &PrinterModel::changed, this, [this] { refresh(); });
  // Shows an update already under way without waiting for the next change; it needs both pages and
  // their labels, so it comes last.
  refresh();
}

bool FirmwareUpdateProgressView::showsProgress() const { return stack_->currentWidget() == content_; }

void FirmwareUpdateProgressView::refresh() {
  const auto& progress = printer_.updateProgress();
  if (!progress) {
    // The labels keep their old contents while hidden and are filled again before the page
    // returns.
    stack_->setCurrentIndex(0);
    return;
  }
  const AppLocalizations& texts = AppLocalizations::of(this);
  title_->setText(texts.main_updating());
  const UpdateProgressDisplay shown = updateProgressDisplay(*progress, texts);
  stage_->setText(shown.text);
  bar_->setFraction(shown.fraction);
  // Selected only after text and bar are set, so the page does not appear with values from an
  // earlier update.
  stack_->setCurrentWidget(content_);
}

}  // namespace kv
