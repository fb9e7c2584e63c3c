/*
 * Keeps pending dwell values, emitting only on a change; an empty value differs from every number,
 * so a first zero counts.
 */
#include "settings/printer_settings_editor.h"

namespace kv {

void PrinterSettingsEditor::setDwellTimeMax(qint64 milliseconds) {
  if (dwellTimeMax_ == milliseconds) return;
  dwellTimeMax_ = milliseconds;
  emit changed();
}

void PrinterSettingsEditor::setDwellTimeStart(qint64 centimetres) {
  if (dwellTimeStart_ == centimetres) return;
  dwellTimeStart_ = centimetres;
  emit changed();
}

}  // namespace kv
