#pragma once
// Asking the user for a folder. The answer comes later, through a callback: the dialog opens with
// QFileDialog::open(), never exec(). Tests hand in their own chooser.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kv {

class FolderChooser {
 public:
  // None: the user cancelled.
  using Done = std::function<void(const std::optional<QString>& folder)>;
  virtual ~FolderChooser() = default;
  // `done` is called once, unless `parent` is gone by then.
  virtual void chooseFolder(QWidget* parent, Done done) = 0;
};

// The platform's folder dialog, window-modal over `parent`.
class DialogFolderChooser : public FolderChooser {
 public:
  void chooseFolder(QWidget* parent, Done done) override;
};

}  // namespace kv
