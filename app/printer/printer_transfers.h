#pragma once
// What a printer model's file transfers report: an upload's progress and outcome, and the
// options of a stored file's preview view.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kv {

struct UploadOutcome {
  bool ok = false;
  int status = 0;     // the HTTP status; 0 when no answer came
  QString error;      // why it failed; empty on success
  QString bodyError;  // the file could not be read while it was sent
};

// Every handler may be empty. progress and bodySent come before done.
struct UploadHandlers {
  // Bytes sent so far of the whole body.
  std::function<void(qint64 sent, qint64 total)> progress;
  // The whole body has been sent; the printer's answer is awaited.
  std::function<void(qint64 sent)> bodySent;
  std::function<void(const UploadOutcome& outcome)> done;
  // Once the transfer has started: a call of `cancel` gives it up (done then reports the
  // cancellation). Models whose uploads end on their own may never call it.
  std::function<void(std::function<void()> cancel)> cancellable;
};

struct PreviewViewOptions {
  std::optional<int> width;  // logical pixels; none: the view's own width
  bool white = false;        // the white layer's preview
  // Shown when the preview cannot be had; empty: an error icon.
  std::function<QWidget*(QWidget* parent)> fallback;
};

// The checks every upload makes before it connects: a name with a control character cannot be
// put into the part's header. Empty when the name is fine.
QString uploadNameProblem(const QString& name);

}  // namespace kv
