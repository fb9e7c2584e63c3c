#include "prepare/info/preview_views.h"

#include "foundation/widgets/label.h"
#include "foundation/bidi_text.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/image_views.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

// ---- SizeObserver ---------------------------------------------------------------------------

SizeObserver::SizeObserver(QWidget* child, std::function<void(QSize)> callback)
    : QObject(child), child_(child), callback_(std::move(callback)) {
  child->installEventFilter(this);
}

bool SizeObserver::eventFilter(QObject* watched, QEvent* event) {
  if (watched == child_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    const QSize size = child_->size();
    if (!reported_ || *reported_ != size) {
      reported_ = size;
      // After the current frame: the callback may change the layout it was called from.
      QTimer::singleShot(0, this, [this, size] {
        if (callback_) callback_(size);
      });
    }
  }
  return QObject::eventFilter(watched, event);
}

QString keepBracketsTogether(const QString& text) {
  // No-break spaces inside; the bracketed group of Latin letters (the file types) one
  // left-to-right value of a right-to-left sentence, which the no-break spaces no longer join to
  // one run on their own.
  QString kept;
  kept.reserve(text.size() + 4);
  QString group;
  int depth = 0;
  for (const QChar c : text) {
    const bool opens = c == QLatin1Char('(') || c == QChar(0xFF08);
    const bool closes = (c == QLatin1Char(')') || c == QChar(0xFF09)) && depth > 0;
    if (opens) ++depth;
    if (depth == 0) {
      kept += c;
      continue;
    }
    group += depth > 0 && c == QLatin1Char(' ') ? QChar(0x00A0) : c;
    if (closes && --depth == 0) {
      const bool rightToLeft = std::any_of(group.begin(), group.end(), [](QChar g) {
        return g.direction() == QChar::DirR || g.direction() == QChar::DirAL;
      });
      kept += rightToLeft ? group : bidi::leftToRightValue(group);
      group.clear();
    }
  }
  return kept + group;
}

// ---- PreviewImage ---------------------------------------------------------------------------

PreviewImage::PreviewImage(std::optional<PreviewPair> preview, QWidget* parent)
    : QFrame(parent), preview_(std::move(preview)) {
  // The rounded frame comes from the theme, by its role.
  setObjectName(QStringLiteral("previewImage"));
  setRole(this, roles::imageFrame);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  if (!preview_) {
    // The file types in brackets stay on one line in a narrow window.
    noImage_ = makeLabel(LabelRole::body,
                         keepBracketsTogether(AppLocalizations::of(parent ? parent : this).prepare_image_placeholder()),
                         this, QStringLiteral("noImage"));
    setRole(noImage_, roles::imagePlaceholder);
    noImage_->setAlignment(Qt::AlignCenter);
    layout->addWidget(noImage_);
    return;
  }
  color_.loadFromData(preview_->color);
  if (preview_->white) white_image_.loadFromData(*preview_->white);
  view_ = new ZoomableImageView(this);
  view_->setObjectName(QStringLiteral("previewView"));
  layout->addWidget(view_);
  connect(view_, &ZoomableImageView::tapped, this, [this] {
    white_ = !white_;
    refresh();
  });
  refresh();
}

const QImage& PreviewImage::shownImage() const {
  static const QImage none;
  if (!preview_) return none;
  return white_ && !white_image_.isNull() ? white_image_ : color_;
}

void PreviewImage::refresh() {
  if (view_) view_->setImage(shownImage());
}

void PreviewImage::mouseReleaseEvent(QMouseEvent* event) {
  if (!preview_ && event->button() == Qt::LeftButton) emit emptyTapped();
  QFrame::mouseReleaseEvent(event);
}

// ---- PrinterFileThumbnail -------------------------------------------------------------------

PrinterFileThumbnail::PrinterFileThumbnail(const QString& fileId, PrinterModel* printer, QWidget* parent)
    : QFrame(parent), fileId_(fileId) {
  // The rounded frame comes from the theme, by its role.
  setObjectName(QStringLiteral("printerFileThumbnail"));
  setRole(this, roles::imageFrame);
  PrinterModel& model = storeOrLocated(printer);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  layers_ = new QWidget(this);
  layers_->setObjectName(QStringLiteral("thumbnailLayers"));
  setRole(layers_, roles::transparentLayers);
  outer->addWidget(layers_);
  auto* stack = new QStackedLayout(layers_);
  stack->setStackingMode(QStackedLayout::StackAll);
  ring_ = new ProgressRing(layers_);
  ring_->setObjectName(QStringLiteral("thumbnailRing"));
  color_ = model.printerPreviewImage(fileId_, {}, layers_);
  PreviewViewOptions whiteOptions;
  whiteOptions.white = true;
  whiteOptions.fallback = [](QWidget* parent) {
    QLabel* label =
        makeLabel(LabelRole::value, QStringLiteral("No white image"), parent, QStringLiteral("noWhiteImage"));
    label->setAlignment(Qt::AlignCenter);
    return label;
  };
  whiteView_ = model.printerPreviewImage(fileId_, whiteOptions, layers_);
  // A loaded layer is drawn by the zoomable view; the layer itself keeps the loading, the
  // fallback and the error icon.
  zoom_ = new ZoomableImageView(layers_);
  zoom_->setObjectName(QStringLiteral("thumbnailZoom"));
  connect(zoom_, &ZoomableImageView::tapped, this, &PrinterFileThumbnail::toggleWhite);
  stack->addWidget(ring_);
  stack->addWidget(color_);
  stack->addWidget(whiteView_);
  stack->addWidget(zoom_);
  for (QWidget* w : {color_, whiteView_}) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (auto* network = qobject_cast<NetworkImageView*>(w)) {
      connect(network, &NetworkImageView::stateChanged, this, &PrinterFileThumbnail::refresh);
    }
  }
  new SizeObserver(layers_, [this](QSize size) {
    measured_ = size;
    refresh();
  });
  refresh();
}

namespace {

// The image a preview layer holds once it has one.
QImage layerImage(const QWidget* layer) {
  if (const auto* network = qobject_cast<const NetworkImageView*>(layer)) {
    return network->state() == NetworkImageView::State::Loaded ? network->image() : QImage();
  }
  if (const auto* fitted = qobject_cast<const FittedImageView*>(layer)) return fitted->image();
  return {};
}

bool layerLoading(const QWidget* layer) {
  const auto* network = qobject_cast<const NetworkImageView*>(layer);
  return network && network->state() == NetworkImageView::State::Loading;
}

}  // namespace

void PrinterFileThumbnail::toggleWhite() {
  white_ = !white_;
  refresh();
}

void PrinterFileThumbnail::refresh() {
  QWidget* shown = shownLayer();
  QWidget* other = white_ ? color_ : whiteView_;
  const QImage image = layerImage(shown);
  other->setVisible(false);
  // The ring stands behind the layer only while it loads: a loaded image with transparent
  // parts would show it through them.
  ring_->setVisible(layerLoading(shown));
  if (image.isNull()) {
    zoom_->setVisible(false);
    shown->setVisible(true);
    shown->raise();
  } else {
    if (zoom_->image().cacheKey() != image.cacheKey()) zoom_->setImage(image);
    shown->setVisible(false);
    zoom_->setVisible(true);
    zoom_->raise();
  }
  update();
}

void PrinterFileThumbnail::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) toggleWhite();
  QFrame::mouseReleaseEvent(event);
}

}  // namespace kv
