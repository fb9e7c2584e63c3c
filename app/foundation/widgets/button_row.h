#pragma once
// A dialog's row of buttons built from the roles its caller gives, in the caller's order: each
// dialog's order is its own (a warning may ask with its confirmation first).
#include "foundation/widgets/dialog_style.h"

#include <initializer_list>

class QHBoxLayout;
class QPushButton;

namespace kv {

struct RowButton {
  QPushButton* button;
  ButtonRole role;
};

// A row with `buttons` at its end, from the row's start in the order passed, each styled as its
// role. A null button is left out. Buttons keep their focus order.
QHBoxLayout* makeButtonRow(std::initializer_list<RowButton> buttons);

}  // namespace kv
