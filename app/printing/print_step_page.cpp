/*
 * Builds a placeholder page with one print button in its bottom right corner and keeps that
 * button's visibility in step with the printer and the flow store. A click opens the start dialog
 * on the page's own stores. The effect of that click comes back through the two changed signals,
 * which both lead to the same refresh.
 */
#include "printing/print_step_page.h"

#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/glyph_icon.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "printing/app_state.h"
#include "printing/print_options_model.h"
#include "printing/print_start.h"

#include <QGridLayout>
#include <QPushButton>

namespace kv {

PrintStepPage::PrintStepPage(PrintStepPageStores stores, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("printStepPage"));
  // The resolved pointers are kept, so the slots below can dereference them without a null check.
  stores_.appState = &storeOrLocated(stores.appState);
  stores_.printer = &storeOrLocated(stores.printer);
  stores_.options = &storeOrLocated(stores.options);
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  const ColorScheme& colors = AppTheme::current().colors();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 24, 24);
  grid->addWidget(makePlaceholderBox(this), 0, 0);
  print_ = new QPushButton(texts.print_step_options_print_button(), this);
  print_->setObjectName(QStringLiteral("printButton"));
  print_->setIcon(glyphIcon(QString::fromLatin1(kSymbolsFontFamily), 0xE8AD, 24, {colors.onPrimary, {}, {}}));  // print
  print_->setIconSize(QSize(24, 24));
  print_->setMinimumSize(120, 56);
  print_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
                                       "padding: 0 20px; }")
                            .arg(colors.primary.name(), colors.onPrimary.name()));
  // Same grid cell as the placeholder: the alignment keeps the button at its own size in the
  // corner, where it would otherwise fill the cell.
  grid->addWidget(print_, 0, 0, Qt::AlignRight | Qt::AlignBottom);
  connect(print_, &QPushButton::clicked, this, [this] {
    PrintStartServices services;
    services.options = stores_.options;
    services.printer = stores_.printer;
    services.appState = stores_.appState;
    openPrintStartDialog(this, services);
  });
  connect(stores_.appState, &AppState::changed, this, &PrintStepPage::refresh);
  connect(stores_.printer, &PrinterModel::changed, this, &PrintStepPage::refresh);
  // The signals report later changes only, so the starting state is read here.
  refresh();
}

void PrintStepPage::refresh() {
  print_->setVisible(!printJobActive(*stores_.printer) && !stores_.appState->printStartOpen());
}

}  // namespace kv
