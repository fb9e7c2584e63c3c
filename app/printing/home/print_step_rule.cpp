/*
 * Decides whether the print step may be entered and supplies the text that explains a refusal. The
 * inputs pass through one chain of tests that yields a single reason, and both the hint and the
 * per-step answers follow from that reason. The helpers below prepare the inputs: the job state,
 * the file heights and the rounding.
 */
#include "printing/home/print_step_rule.h"

#include "l10n/app_localizations.h"
#include "printer/proto/k5.pb.h"

namespace kv {

// The order matters: an active job opens the step before the file or the limits are looked at, and
// the size is compared only once a file and an upper limit are known.
PrintStepBlock printStepBlock(const PrintStepInputs& inputs) {
  if (inputs.jobActive) return PrintStepBlock::none;
  if (!inputs.selectedFile) return PrintStepBlock::noFileSelected;
  const auto file = inputs.knownFiles.find(*inputs.selectedFile);
  // A selection that the printer no longer lists counts as no selection, since its height is
  // unknown.
  if (file == inputs.knownFiles.end()) return PrintStepBlock::noFileSelected;
  if (!inputs.upperLimit) return PrintStepBlock::noUpperLimit;
  // A negative room holds no file at all.
  if (inputs.maxImageHeightMm < 0 || static_cast<std::uint64_t>(inputs.maxImageHeightMm) < file->second) {
    return PrintStepBlock::imageTooLarge;
  }
  return PrintStepBlock::none;
}

PrintStepHint printStepHint(PrintStepBlock block, const AppLocalizations& texts) {
  switch (block) {
    case PrintStepBlock::none:
      return {};
    case PrintStepBlock::noFileSelected:
      return {texts.main_pageBar_tooltip_noFileSelected(), {}};
    case PrintStepBlock::noUpperLimit:
      return {texts.main_pageBar_tooltip_noUpperLimit(), texts.main_pageBar_tooltip_noUpperLimit_content()};
    case PrintStepBlock::imageTooLarge:
      return {texts.main_pageBar_tooltip_imageTooLarge(), {}};
  }
  return {};
}

// The block is declared before the array in the class and so is set first; the array reads it.
PrintStepEnabledRule::PrintStepEnabledRule(PrintStepInputs inputs)
    : block_(printStepBlock(inputs)), tests_{true, true, block_ == PrintStepBlock::none, false} {}

bool isJobActive(k5::printjob::PrintjobState state) {
  return state == k5::printjob::LOADING || state == k5::printjob::PRINTING || state == k5::printjob::PAUSED;
}

std::map<QString, std::uint64_t> knownPrintFiles(const std::optional<k5::filesystem::Filesystem>& filesystem) {
  std::map<QString, std::uint64_t> files;
  if (!filesystem) return files;
  for (const auto& [id, info] : filesystem->files()) files[QString::fromStdString(id)] = info.printheight();
  for (const auto& [id, info] : filesystem->uploadfiles()) files[QString::fromStdString(id)] = info.printheight();
  return files;
}

std::int64_t roundedMillimetres(std::int64_t micrometres) {
  // Division first: adding 500 could overflow at the extremes.
  const std::int64_t whole = micrometres / 1000;
  // The remainder takes the sign of the dividend: -1500 gives -1 and -500, hence -2, while 1499
  // stays at 1.
  const std::int64_t rest = micrometres % 1000;
  if (rest >= 500) return whole + 1;
  if (rest <= -500) return whole - 1;
  return whole;
}

}  // namespace kv
