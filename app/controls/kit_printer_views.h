#pragma once
// The printer models' preview views, built from the kit's image views. Start-up installs them.
#include "printer/printer_views.h"

namespace kv {

class KitPrinterViews : public PrinterViews {
 public:
  // A NetworkImageView.
  QWidget* networkImage(const QUrl& url, const PreviewViewOptions& options, QNetworkAccessManager* network,
                        QWidget* parent) override;
  // A FittedImageView.
  QWidget* fittedImage(const QImage& image, const PreviewViewOptions& options, QWidget* parent) override;
};

// Installs KitPrinterViews for every model (installPrinterViews).
void installKitPrinterViews();

}  // namespace kv
