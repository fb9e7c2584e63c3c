#pragma once
// InfoButton: a small info icon that opens InfoDialog, a title above a selectable Markdown
// explanation 500 wide, closed by its "Close" button (or the label its button is given).
#include "foundation/widgets/markdown_dialog.h"

#include <QPointer>
#include <QToolButton>

class QLabel;
class QPushButton;

namespace kv {

class RootNavigator;

class InfoDialog : public MarkdownDialog {
  Q_OBJECT
 public:
  InfoDialog(const QString& title, const QString& explanation, QWidget* parent = nullptr);
};

class InfoButton : public QToolButton {
  Q_OBJECT
 public:
  InfoButton(QString title, QString explanation, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  const QString& explanation() const { return explanation_; }
  // Null: navigatorKey(). Without a navigator context the dialog opens over this button's window.
  void setNavigator(RootNavigator* navigator) { navigator_ = navigator; }
  // The dialog's close label where a screen gives a localized one; empty: "Close".
  void setCloseText(const QString& text) { closeText_ = text; }
  // For a button on a coloured ground (the on-surface colour by default).
  void setIconColor(const QColor& color);
  // The dialog opened by the last press while it is open.
  InfoDialog* openDialog() const { return dialog_; }

 signals:
  void dialogOpened(kv::InfoDialog* dialog);

 private:
  void showDialog();

  QString title_;
  QString explanation_;
  QString closeText_;
  RootNavigator* navigator_ = nullptr;
  QPointer<InfoDialog> dialog_;
};

}  // namespace kv
