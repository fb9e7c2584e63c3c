#pragma once
// The document dialog: a Markdown document (changelog, known limitations, privacy policy) under
// a title, whole, in a box of 500 x 500 whatever its length (a longer one scrolls), closed by its
// "Close" button.
#include "foundation/widgets/markdown_dialog.h"

#include <QSize>

namespace kv {

class RootNavigator;

class DocumentDialog : public MarkdownDialog {
  Q_OBJECT
 public:
  static constexpr QSize kDocumentBox{500, 500};

  DocumentDialog(const QString& title, const QString& markdown, QWidget* parent = nullptr);
  // The space around the document inside its box; the box keeps its size.
  void setDocumentMargin(int margin);
};

// Opens the document dialog on the root navigator (null: navigatorKey()); returns the dialog, or
// null when the navigator has no context yet.
DocumentDialog* showDocumentDialog(const QString& title, const QString& markdown, RootNavigator* navigator = nullptr);

}  // namespace kv
