#pragma once
// The platform's file dialogs, asynchronous, behind an interface that tests replace.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

namespace kv {

class FilePicker {
 public:
  using Picked = std::function<void(const std::optional<QString>& path)>;
  virtual ~FilePicker() = default;
  // A save dialog limited to `extension`, proposing `proposedName`; none when cancelled.
  virtual void saveFile(QWidget* context, const QString& proposedName, const QString& extension, Picked picked) = 0;
  // An open dialog for files with one of `extensions` (any file when empty); none when cancelled.
  // Throws FilePickerError, without calling `picked`, when it cannot apply the extensions.
  virtual void openFile(QWidget* context, const QStringList& extensions, Picked picked) = 0;
};

// QFileDialog, opened with open() on the context's window.
class DialogFilePicker : public FilePicker {
 public:
  void saveFile(QWidget* context, const QString& proposedName, const QString& extension, Picked picked) override;
  void openFile(QWidget* context, const QStringList& extensions, Picked picked) override;
};

}  // namespace kv

namespace kv {

// Thrown by FilePicker::openFile when the platform cannot open its dialog with the given
// extensions; a caller may try again without them.
class FilePickerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kv
