#pragma once
// The platform's file dialogs, asynchronous, behind an interface that tests replace.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace kv {

class FilePicker {
 public:
  using Picked = std::function<void(const std::optional<QString>& path)>;
  virtual ~FilePicker() = default;
  // A save dialog limited to `extension`, proposing `proposedName`; none when cancelled.
  virtual void saveFile(QWidget* context, const QString& proposedName, const QString& extension, Picked picked) = 0;
  // An open dialog for files with one of `extensions` (any file when empty); none when cancelled.
  virtual void openFile(QWidget* context, const QStringList& extensions, Picked picked) = 0;
};

// QFileDialog, opened with open() on the context's window.
class DialogFilePicker : public FilePicker {
 public:
  void saveFile(QWidget* context, const QString& proposedName, const QString& extension, Picked picked) override;
  void openFile(QWidget* context, const QStringList& extensions, Picked picked) override;
};

}  // namespace kv
