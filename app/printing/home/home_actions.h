#pragma once
// What the main page opens that lives in other features (the print start, about, updates, the
// tutorial, the image-preparation dialogs, the owner's icon). Each feature fills its entries
// from its install; an empty one does nothing.
#include "printer/protocol/messages_fwd.h"
#include "printer/update_artifact.h"

#include <QObject>

#include <functional>

class QDialog;
class QWidget;

namespace kv {

struct HomeActions {
  Q_GADGET

 public:
  // Opens the print start dialog and returns it (null when none opened).
  std::function<QDialog*(QWidget* context)> openPrintStart;
  std::function<void(QWidget* context, bool connected)> showAbout;
  std::function<void(QWidget* context)> moveToPosition;
  std::function<void(QWidget* context)> axisControl;
  std::function<void(QWidget* context)> dpi;
  std::function<void(QWidget* context)> icc;
  std::function<void(QWidget* context)> imageSize;
  std::function<void(QWidget* context)> intensity;
  std::function<void(QWidget* context, const k5::update::UpdateDetected& update)> installUpdate;
  std::function<void(QWidget* context, const UpdateArtifact& artifact)> downloadUpdate;
  // Starts the tutorial of the view that encloses `from`.
  std::function<void(QWidget* from)> startTutorial;
  // The printer owner's icon, 40 x 40.
  std::function<QWidget*(QWidget* parent)> ownerIcon;
};

}  // namespace kv
