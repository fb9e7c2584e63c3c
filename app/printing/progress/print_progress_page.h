#pragma once
// The print step while a job runs and after it ends: the job's preview under a shade that
// recedes as swaths complete, the times, swaths, finish time and state, the actions the state
// allows, and the machine controls that stay usable while printing.
#include "controls/printer_stores.h"

#include <QDialog>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace kv {

class AppState;
class FinishTimeClock;
class PrintOptionsModel;
class RunningJobCard;
class SizeObserver;
class ZoomableImageView;

// Null entries are looked up, as in PrinterStores.
struct PrintProgressStores {
  PrinterStores printer;
  PrintOptionsModel* options = nullptr;
  AppState* appState = nullptr;
};

// The share of the preview still to print begins at this fraction of its width: current / total
// clamped to 0..1, and 1 (nothing shaded) while the total is 0.
double progressFraction(quint32 current, quint32 total);
// " (30.0%)" for 12 of 40 in every language, one decimal after a point; " (–)" while the total is 0.
QString swathPercentText(quint32 current, quint32 total);
// The wall-clock time `remaining` seconds after `nowSeconds` (since 1970, UTC), in the locale's
// short hour-and-minute form, in the local time zone.
QString finishTimeText(qint64 nowSeconds, qint64 remaining, const QString& localeText);

// The shade over the preview: from the preview's width times the fraction to its right edge,
// the surface colour at half opacity. Nothing without a laid-out size.
class PrintProgressOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAnimationMs = 500;
  explicit PrintProgressOverlay(QWidget* parent = nullptr);
  void setPreviewSize(std::optional<QSize> size);
  std::optional<QSize> previewSize() const { return size_; }
  void setFraction(double fraction);
  double fraction() const { return target_; }
  double shownFraction() const { return shown_; }
  // The shaded rectangle as drawn now; empty when nothing is shaded.
  QRectF shadedRect() const;
  // Zero moves at once.
  void setAnimationMs(int ms) { animationMs_ = ms; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QSize> size_;
  double target_ = 1;
  double shown_ = 1;
  int animationMs_ = kAnimationMs;
  QVariantAnimation animation_;
};

// The running job's preview: the colour one, or the white layer's while `showWhite` holds and the
// file has one; a tap flips `showWhite`, the wheel zooms, a drag pans.
class PrintJobThumbnail : public QWidget {
  Q_OBJECT
 public:
  explicit PrintJobThumbnail(PrinterStores stores = {}, QWidget* parent = nullptr);
  const QString& fileId() const { return fileId_; }
  bool offersWhite() const { return white_ != nullptr; }
  bool showWhite() const { return showWhite_; }
  QWidget* colorView() const { return color_; }
  QWidget* whiteView() const { return white_; }
  ZoomableImageView* zoomView() const { return zoom_; }
  PrintProgressOverlay* overlay() const { return overlay_; }
  // The preview's laid-out size as the observer reported it; none before the first layout.
  std::optional<QSize> laidOutSize() const { return laidOut_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void rebuildPreview();
  void showLayer();
  void place();
  void toggle();

  PrinterStores stores_;
  QString fileId_;
  bool isWhite_ = false;
  bool showWhite_ = false;
  QWidget* box_ = nullptr;  // the laid-out preview, fitted to the image's aspect
  QWidget* color_ = nullptr;
  QWidget* white_ = nullptr;
  ZoomableImageView* zoom_ = nullptr;
  PrintProgressOverlay* overlay_ = nullptr;
  std::optional<QSize> laidOut_;
};

// Cancel; stop and continue later from the next swath (greyed while no printer is connected);
// stop.
class StopPrintDialog : public QDialog {
  Q_OBJECT
 public:
  StopPrintDialog(quint32 currentSwath, PrintProgressStores stores = {}, QWidget* parent = nullptr);
  quint32 currentSwath() const { return swath_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* saveButton() const { return save_; }
  QWidget* saveGate() const { return saveGate_; }
  QPushButton* stopButton() const { return stop_; }

 private:
  quint32 swath_;
  PrinterStores printer_;
  PrintOptionsModel* options_;
  QPushButton* cancel_;
  QPushButton* save_;
  QWidget* saveGate_;
  QPushButton* stop_;
};

class PrintProgressPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMargin = 44;
  static constexpr int kSideBySideWidth = 700;
  static constexpr const char* kVerticalHomeFirmware = "2.1.21";

  explicit PrintProgressPage(PrintProgressStores stores = {}, QWidget* parent = nullptr);

  bool portrait() const { return portrait_; }
  bool controlsSideBySide() const { return sideBySide_; }
  QString remainingText() const;
  QString elapsedText() const;
  QString swathText() const;
  QString statusText() const;
  FinishTimeClock* finishClock() const { return clock_; }
  PrintJobThumbnail* thumbnail() const { return thumbnail_; }
  RunningJobCard* jobCard() const { return card_; }
  QWidget* previewBox() const { return previewBox_; }
  QWidget* actions() const { return actions_; }
  QWidget* controls() const { return controls_; }
  // The buttons the actions offer now, by object name; null when not offered.
  QPushButton* actionButton(const QString& name) const;
  QPointer<StopPrintDialog> stopDialog() const { return stopDialog_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void rebuildActions();
  void arrange();
  // The text column's width (its height, in portrait) to what its content asks now.
  void fitColumn();
  void placeCard();
  QWidget* buildControls();

  PrintProgressStores stores_;
  QBoxLayout* outer_ = nullptr;
  QWidget* previewBox_ = nullptr;
  PrintJobThumbnail* thumbnail_ = nullptr;
  QString thumbnailFile_;
  QScrollArea* scroll_ = nullptr;
  QBoxLayout* columns_ = nullptr;
  QWidget* info_ = nullptr;
  QLabel* remaining_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QLabel* swaths_ = nullptr;
  FinishTimeClock* clock_ = nullptr;
  qint64 remainingSeconds_ = 0;
  QLabel* status_ = nullptr;
  QWidget* actions_ = nullptr;
  QWidget* controls_ = nullptr;
  RunningJobCard* card_ = nullptr;
  QString actionsKey_;
  bool portrait_ = false;
  bool sideBySide_ = false;
  QPointer<StopPrintDialog> stopDialog_;
};

}  // namespace kv
