#pragma once
// The document dialog: a Markdown document (changelog, known limitations, privacy policy) under
// a title, in a 500 x 500 scrolling box, closed by its "Close" button.
#include "foundation/widgets/markdown_view.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace kv {

class RootNavigator;

class DocumentDialog : public QDialog {
  Q_OBJECT
 public:
  DocumentDialog(const QString& title, const QString& markdown, QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  MarkdownView* view() const { return view_; }
  QPushButton* closeButton() const { return close_; }

 private:
  QLabel* title_;
  MarkdownView* view_;
  QPushButton* close_;
};

// Opens the document dialog on the root navigator (null: navigatorKey()); returns the dialog, or
// null when the navigator has no context yet.
DocumentDialog* showDocumentDialog(const QString& title, const QString& markdown, RootNavigator* navigator = nullptr);

}  // namespace kv
