#pragma once
// Sending a local file to the printer, with its progress on the preparation store.
#include "printer/printer_transfers.h"

#include <QString>

#include <functional>

namespace kv {

class PrepareState;
class PrinterModel;

struct UploadStores {
  PrepareState* state = nullptr;    // null: the registered one
  PrinterModel* printer = nullptr;  // null: the registered one
  // Milliseconds of the wall clock; empty: the system clock.
  std::function<qint64()> nowMs;
};

// Sends `path` to the printer's `endpoint`. PrepareState's progress runs through (1, 2] while the
// body is sent and is none once it is sent or the upload failed. `done` gets the outcome: only a
// 2xx answer is a success.
void uploadFile(const QString& path, std::function<void(const UploadOutcome&)> done = {},
                const QString& endpoint = QStringLiteral("/upload"), UploadStores services = {});

}  // namespace kv
