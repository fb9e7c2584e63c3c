#pragma once
// The document dialog: a Markdown document (changelog, known limitations, privacy policy) under
// a title, in a 500 x 500 scrolling box, closed by its "Close" button.
#include "foundation/widgets/markdown_dialog.h"

namespace kv {

class RootNavigator;

class DocumentDialog : public MarkdownDialog {
  Q_OBJECT
 public:
  DocumentDialog(const QString& title, const QString& markdown, QWidget* parent = nullptr);
};

// Opens the document dialog on the root navigator (null: navigatorKey()); returns the dialog, or
// null when the navigator has no context yet.
DocumentDialog* showDocumentDialog(const QString& title, const QString& markdown, RootNavigator* navigator = nullptr);

}  // namespace kv
