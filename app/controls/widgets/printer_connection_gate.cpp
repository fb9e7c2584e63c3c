#include "controls/widgets/printer_connection_gate.h"

#include "foundation/coalesced_refresh.h"
#include "foundation/widgets/long_press_tooltip.h"
#include "foundation/widgets/message_bar.h"
#include "l10n/app_localizations.h"

#include <QChildEvent>
#include <QEvent>
#include <QVBoxLayout>

namespace kv {

PrinterConnectionGate::PrinterConnectionGate(QString tooltip, bool grey, QWidget* child, PrinterStores stores,
                                             QWidget* parent)
    : QWidget(parent), grey_(grey) {
  setObjectName(QStringLiteral("printerConnectionGate"));
  const PrinterStores s = stores.resolved();
  printer_ = s.printer;
  settings_ = s.settings;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  child_ = child;
  if (!tooltip.isEmpty()) {
    layout->addWidget(new LongPressTooltip(std::move(tooltip), child, this));
  } else {
    layout->addWidget(child);
  }
  watch(child);
  // Takes the taps of a greyed control, which a disabled widget would swallow.
  catcher_ = new QWidget(this);
  catcher_->setObjectName(QStringLiteral("gateCatcher"));
  catcher_->installEventFilter(this);
  connectCoalesced(s.printer, &PrinterModel::changed, this, [this] { refresh(); });
  connect(s.settings, &AppSettings::changed, this, &PrinterConnectionGate::refresh);
  refresh();
}

bool PrinterConnectionGate::blocked() const {
  const bool connected = printer_ && printer_->connected();
  const bool offline = settings_ && settings_->offlineMode();
  return !connected && !offline;
}

void PrinterConnectionGate::refresh() {
  const bool inert = grey_ && blocked();
  if (child_) child_->setEnabled(!inert);
  catcher_->setVisible(inert);
  catcher_->setGeometry(rect());
  catcher_->raise();
}

void PrinterConnectionGate::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  catcher_->setGeometry(rect());
}

void PrinterConnectionGate::watch(QObject* object) {
  if (object == nullptr) return;
  object->installEventFilter(this);
  for (QObject* c : object->children()) {
    if (c->isWidgetType()) watch(c);
  }
}

void PrinterConnectionGate::showHint() {
  showMessageBar(this, AppLocalizations::of(this).main_about_printerOffline());
  emit hintShown();
}

bool PrinterConnectionGate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded && watched != catcher_) {
    QObject* added = static_cast<QChildEvent*>(event)->child();
    if (added != nullptr && added->isWidgetType()) watch(added);
  }
  if (event->type() == QEvent::MouseButtonPress && blocked()) {
    showHint();
    return watched == catcher_;
  }
  return false;
}

}  // namespace kv
