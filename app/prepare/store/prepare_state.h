#pragma once
// The image preparation store: the engine handle, the loaded image's name, sizes, resolution
// and preview, the busy flag and the progress of processing or upload. Every setter stores and
// notifies only when the value differs (pairs element by element, byte arrays by identity).
#include "foundation/log.h"
#include "prepare/bridge/native.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace kv {

// A colour preview PNG and, when the image has a white layer, its PNG.
struct PreviewPair {
  QByteArray color;
  std::optional<QByteArray> white;
};

class PrepareState : public QObject {
  Q_OBJECT
 public:
  // Asks the engine for a handle; the default is Native's getVintrel.
  using VintrelSource = std::function<void(QObject* context, Native::Done<RwLockVintrel> done)>;

  explicit PrepareState(QObject* parent = nullptr);
  explicit PrepareState(VintrelSource source, QObject* parent = nullptr);

  const std::optional<RwLockVintrel>& vintrel() const { return vintrel_; }
  const std::optional<PreviewPair>& preview() const { return preview_; }
  bool busy() const { return busy_; }
  // A processing run is under way: from the press of the process button (its save dialog
  // included) until the run has ended.
  bool running() const { return running_; }
  // An upload has sent its whole body and awaits the printer's answer, which may take long.
  bool awaitingUploadAnswer() const { return awaitingAnswer_; }
  // Gives the awaited upload up (nothing when none can be cancelled).
  void cancelUpload();
  // None when idle; 0..1 while processing, 1..2 while uploading.
  std::optional<double> progress() const { return progress_; }
  std::optional<std::pair<qint64, qint64>> imageDpi() const { return imageDpi_; }
  const std::optional<QString>& imageName() const { return imageName_; }
  bool lockAspect() const { return lockAspect_; }
  std::optional<qint64> customWidth() const { return customWidth_; }
  std::optional<qint64> customHeight() const { return customHeight_; }
  std::optional<qint64> naturalWidth() const { return naturalWidth_; }
  std::optional<qint64> naturalHeight() const { return naturalHeight_; }

  void setVintrel(const std::optional<RwLockVintrel>& vintrel);
  void setPreview(const std::optional<PreviewPair>& preview);
  void setBusy(bool busy);
  void setRunning(bool running);
  // How the upload under way is given up; empty when none is.
  void setUploadCancel(std::function<void()> cancel);
  void setAwaitingUploadAnswer(bool awaiting);
  void setProgress(std::optional<double> progress);
  void setImageDpi(std::optional<std::pair<qint64, qint64>> dpi);
  void setImageName(const std::optional<QString>& name);
  void setLockAspect(bool lock);
  void setCustomWidth(std::optional<qint64> millimetres);
  void setCustomHeight(std::optional<qint64> millimetres);
  void setNaturalWidth(std::optional<qint64> millimetres);
  void setNaturalHeight(std::optional<qint64> millimetres);

  // Gets the engine handle unless one is held; `done` runs once it is there or the request
  // failed (at once when one is held).
  void ensureVintrel(std::function<void()> done = {});

  // After processing: the preview, the sizes and the resolution go, in this order.
  void clearAfterProcessing();

  const Logger& logger() const { return logger_; }

 signals:
  void changed();

 private:
  Logger logger_{QStringLiteral("PrepareState")};
  VintrelSource source_;
  std::optional<RwLockVintrel> vintrel_;
  std::optional<PreviewPair> preview_;
  bool busy_ = false;
  bool running_ = false;
  bool awaitingAnswer_ = false;
  std::function<void()> cancelUpload_;
  std::optional<double> progress_;
  std::optional<std::pair<qint64, qint64>> imageDpi_;
  std::optional<QString> imageName_;
  bool lockAspect_ = true;
  std::optional<qint64> customWidth_;
  std::optional<qint64> customHeight_;
  std::optional<qint64> naturalWidth_;
  std::optional<qint64> naturalHeight_;
};

}  // namespace kv
