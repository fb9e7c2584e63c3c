/*
 * Sends each later change through setValue, which keeps the cursor inside the text.
 */
#include "foundation/widgets/text_controller.h"

#include <algorithm>

namespace kv {

TextController::TextController(QString text, QObject* parent) : QObject(parent) {
  // Read before the move empties the text.
  value_.cursor = static_cast<int>(text.size());
  value_.text = std::move(text);
}

void TextController::setText(const QString& text) { setValue({text, static_cast<int>(text.size())}); }

void TextController::setValue(TextEditValue value) {
  value.cursor = std::clamp(value.cursor, 0, static_cast<int>(value.text.size()));
  // Compared after clamping, so cursor 9 on three characters equals 3 and emits nothing.
  if (value == value_) return;
  value_ = std::move(value);
  emit changed();
}

}  // namespace kv
