#include "printing/main_page.h"

#include "printing/app_state.h"
#include "printing/print_start.h"
#include "controls/firmware_update_progress_view.h"
#include "foundation/route_stack.h"
#include "printer/printer_model.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/glyph_icon.h"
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
  const ColorScheme& colors = theme.colors();
  const QString symbols = QString::fromLatin1(kSymbolsFontFamily);
  for (const WorkflowStep& step : state_->steps()) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("step%1").arg(step.index));
    button->setProperty("role", QStringLiteral("step"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCheckable(true);
    // The checked step sits on the primary colour: its icon takes the colour on primary.
    button->setIcon(glyphIcon(symbols, step.icon, 24, {colors.onSurface, colors.onPrimary, {}}));
    button->setIconSize(QSize(24, 24));
    button->setText(step.title(texts));
    button->setFont(theme.font(TextRole::titleLarge));
    const int index = step.index;
    connect(button, &QToolButton::clicked, this, [this, index] {
      // A click on the current step keeps it checked: the store, not the button, decides.
      refreshStepBar();
      if (index == kPrintStepIndex) {
        // The print step shows the progress while a job runs; without one a new start may open.
        const bool active = printJobActive(*printer_);
        state_->setPrintProgressShown(active);
        if (!active) state_->setPrintStartOpen(false);
      }
      state_->goToPage(index);
    });
    barLayout->addWidget(button);
    stepButtons_.push_back(button);
    view_->addPage(step.body(view_));
  }
  barLayout->addStretch(1);
  auto* settings = new QToolButton(bar);
  settings->setObjectName(QStringLiteral("settingsButton"));
  settings->setAutoRaise(true);
  settings->setIcon(glyphIcon(symbols, 0xE8B8, 24, {colors.onSurface, {}, {}}));  // "settings"
  settings->setIconSize(QSize(24, 24));
  settings->setToolTip(texts.settings_title());
  connect(settings, &QToolButton::clicked, this, [] {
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
  pages->setCurrentWidget(printer_->opState() == k5::UPDATING ? updating_ : content_);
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
