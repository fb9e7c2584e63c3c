#pragma once
// The controls that change a printer setting at once live with the settings pages, but the
// machine view and the print progress page place them. The settings install registers their
// builders here; the printing screens build them through it.
#include "controls/printer_stores.h"
#include "printer/protocol/messages_fwd.h"

#include <QObject>

#include <functional>

class QWidget;

namespace kv {

struct ImmediateAdjustmentControls {
  Q_GADGET

 public:
  std::function<QWidget*(PrinterStores stores, QWidget* parent)> wheelDiameterAdjuster;
  std::function<QWidget*(PrinterStores stores, QWidget* parent)> uvIntensitySlider;
  // Opens the print start position dialog for the printer's current position.
  std::function<void(k5::settings::PrintStartPosition current, PrinterStores stores, QWidget* origin)>
      openPrintStartPosition;
};

}  // namespace kv
