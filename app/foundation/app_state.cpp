/*
 * Holds three independent flags behind one signal without arguments, so a listener has to reread
 * them to learn which changed.
 */
#include "foundation/app_state.h"

namespace kv {

AppState::AppState(QObject* parent) : QObject(parent) {}

void AppState::setPrintProgressShown(bool shown) {
  if (printProgressShown_ == shown) return;
  printProgressShown_ = shown;
  emit changed();
}

void AppState::setCheckDialogOpen(bool open) {
  if (checkDialogOpen_ == open) return;
  checkDialogOpen_ = open;
  emit changed();
}

void AppState::setPrintStartOpen(bool open) {
  if (printStartOpen_ == open) return;
  // Stored before the emit, because directly connected slots run inside it and read the flag.
  printStartOpen_ = open;
  emit changed();
}

}  // namespace kv
