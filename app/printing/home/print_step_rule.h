#pragma once
// Which workflow steps may be entered, and why the print step may not: one pure check shared by
// the step bar, the page view and the checks before the print step.
#include "printer/protocol/messages_fwd.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace kv {

class AppLocalizations;

// What the check reads, already derived from the stores.
struct PrintStepInputs {
  bool jobActive = false;
  std::optional<QString> selectedFile;
  std::optional<std::int64_t> upperLimit;  // micrometres
  std::int64_t maxImageHeightMm = 0;
  // File id to its print height in millimetres.
  std::map<QString, std::uint64_t> knownFiles;
};

// Why the print step is closed; the first matching reason wins.
enum class PrintStepBlock { none, noFileSelected, noUpperLimit, imageTooLarge };

PrintStepBlock printStepBlock(const PrintStepInputs& inputs);

struct PrintStepHint {
  QString title;
  QString detail;  // empty: the title stands alone
};
// Empty for `none`.
PrintStepHint printStepHint(PrintStepBlock block, const AppLocalizations& texts);

class PrintStepEnabledRule {
 public:
  explicit PrintStepEnabledRule(PrintStepInputs inputs);
  // One answer per workflow step: selection and control always, print by the check, the final
  // step never.
  const std::array<bool, 4>& tests() const { return tests_; }
  bool enabled(int step) const { return step >= 0 && step < 4 && tests_[static_cast<size_t>(step)]; }
  PrintStepBlock block() const { return block_; }

 private:
  PrintStepBlock block_;
  std::array<bool, 4> tests_;
};

// LOADING, PRINTING or PAUSED.
bool isJobActive(k5::printjob::PrintjobState state);
// Every entry of `files`, then of `uploadFiles` (which wins); empty without a report.
std::map<QString, std::uint64_t> knownPrintFiles(const std::optional<k5::filesystem::Filesystem>& filesystem);
// Micrometres to whole millimetres, rounded half away from zero; no overflow at the extremes.
std::int64_t roundedMillimetres(std::int64_t micrometres);

}  // namespace kv
