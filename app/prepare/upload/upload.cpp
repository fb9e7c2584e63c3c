/*
 * Sends a file through the printer model and mirrors the transfer onto the preparation store. The
 * handlers built here share a guarded pointer to the store and are handed to the printer, which
 * calls them as the transfer moves on. Progress raises the store's value above 1, the end of the
 * body switches it to awaiting the answer, and the outcome clears both before the caller's
 * function runs.
 */
#include "prepare/upload/upload.h"

#include "foundation/log.h"
#include "foundation/service_locator.h"
#include "prepare/store/prepare_state.h"
#include "printer/printer_model.h"

#include <QDateTime>
#include <QPointer>

#include <limits>
#include <memory>

namespace kv {

void uploadFile(const QString& path, std::function<void(const UploadOutcome&)> done, const QString& endpoint,
                UploadStores services) {
  const Logger logger(QStringLiteral("uploadFile"));
  // The handlers outlive this call. If the store is destroyed meanwhile, the pointer turns null
  // and its updates are skipped, while logging and `done` still happen.
  QPointer<PrepareState> state(&storeOrLocated(services.state));
  PrinterModel& printer = storeOrLocated(services.printer);
  const auto now =
      services.nowMs ? services.nowMs : std::function<qint64()>([] { return QDateTime::currentMSecsSinceEpoch(); });
  const qint64 started = now();

  struct Progress {
    qint64 sent = 0;
    bool ended = false;
  };
  auto progress = std::make_shared<Progress>();
  UploadHandlers handlers;
  handlers.progress = [state, progress](qint64 sent, qint64 total) {
    progress->sent = sent;
    // With 5 of 10 bytes sent this gives 1.0 + 0.5 = 1.5. A total of zero is skipped, which avoids
    // dividing by it.
    if (state && total > 0) state->setProgress(1.0 + double(sent) / double(total));
  };
  handlers.bodySent = [state, progress, logger, now, started](qint64 sent) {
    progress->sent = sent;
    progress->ended = true;
    if (state) {
      state->setProgress(std::nullopt);
      state->setAwaitingUploadAnswer(true);
    }
    const qint64 seconds = (now() - started) / 1000;
    // Within the first second this divides by zero: the speed is then infinite.
    const double speed = double(sent) / double(seconds) / 1024.0 / 1024.0;
    logger.fine(QStringLiteral("Image uploaded in ") + QString::number(seconds) +
                QStringLiteral(" s. Average speed: ") +
                QString::number(speed, 'g', std::numeric_limits<double>::max_digits10) + QStringLiteral(" MB/s"));
  };
  handlers.cancellable = [state](std::function<void()> cancel) {
    if (state) state->setUploadCancel(std::move(cancel));
  };
  handlers.done = [state, logger, path, done = std::move(done)](const UploadOutcome& outcome) {
    if (state) {
      state->setUploadCancel({});
      state->setProgress(std::nullopt);
      state->setAwaitingUploadAnswer(false);
    }
    // The causes go from the most specific: a file that could not be read, an answer with a
    // failing status, then an error that left no status.
    if (outcome.ok) {
      logger.fine(QStringLiteral("Uploaded file ") + path);
    } else if (!outcome.bodyError.isEmpty()) {
      logger.severe(QStringLiteral("Error uploading file: ") + outcome.bodyError);
      logger.severe(outcome.error);
    } else if (outcome.status != 0) {
      logger.severe(QStringLiteral("Error uploading file, Status code: ") + QString::number(outcome.status));
    } else {
      logger.severe(outcome.error);
    }
    if (done) done(outcome);
  };
  printer.uploadFile(path, endpoint, std::move(handlers));
}

}  // namespace kv
