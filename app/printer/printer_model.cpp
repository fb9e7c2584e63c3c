#include "printer/printer_model.h"

#include "foundation/app_settings.h"
#include "foundation/printer_address.h"
#include "foundation/service_locator.h"
#include "printer/firmware_version.h"

#include <QTimer>
#include <QWidget>
#include <QUrl>

namespace kv {

PrinterModel::PrinterModel(QObject* parent) : QObject(parent) { printUpdate_.set_printstate(k5::printjob::NONE); }

PrinterModel::~PrinterModel() = default;

// The upper bound counts too: with 2.1.21 as newest, a printer reporting 2.2.0 fails whatever is
// required.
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
  // setConnected() leaves the device information in place, so a link that is down has to be ruled
  // out separately.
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
  // The zero timer runs done from the event loop, after this call has returned; it is dropped if
  // the model is destroyed first.
  QTimer::singleShot(0, this, [handlers = std::move(handlers), outcome] {
    if (handlers.done) handlers.done(outcome);
  });
}

QWidget* PrinterModel::printerPreviewImage(const QString&, const PreviewViewOptions& options, QWidget* parent) {
  // No printer to ask: the view fails at once, to the fallback or the error icon.
  PrinterViews* views = printerViews();
  return views ? views->networkImage(QUrl(), options, nullptr, parent) : new QWidget(parent);
}

QString PrinterModel::printerAddress() const {
  ServiceLocator& locator = serviceLocator();
  if (!locator.isRegistered<AppSettings>()) return QString();
  return locator.get<AppSettings>().printerAddress().value_or(QString());
}

QUrl PrinterModel::httpUrl(const QString& encodedPath, const QString& encodedQuery) const {
  // The printer's web server listens on the default port.
  return printerHttpUrl(printerAddress(), encodedPath, 80, encodedQuery);
}

QUrl PrinterModel::printFileDownloadUrl(const QString& name, const QString& fileId) const {
  // Encoding keeps the name one path segment: "a/b" becomes "a%2Fb".
  const QString path =
      QStringLiteral("/download/") + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QStringLiteral(".korvane");
  const QString query = QStringLiteral("id=") + QString::fromLatin1(QUrl::toPercentEncoding(fileId));
  return httpUrl(path, query);
}

namespace {

// Created at first use, and returned by reference so that installing can replace it.
std::shared_ptr<PrinterViews>& installedViews() {
  static std::shared_ptr<PrinterViews> views;
  return views;
}

}  // namespace

void installPrinterViews(std::shared_ptr<PrinterViews> views) { installedViews() = std::move(views); }

// The pointer is borrowed: a later installPrinterViews() may destroy its object.
PrinterViews* printerViews() { return installedViews().get(); }

}  // namespace kv
