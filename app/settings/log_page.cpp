#include "settings/log_page.h"

#include "foundation/log_store.h"
#include "foundation/route_stack.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/page_header.h"
#include "l10n/app_localizations.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kv {

LogPage::LogPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("logPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* header = new PageHeader(AppLocalizations::of(parent ? parent : this).logs_title(), this);
  connect(header, &PageHeader::backRequested, this, [this] {
    if (RouteStack* stack = rootRouteStack()) stack->pop();
  });
  layout->addWidget(header);
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setObjectName(QStringLiteral("logRecords"));
  layout->addWidget(text_, 1);
  if (serviceLocator().isRegistered<LogStore>()) {
    connect(&serviceLocator().get<LogStore>(), &LogStore::changed, this, &LogPage::refresh);
  }
  refresh();
}

void LogPage::refresh() {
  if (!serviceLocator().isRegistered<LogStore>()) return;
  const auto& records = serviceLocator().get<LogStore>().records();
  if (records.size() < shown_) {
    text_->clear();
    shown_ = 0;
  }
  for (; shown_ < records.size(); ++shown_) text_->appendPlainText(formatLogLine(records[shown_]));
}

}  // namespace kv
