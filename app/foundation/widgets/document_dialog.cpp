#include "foundation/widgets/document_dialog.h"

#include "foundation/navigator.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

DocumentDialog::DocumentDialog(const QString& title, const QString& markdown, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("documentDialog"));
  setWindowTitle(title);
  setModal(true);
  const AppTheme& theme = AppTheme::current();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);

  title_ = new QLabel(title, this);
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  title_->setFont(theme.font(TextRole::headlineSmall));
  layout->addWidget(title_);

  view_ = new MarkdownView(this);
  view_->setSelectable(false);
  view_->setFixedSize(500, 500);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setMarkdownText(markdown);
  layout->addWidget(view_);

  auto* actions = new QHBoxLayout;
  // Fixed English, like the other built-in documents' buttons.
  close_ = new QPushButton(QStringLiteral("Close"), this);
  close_->setObjectName(QStringLiteral("closeButton"));
  connectCloseAction(close_);
  actions->addWidget(close_);
  actions->addStretch(1);
  layout->addLayout(actions);
}

DocumentDialog* showDocumentDialog(const QString& title, const QString& markdown, RootNavigator* navigator) {
  RootNavigator& nav = navigator != nullptr ? *navigator : navigatorKey();
  if (!nav.hasContext()) return nullptr;
  auto* dialog = new DocumentDialog(title, markdown, nav.context());
  return nav.openDialog(dialog) ? dialog : nullptr;
}

}  // namespace kv
