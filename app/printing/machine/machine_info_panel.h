#pragma once
// The machine's figures in plain text over its 3D model: height, wall distance and limits with a
// drive-home button, the maximum image height, and a marker of the soft lower limit.
#include "controls/printer_stores.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;

namespace kv {

class MachineInfoPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMargin = 8;
  static constexpr int kMarkerWidth = 300;
  static constexpr int kMarkerBoxHeight = 100;

  explicit MachineInfoPanel(PrinterStores stores = {}, QWidget* parent = nullptr);

  QString figuresText() const;
  QString maxImageHeightText() const;
  QToolButton* driveHomeButton() const { return driveHome_; }
  // Shown while the printer reports a soft lower limit.
  QFrame* lowerLimitMarker() const { return marker_; }
  // -1 (top) to +1 (bottom).
  double markerAlignment() const { return markerAlignment_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void place();

  QPointer<PrinterModel> printer_;
  QWidget* model_;
  QLabel* figures_;
  QToolButton* driveHome_;
  QLabel* maxHeight_;
  QFrame* marker_;
  double markerAlignment_ = 1;
};

}  // namespace kv
