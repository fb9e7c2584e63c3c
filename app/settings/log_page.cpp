/*
 * Shows the log store as plain read-only text, oldest record first. Each change of the store
 * appends the records not yet written, counted by shown_, so existing text is left alone while the
 * log grows.
 */
#include "settings/log_page.h"

#include "foundation/log_store.h"
#include "foundation/route_stack.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/page_header.h"
#include "l10n/app_localizations.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kv {

LogPage::LogPage(LogPageStores stores, QWidget* parent) : QWidget(parent), log_(storeOrLocated(stores.log)) {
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
  connect(&log_, &LogStore::changed, this, &LogPage::refresh);
  // Records stored before the page opened raise no signal for it, so they are written here.
  refresh();
}

void LogPage::refresh() {
  const auto& records = log_.records();
  // Fewer records than written means the store was emptied or cut: with 120 written and 3 left,
  // the text is cleared and those 3 are appended again.
  if (records.size() < shown_) {
    text_->clear();
    shown_ = 0;
  }
  for (; shown_ < records.size(); ++shown_) text_->appendPlainText(formatLogLine(records[shown_]));
}

}  // namespace kv
