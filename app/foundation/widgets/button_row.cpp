/*
 * Marks each non-null button with its role, then has makeDialogButtonRow lay them out in the order
 * given.
 */
#include "foundation/widgets/button_row.h"

#include <QList>
#include <QPushButton>

namespace kv {

QHBoxLayout* makeButtonRow(std::initializer_list<RowButton> buttons) {
  QList<QPushButton*> styled;
  for (const RowButton& entry : buttons) {
    if (entry.button == nullptr) continue;
    setButtonRole(entry.button, entry.role);
    styled.append(entry.button);
  }
  return makeDialogButtonRow(styled);
}

}  // namespace kv
