#include "printing/main_page.h"

#include "printing/app_state.h"
#include "controls/firmware_update_progress_view.h"
#include "foundation/route_stack.h"
#include "foundation/tutorial_target.h"
#include "printer/printer_model.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/paged_view.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

MainPage::MainPage(MainPageStores stores, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mainPage"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  const AppTheme& theme = AppTheme::current();
  // While the printer installs an update, its progress replaces the page's content.
  auto* pages = new QStackedLayout(this);
  content_ = new QWidget(this);
  pages->addWidget(content_);
  printer_ = &storeOrLocated(stores.printer);
  updating_ = new FirmwareUpdateProgressView(printer_, this);
  pages->addWidget(updating_);
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* bar = new QWidget(content_);
  bar->setObjectName(QStringLiteral("stepBar"));
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(16, 8, 16, 8);
  layout->addWidget(bar);

  view_ = new PagedView(content_);
  view_->setObjectName(QStringLiteral("workflowPages"));
  layout->addWidget(view_, 1);

  state_ = &storeOrLocated(stores.appState);
  QFont symbols(QString::fromLatin1(kSymbolsFontFamily));
  symbols.setPixelSize(24);
  for (const WorkflowStep& step : state_->steps()) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("step%1").arg(step.index));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setText(QString::fromUcs4(&step.icon, 1) + QStringLiteral("  ") + step.title(texts));
    button->setFont(theme.font(TextRole::titleLarge));
    const int index = step.index;
    if (index == 1) setTutorialTarget(button, TutorialTarget::machineStep);
    if (index == 2) setTutorialTarget(button, TutorialTarget::printStep);
    connect(button, &QToolButton::clicked, this, [this, index] { state_->goToPage(index); });
    barLayout->addWidget(button);
    stepButtons_.push_back(button);
    view_->addPage(step.body(view_));
  }
  barLayout->addStretch(1);
  auto* settings = new QToolButton(bar);
  settings->setObjectName(QStringLiteral("settingsButton"));
  setTutorialTarget(settings, TutorialTarget::settingsButton);
  settings->setAutoRaise(true);
  settings->setFont(symbols);
  settings->setText(QString(QChar(0xE8B8)));  // "settings"
  connect(settings, &QToolButton::clicked, this, [this] {
    if (RouteStack* stack = rootRouteStack()) stack->pushNamed(QStringLiteral("/settings"));
  });
  barLayout->addWidget(settings);

  view_->setController(state_->pageController());
  connect(state_, &AppState::changed, this, &MainPage::refreshStepBar);
  connect(printer_, &PrinterModel::changed, this, &MainPage::refreshUpdating);
  refreshStepBar();
  refreshUpdating();
}

void MainPage::refreshUpdating() {
  auto* pages = static_cast<QStackedLayout*>(layout());
  pages->setCurrentWidget(printer_->operationState() == k5::UPDATING ? updating_ : content_);
}

MainPage::~MainPage() {
  // Detach before the pages go, so the store never points at a dead view.
  if (view_) view_->setController(nullptr);
}

void MainPage::refreshStepBar() {
  if (!state_) return;
  for (size_t i = 0; i < stepButtons_.size(); ++i) {
    stepButtons_[i]->setChecked(static_cast<int>(i) == state_->currentIndex());
  }
}

}  // namespace kv
