#include "controls/widgets/firmware_requirement_notice.h"

#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/label.h"
#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/busy_spinner.h"
#include "foundation/widgets/roles.h"
#include "foundation/widgets/route_navigator.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kv {

FirmwareNoticeCase firmwareNoticeCase(const PrinterModel& printer) {
  const bool connected = printer.connected();
  const std::optional<QString> firmware = printer.firmwareVersion();
  if (connected && firmware) {
    const auto order = PrinterModel::compareFirmware(*firmware, printer.newestKnownFirmware());
    if (order && *order > 0) return FirmwareNoticeCase::appOutdated;
  }
  if (!connected) return FirmwareNoticeCase::notConnected;
  if (!firmware) return FirmwareNoticeCase::waitingForFirmware;
  // A version text that does not parse lands here too: the printer needs other firmware.
  return FirmwareNoticeCase::firmwareOutdated;
}

FirmwareRequirementNotice::FirmwareRequirementNotice(QString requiredVersion, PrinterModel& printer,
                                                     AppSettings& settings, QWidget* parent)
    : QFrame(parent), requiredVersion_(std::move(requiredVersion)), printer_(&printer), settings_(&settings) {
  setObjectName(QStringLiteral("firmwareRequirementNotice"));
  setRole(this, roles::notice);
  // In the style of a dialog (the surface colour, rounded, from the theme by its role), with a dialog's padding.
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);
  layout->setSpacing(16);
  text_ = makeLabel(LabelRole::body, QString(), this, QStringLiteral("noticeText"));
  text_->setAlignment(Qt::AlignCenter);
  text_->installEventFilter(this);
  layout->addWidget(text_);
  spinner_ = new BusySpinner(this);
  layout->addWidget(spinner_, 0, Qt::AlignHCenter);
  connectCoalesced(&printer, &PrinterModel::changed, this, [this] { rebuild(); });
  connect(&settings, &AppSettings::changed, this, &FirmwareRequirementNotice::rebuild);
  rebuild();
}

FirmwareRequirementNotice::FirmwareRequirementNotice(QString requiredVersion, QWidget* parent)
    : FirmwareRequirementNotice(std::move(requiredVersion), serviceLocator().get<PrinterModel>(),
                                serviceLocator().get<AppSettings>(), parent) {}

QString FirmwareRequirementNotice::text() const { return text_->text(); }

bool FirmwareRequirementNotice::showsSpinner() const { return !spinner_->isHidden(); }

void FirmwareRequirementNotice::rebuild() {
  if (!printer_ || !settings_) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  case_ = firmwareNoticeCase(*printer_);
  bool spinner = false;
  bool tappable = false;
  TextRole role = TextRole::bodyLarge;
  switch (case_) {
    case FirmwareNoticeCase::appOutdated:
      text_->setText(l10n.control_notConnected_app_outdated_content());
      break;
    case FirmwareNoticeCase::notConnected:
      text_->setText(l10n.main_about_printerOffline_info(settings_->printerUrl()));
      spinner = true;
      tappable = true;
      break;
    case FirmwareNoticeCase::waitingForFirmware:
      text_->setText(l10n.control_notConnected_waiting_title());
      role = TextRole::headlineSmall;
      spinner = true;
      break;
    case FirmwareNoticeCase::firmwareOutdated:
      text_->setText(l10n.control_notConnected_unsupported_content(requiredVersion_,
                                                                   printer_->firmwareVersion().value_or(QString())));
      break;
  }
  setTextRole(text_, role);
  text_->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  text_->setProperty("tappable", tappable);
  spinner_->setHidden(!spinner);
}

bool FirmwareRequirementNotice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && case_ == FirmwareNoticeCase::notConnected) {
    pushNamedRoute(this, QStringLiteral("/settings"));
    emit settingsRequested();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace kv
