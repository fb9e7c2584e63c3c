#pragma once
// The shared message dialog: the dialogs' padding, a title, a message and a row of buttons in the
// order the caller adds them. Screens build their questions and notices from it, never by hand.
#include "foundation/widgets/dialog_style.h"

#include <QDialog>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kv {

class MessageDialog : public QDialog {
  Q_OBJECT
 public:
  // A dialog named `objectName` titled `title` (its window title too) with `message` below it;
  // both plain text that wraps, each left out when empty (a dialog whose whole content is its
  // question). The title is "dialogTitle", the message "dialogMessage".
  MessageDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& message = {});

  // A button at the end of the row, after the ones added before, in `role`'s look. It is no
  // auto-default button: Enter presses the focused button only.
  QPushButton* addButton(const QString& text, const QString& objectName, ButtonRole role);
  // A widget between the message and the button row (a field, an error line).
  void addContent(QWidget* widget);

  QLabel* titleLabel() const { return title_; }
  QLabel* messageLabel() const { return message_; }
  QVBoxLayout* column() const { return column_; }

 private:
  QVBoxLayout* column_;
  QLabel* title_ = nullptr;
  QLabel* message_ = nullptr;
  QHBoxLayout* buttons_;
};

// A message dialog with, from the row's start, a grey "cancelButton" when `cancel` is not empty
// and an "okButton" that closes it and then runs `onOk` (may be empty). Not yet open: hand it to
// openDialogFrom.
QDialog* makeMessageDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
                           const QString& cancel, const QString& ok, std::function<void()> onOk = {});

}  // namespace kv
