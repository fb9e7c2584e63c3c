#pragma once
// A modal dialog with a title above a Markdown view, the whole document, and a close button
// ("Close" unless its opener gives a label of its own); the document and info dialogs differ only
// in how the view is sized and where the button sits.
#include "foundation/widgets/markdown_view.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace kv {

class MarkdownDialog : public QDialog {
  Q_OBJECT
 public:
  enum class CloseAt { start, end };

  QLabel* titleLabel() const { return title_; }
  MarkdownView* view() const { return view_; }
  QPushButton* closeButton() const { return close_; }
  // The close button's label, for the dialogs whose opener gives a localized one.
  void setCloseText(const QString& text);

 protected:
  // `sizeView` fixes the view's geometry once its text is set.
  MarkdownDialog(const QString& objectName, const QString& title, const QString& markdown, bool selectable,
                 CloseAt closeAt, const std::function<void(MarkdownView*)>& sizeView, QWidget* parent);

 protected:
  // Documents open at their start, whatever focus or layout did to the view's scroll position.
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* title_;
  MarkdownView* view_;
  QPushButton* close_;
};

}  // namespace kv
