#include "printer/printer_model.h"

#include "printer/firmware_version.h"
#include "foundation/widgets/image_views.h"

#include <QTimer>
#include <QUrl>

namespace kv {

PrinterModel::PrinterModel(QObject* parent) : QObject(parent) { printUpdate_.set_printstate(k5::printjob::NONE); }

PrinterModel::~PrinterModel() = default;

bool PrinterModel::firmwareSatisfies(const QString& required, const QString& reported, const QString& newest) {
  const auto need = FirmwareVersion::parse(required);
  const auto have = FirmwareVersion::parse(reported);
  const auto top = FirmwareVersion::parse(newest);
  if (!need || !have || !top) return false;
  return *need <= *have && *have <= *top;
}

std::optional<int> PrinterModel::compareFirmware(const QString& a, const QString& b) {
  const auto left = FirmwareVersion::parse(a);
  const auto right = FirmwareVersion::parse(b);
  if (!left || !right) return std::nullopt;
  if (*left < *right) return -1;
  return *left == *right ? 0 : 1;
}

bool PrinterModel::isFirmwareAtLeast(const QString& required) const {
  if (!deviceInformation_) return false;
  if (!connected_) return false;
  return firmwareSatisfies(required, QString::fromStdString(deviceInformation_->firmwareversion()),
                           newestKnownFirmware_);
}

k5::settings::PrintStartPosition PrinterModel::printStartPosition() const {
  return settings_.printstartposition().value();
}

}  // namespace kv

namespace kv {

void PrinterModel::uploadFile(const QString&, const QString&, UploadHandlers handlers) {
  UploadOutcome outcome;
  outcome.error = QStringLiteral("No printer to upload to");
  QTimer::singleShot(0, this, [handlers = std::move(handlers), outcome] {
    if (handlers.done) handlers.done(outcome);
  });
}

QWidget* PrinterModel::printerPreviewImage(const QString&, const PreviewViewOptions& options, QWidget* parent) {
  // No printer to ask: the view fails at once, to the fallback or the error icon.
  return new NetworkImageView(QUrl(), options.width, options.fallback, parent);
}

}  // namespace kv
