#pragma once
// The small dialogs of the settings pages: a title, a plain-text message and a row of buttons.
#include <QDialog>
#include <QString>

#include <functional>

class QWidget;

namespace kv {

// A dialog titled `title` with `message` (both plain text) and, right-aligned, a "cancelButton"
// when `cancel` is not empty and an "okButton" that runs `onOk` (may be empty) and closes it.
// Not yet open: hand it to openDialogFrom.
QDialog* makeMessageDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
                           const QString& cancel, const QString& ok, std::function<void()> onOk = {});

}  // namespace kv
