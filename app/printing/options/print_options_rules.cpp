/*
 * Pure functions that keep a mode, a pass count and a typed start swath within what can be
 * printed. The mode falls into one of two pass groups, and the limits, the correction and the
 * slider conversion all follow from that group. Nothing is stored here; callers apply the results.
 */
#include "printing/options/print_options_rules.h"

#include <algorithm>

namespace kv {

std::vector<PrintMode> availablePrintModes(bool fileHasWhite, bool serviceMode) {
  std::vector<PrintMode> modes{PrintMode::CMYK};
  if (serviceMode) modes.push_back(PrintMode::Custom);
  if (fileHasWhite) {
    for (PrintMode m : {PrintMode::W, PrintMode::CMYKW, PrintMode::W_CMYK, PrintMode::CMYK_W, PrintMode::CMYK_W_CMYK}) {
      modes.push_back(m);
    }
  }
  return modes;
}

bool isSinglePassGroup(PrintMode mode) {
  return mode == PrintMode::W || mode == PrintMode::CMYK || mode == PrintMode::CMYKW;
}

int minPrintPasses(PrintMode mode) { return isSinglePassGroup(mode) ? 1 : 2; }
int maxPrintPasses(PrintMode mode) { return isSinglePassGroup(mode) ? 16 : 32; }

int correctedPrintPasses(PrintMode mode, int passes) {
  if (isSinglePassGroup(mode)) return passes > 16 ? 16 : passes;
  return passes == 1 ? 2 : passes;
}

// Rounds up to the next listed count: 3 passes give position 3, which stands for 4, and anything
// above the last count gives the last position.
int passSliderPosition(int passes) {
  for (size_t i = 0; i < kPrintPassCounts.size(); ++i) {
    if (kPrintPassCounts[i] >= passes) return static_cast<int>(i) + 1;
  }
  return static_cast<int>(kPrintPassCounts.size());
}

int passesForSliderPosition(PrintMode mode, int position) {
  const int low = isSinglePassGroup(mode) ? 1 : 2;
  const int high = isSinglePassGroup(mode) ? 5 : 6;
  // Clamping keeps both the index and the group's range valid: CMYK at position 6 falls to 5,
  // which is 16 passes.
  position = std::clamp(position, low, high);
  return kPrintPassCounts[static_cast<size_t>(position - 1)];
}

StartSwathEntry readStartSwath(const QString& text) {
  StartSwathEntry entry;
  if (text.isEmpty()) return entry;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return entry;
  }
  // Leading zeros aside, more than 11 digits is beyond any swath the job message can carry and
  // would not fit a 64-bit number either.
  QString digits = text;
  while (digits.size() > 1 && digits.front() == QLatin1Char('0')) digits.remove(0, 1);
  if (digits.size() > 11) {
    entry.tooLarge = true;
    return entry;
  }
  const qint64 n = digits.toLongLong();
  if (n == 0) {
    entry.startAt = 0;
    entry.showOne = true;
    return entry;
  }
  if (n - 1 > kMaxStartSwath) {
    entry.tooLarge = true;
    return entry;
  }
  // The typed number counts from 1 and the stored one from 0, so "5" stores 4.
  entry.startAt = n - 1;
  return entry;
}

}  // namespace kv
