#include "controls/kit_printer_views.h"

#include "foundation/widgets/image_views.h"

namespace kv {

QWidget* KitPrinterViews::networkImage(const QUrl& url, const PreviewViewOptions& options,
                                       QNetworkAccessManager* network, QWidget* parent) {
  return new NetworkImageView(url, options.width, options.fallback, parent, NetworkImageView::kDefaultByteLimit,
                              network);
}

QWidget* KitPrinterViews::fittedImage(const QImage& image, const PreviewViewOptions& options, QWidget* parent) {
  return new FittedImageView(image, options.width, parent);
}

void installKitPrinterViews() { installPrinterViews(std::make_shared<KitPrinterViews>()); }

}  // namespace kv
