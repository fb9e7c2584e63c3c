/*
 * Gives the Markdown dialog a view pinned to one box size and opens it over a navigator's context.
 */
#include "foundation/widgets/document_dialog.h"

#include "foundation/navigator.h"

namespace kv {

DocumentDialog::DocumentDialog(const QString& title, const QString& markdown, QWidget* parent)
    : MarkdownDialog(
          QStringLiteral("documentDialog"), title, markdown, false, CloseAt::start,
          [](MarkdownView* view) { view->fixBox(kDocumentBox); }, parent) {}

void DocumentDialog::setDocumentMargin(int margin) {
  view()->document()->setDocumentMargin(margin);
  // A margin changes how much room the document takes, so the box is fixed again after it to stay
  // at kDocumentBox.
  view()->fixBox(kDocumentBox);
}

DocumentDialog* showDocumentDialog(const QString& title, const QString& markdown, RootNavigator* navigator) {
  RootNavigator& nav = navigator != nullptr ? *navigator : navigatorKey();
  if (!nav.hasContext()) return nullptr;
  auto* dialog = new DocumentDialog(title, markdown, nav.context());
  return nav.openDialog(dialog) ? dialog : nullptr;
}

}  // namespace kv
