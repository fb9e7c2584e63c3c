#include "settings/settings_page.h"

#include "foundation/app_settings.h"
#include "foundation/route_stack.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/page_header.h"
#include "l10n/app_localizations.h"
#include "settings/app_settings_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace kv {

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settingsPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* header = new PageHeader(AppLocalizations::of(parent ? parent : this).settings_title(), this);
  connect(header, &PageHeader::backRequested, this, [this] {
    if (RouteStack* stack = rootRouteStack()) stack->pop();
  });
  layout->addWidget(header);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  content_ = new QVBoxLayout(body);
  content_->setContentsMargins(24, 8, 24, 24);
  content_->addStretch(1);
  content_->insertWidget(content_->count() - 1, new AppSettingsPage(body));
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);
}

}  // namespace kv
