#pragma once
// The machine-control step of the main page: the manual controls, the limits and the wall
// distance beside the machine's figures, under an overlay that follows the printer's state
// (the initialize prompt, a spinner while it initializes, the firmware notice).
#include "controls/printer_stores.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kv {

class AxisStepPanel;

class ControlPage : public QWidget {
  Q_OBJECT
 public:
  enum class Overlay { none, initialize, initializing, referenced, firmware };

  explicit ControlPage(PrinterStores stores = {}, QWidget* parent = nullptr);

  Overlay overlay() const { return overlay_; }
  QWidget* overlayWidget() const { return overlayWidget_; }
  QWidget* content() const { return content_; }
  bool showsError() const;
  AxisStepPanel* stepPanel(bool vertical) const { return vertical ? yPanel_ : xPanel_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void setOverlay(Overlay overlay);
  QWidget* buildContent();
  QWidget* buildStandIns(QWidget* parent);

  PrinterStores stores_;
  QWidget* content_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* overlayWidget_ = nullptr;
  AxisStepPanel* xPanel_ = nullptr;
  AxisStepPanel* yPanel_ = nullptr;
  Overlay overlay_ = Overlay::none;
  bool jobGreyed_ = false;
};

}  // namespace kv
