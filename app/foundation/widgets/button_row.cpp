#include "foundation/widgets/button_row.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kv {

QHBoxLayout* makeButtonRow(std::initializer_list<RowButton> buttons) {
  auto* row = new QHBoxLayout;
  row->setObjectName(QStringLiteral("dialogButtonRow"));
  row->addStretch(1);
  for (const RowButton& entry : buttons) {
    if (entry.button == nullptr) continue;
    setButtonRole(entry.button, entry.role);
    row->addWidget(entry.button);
  }
  return row;
}

}  // namespace kv
