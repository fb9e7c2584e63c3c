#pragma once
// What the printer models show without knowing the widget kit or a screen: the preview views they
// hand out (printerPreviewImage) and the dialogs the printer's events open. The upper layers
// install the implementations at start-up; the models only ask them.
#include "printer/printer_transfers.h"

#include <QImage>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QWidget;

namespace kv {

struct PrinterError;

// Builds the views of stored files' previews. One for the process (installPrinterViews).
class PrinterViews {
 public:
  virtual ~PrinterViews() = default;
  // The image at `url`, fetched through `network` (null: the registered one), with its loading
  // ring while it loads and the options' fallback (or an error icon) when it cannot be had; an
  // invalid address fails at once, without a request.
  virtual QWidget* networkImage(const QUrl& url, const PreviewViewOptions& options, QNetworkAccessManager* network,
                                QWidget* parent) = 0;
  // `image` scaled to fit the options' width.
  virtual QWidget* fittedImage(const QImage& image, const PreviewViewOptions& options, QWidget* parent) = 0;
};

// Installs the views every model builds through, for the rest of the run (null: none). Without any
// a model's preview is an empty widget.
void installPrinterViews(std::shared_ptr<PrinterViews> views);
// The installed views; null when none is installed.
PrinterViews* printerViews();

// Opens the dialogs that the printer's events ask for, on the root navigator. Installed on each
// model (PrinterModel::setDialogs).
class PrinterDialogs {
 public:
  virtual ~PrinterDialogs() = default;
  // Each opens its dialog without waiting for it, or returns false, opening nothing, while there
  // is no screen to open it on.
  virtual bool showError(const PrinterError& error) = 0;
  virtual bool showUpdateFinished() = 0;
};

}  // namespace kv
