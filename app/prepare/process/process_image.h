#pragma once
// The side bar's process action: turns the loaded image into a print file, then saves it and
// shows it, or uploads it to the printer.
#include "foundation/prepare_types.h"
#include "prepare/bridge/native_records.h"

#include <QString>

#include <functional>
#include <optional>

namespace kv {

class AppSettings;
class FilePicker;
class Native;
class PrepareState;
class PrinterModel;
class RootNavigator;

// Null entries are looked up (navigatorKey(), Native::instance(), the platform's file dialogs).
struct ProcessStores {
  PrepareState* state = nullptr;
  AppSettings* settings = nullptr;
  PrinterModel* printer = nullptr;
  FilePicker* picker = nullptr;
  RootNavigator* navigator = nullptr;
  Native* native = nullptr;
  // Empty: the system's temporary folder.
  std::function<QString()> temporaryDirectory;
  // Milliseconds of a monotonic clock; empty: the steady clock.
  std::function<qint64()> nowMs;
  // Called when the run has ended, whatever the outcome (tests wait for it).
  std::function<void()> ended;
};

// The print file's name for an image name: everything before the last dot, with separators and
// control characters removed ("", "." and ".." become "image"), and ".korvane"; none without an
// image name.
std::optional<QString> defaultPrintFileName(const std::optional<QString>& imageName);

// The printer firmware from which uploads are possible.
inline constexpr const char* kUploadFirmware = "2.1.3";

// The action a press runs: the stored one, or save while no upload is possible. The stored
// choice itself stays the user's.
ProcessAction effectiveProcessAction(ProcessAction stored, bool uploadPossible);
// Whether `printer` (none: the registered one, if any) takes uploads now.
bool uploadPossible(const PrinterModel* printer);

// "ProcessAction." followed by the value's name.
QString processActionText(ProcessAction action);

struct ProcessParameters {
  IntensityProcessingParameters intensities;
  GeneralProcessingParameters general;
};
// The engine's parameters from the settings and the store; none, with `error` set, when an
// intensity is missing or a size or resolution does not fit 32 unsigned bits.
std::optional<ProcessParameters> processParameters(const AppSettings& settings, const PrepareState& state,
                                                   QString* error);

// Marks the store as running at once, so that a second press before the first progress finds
// the run under way; the mark goes when the run ends, whatever the outcome.
void processImage(ProcessStores services = {});

}  // namespace kv
