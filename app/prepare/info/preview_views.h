#pragma once
// Views of print-file previews: the zoomable preview of local preview images, the thumbnail of
// a file stored on the printer, and the observer that reports a child's laid-out size.
#include "prepare/store/prepare_state.h"

#include <QFrame>
#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace kv {

class PrinterModel;
class ZoomableImageView;

// Calls back with the child's size after a layout that changed it, on a later turn.
class SizeObserver : public QObject {
  Q_OBJECT
 public:
  SizeObserver(QWidget* child, std::function<void(QSize)> callback);
  std::optional<QSize> reported() const { return reported_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> child_;
  std::function<void(QSize)> callback_;
  std::optional<QSize> reported_;
};

// `text` with no line break at the spaces inside brackets: "(.tif .png .jpg)" wraps as one word,
// and reads as one left-to-right value in a right-to-left sentence.
QString keepBracketsTogether(const QString& text);

// The preview pair, fitted and zoomable in a rounded frame; a tap toggles the white layer.
// Without a preview, the no-image text in the centre.
class PreviewImage : public QFrame {
  Q_OBJECT
 public:
  explicit PreviewImage(std::optional<PreviewPair> preview, QWidget* parent = nullptr);
  bool whiteView() const { return white_; }
  bool showsImage() const { return preview_.has_value(); }
  // The image shown now (the white layer's when the white view is on and it exists).
  const QImage& shownImage() const;
  ZoomableImageView* imageView() const { return view_; }
  QLabel* noImageLabel() const { return noImage_; }

 signals:
  // A tap on the no-image text.
  void emptyTapped();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void refresh();

  std::optional<PreviewPair> preview_;
  QImage color_;
  QImage white_image_;
  bool white_ = false;
  ZoomableImageView* view_ = nullptr;
  QLabel* noImage_ = nullptr;
};

// The printer's preview of a stored file in a rounded box; a tap toggles the white layer, whose
// view falls back to "No white image".
class PrinterFileThumbnail : public QFrame {
  Q_OBJECT
 public:
  explicit PrinterFileThumbnail(const QString& fileId, PrinterModel* printer = nullptr, QWidget* parent = nullptr);
  const QString& fileId() const { return fileId_; }
  bool whiteLayer() const { return white_; }
  void toggleWhite();
  QWidget* colorView() const { return color_; }
  QWidget* whiteView() const { return whiteView_; }
  // The layer shown now (the white one while the flag is set).
  QWidget* shownLayer() const { return white_ ? whiteView_ : color_; }
  // The loaded image of the shown layer, zoomable; hidden while there is none.
  ZoomableImageView* zoomView() const { return zoom_; }
  // Turns only while the shown layer loads.
  QWidget* ring() const { return ring_; }
  std::optional<QSize> measuredSize() const { return measured_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void refresh();

  QString fileId_;
  bool white_ = false;
  std::optional<QSize> measured_;
  QWidget* color_ = nullptr;
  QWidget* whiteView_ = nullptr;
  QWidget* layers_ = nullptr;
  QWidget* ring_ = nullptr;
  ZoomableImageView* zoom_ = nullptr;
};

}  // namespace kv
