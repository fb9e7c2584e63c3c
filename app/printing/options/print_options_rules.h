#pragma once
// What the print options page offers for a file and how it corrects stored options that the
// file or the mode do not allow: the mode list, the pass groups, the passes slider's positions
// and the typed start swath.
#include "printing/print_options_model.h"

#include <QString>

#include <optional>
#include <vector>

namespace kv {

// CMYK; Custom only in service mode; the five white modes only for a file with a white layer.
std::vector<PrintMode> availablePrintModes(bool fileHasWhite, bool serviceMode);

// W, CMYK and CMYKW print 1 to 16 passes; the other modes 2 to 32.
bool isSinglePassGroup(PrintMode mode);
int minPrintPasses(PrintMode mode);
int maxPrintPasses(PrintMode mode);
// The passes the mode allows for `passes`: more than 16 become 16 in the first group, 1 becomes
// 2 in the second; anything else is kept.
int correctedPrintPasses(PrintMode mode, int passes);

// Slider positions 1 to 6 stand for 1, 2, 4, 8, 16 and 32 passes.
int passSliderPosition(int passes);
// A position back to passes, within the mode's group.
int passesForSliderPosition(PrintMode mode, int position);

// What a typed start swath does: store `startAt` (when set), and with `showOne` replace the
// field's text by "1". Empty text, and a swath the job message cannot carry, change nothing.
struct StartSwathEntry {
  std::optional<qint64> startAt;
  bool showOne = false;
  bool tooLarge = false;
};
StartSwathEntry readStartSwath(const QString& text);
// The highest swath a user can type: the highest index the job message carries, plus one.
inline constexpr qint64 kMaxTypedStartSwath = kMaxStartSwath + 1;

}  // namespace kv
