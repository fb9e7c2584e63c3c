#include "foundation/widgets/roles.h"

#include "foundation/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace kv {

void setRole(QWidget* widget, const char* role) {
  if (widget == nullptr) return;
  const QString name = QString::fromLatin1(role);
  if (widget->testAttribute(Qt::WA_WState_Polished)) {
    setStyleProperty(widget, kRoleProperty, name);
    return;
  }
  // Not polished yet: the style sheet reads the role when the widget is first shown. Polishing it
  // now would keep the font and sizes it has now over those its builder sets after this call.
  widget->setProperty(kRoleProperty, name);
  // A piece already polished inside it may match a rule on the role's descendants.
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    if (!child->testAttribute(Qt::WA_WState_Polished)) continue;
    child->style()->unpolish(child);
    child->style()->polish(child);
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(child, &changed);
  }
}

QString roleOf(const QWidget* widget) {
  return widget != nullptr ? widget->property(kRoleProperty).toString() : QString();
}

}  // namespace kv
