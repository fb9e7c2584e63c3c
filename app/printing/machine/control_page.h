#pragma once
// The machine-control step of the main page. ControlPage puts an overlay over the controls that
// follows the printer's state (the initialize prompt, a spinner while it initializes, the firmware
// notice); ControlPageContent lays the step panels, the limits, the machine picture and the wall
// distance out by the window's width.
#include "controls/printer_stores.h"

#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QLabel;

namespace kv {

class AutomaticDistanceControlToggle;
class AxisStepPanel;
class BusyGreyscale;
class VerticalLimitsPanel;

class ControlPageContent : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 545;
  static constexpr int kLimitsPanelBelow = 650;

  explicit ControlPageContent(PrinterStores stores = {}, QWidget* parent = nullptr);

  bool wide() const { return wide_; }
  // MachineInfoPanel with the 3D model, or MachineView.
  QWidget* picture() const { return picture_; }
  AxisStepPanel* stepPanel(bool vertical) const { return vertical ? yPanel_ : xPanel_; }
  BusyGreyscale* stepBox(bool vertical) const { return vertical ? yBox_ : xBox_; }
  VerticalLimitsPanel* limitsPanel() const { return limits_; }
  // The toggle of the layout in use (the other one is hidden).
  AutomaticDistanceControlToggle* distanceToggle() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void relayout();
  int windowWidth() const;

  PrinterStores stores_;
  QPointer<PrinterModel> printer_;
  VerticalLimitsPanel* limits_;
  AxisStepPanel* xPanel_;
  AxisStepPanel* yPanel_;
  BusyGreyscale* xBox_;
  BusyGreyscale* yBox_;
  AutomaticDistanceControlToggle* wideToggle_;
  AutomaticDistanceControlToggle* compactToggle_;
  QWidget* picture_ = nullptr;
  bool pictureIs3d_ = false;
  bool wide_ = true;
  bool laidOut_ = false;
  int layoutWidth_ = -1;
};

class ControlPage : public QWidget {
  Q_OBJECT
 public:
  enum class Overlay { none, initialize, initializing, referenced, firmware };

  explicit ControlPage(PrinterStores stores = {}, QWidget* parent = nullptr);

  Overlay overlay() const { return overlay_; }
  QWidget* overlayWidget() const { return overlayWidget_; }
  ControlPageContent* content() const { return content_; }
  bool showsError() const;
  QLabel* errorText() const { return error_; }
  AxisStepPanel* stepPanel(bool vertical) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void setOverlay(Overlay overlay);
  void place();
  void handFocusTo(QWidget* root);

  PrinterStores stores_;
  QWidget* body_ = nullptr;
  ControlPageContent* content_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* overlayWidget_ = nullptr;
  Overlay overlay_ = Overlay::none;
  bool handingFocus_ = false;  // the focus left a removed overlay and waits for a place
};

}  // namespace kv
