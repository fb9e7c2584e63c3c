/*
 * Builds a modal dialog that shows rendered Markdown between a plain title and a close button. The
 * constructor does nearly all the work and lets the opener's callback size the filled view; each
 * show then scrolls the text back to its start. The child widgets belong to the dialog through
 * Qt's parent ownership, so the stored pointers need no deletion.
 */
#include "foundation/widgets/markdown_dialog.h"

#include "foundation/theme.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dialog_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace kv {

MarkdownDialog::MarkdownDialog(const QString& objectName, const QString& title, const QString& markdown,
                               bool selectable, CloseAt closeAt, const std::function<void(MarkdownView*)>& sizeView,
                               QWidget* parent)
    : QDialog(parent) {
  setObjectName(objectName);
  setWindowTitle(title);
  setModal(true);
  const AppTheme& theme = AppTheme::current();
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);
  layout->setSpacing(16);

  title_ = new QLabel(title, this);
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  title_->setFont(theme.font(TextRole::headlineSmall));
  layout->addWidget(title_);

  view_ = new MarkdownView(this);
  view_->setSelectable(selectable);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setMarkdownText(markdown);
  // Runs after setMarkdownText because a size taken from the document, as fitToWidth does, depends
  // on the rendered text.
  if (sizeView) sizeView(view_);
  layout->addWidget(view_);

  auto* actions = new QHBoxLayout;
  // Fixed English unless the opener gives its own label.
  close_ = new QPushButton(QStringLiteral("Close"), this);
  close_->setObjectName(QStringLiteral("closeButton"));
  connectCloseAction(close_);
  // The stretch takes the spare width: before the button it pushes it to the row's end, after it
  // to the row's start.
  if (closeAt == CloseAt::end) actions->addStretch(1);
  actions->addWidget(close_);
  if (closeAt == CloseAt::start) actions->addStretch(1);
  layout->addLayout(actions);
  // The close button, not the text, takes the focus: a focused text view scrolls to its cursor.
  close_->setDefault(true);
  close_->setFocus();
}

void MarkdownDialog::setCloseText(const QString& text) { close_->setText(escapeMnemonics(text)); }

void MarkdownDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  view_->moveCursor(QTextCursor::Start);
  view_->verticalScrollBar()->setValue(0);
}

}  // namespace kv
