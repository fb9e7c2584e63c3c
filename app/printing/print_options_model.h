#pragma once
// The print options store.
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kv {

namespace platform {
class PreferenceStore;
}

class PrintOptionsModel : public QObject {
  Q_OBJECT
 public:
  explicit PrintOptionsModel(std::shared_ptr<platform::PreferenceStore> preferences, QObject* parent = nullptr);

  // Reads the stored values; unreadable ones keep their defaults.
  void load();

  // The selected print file's id, none when no file is selected.
  const std::optional<QString>& selectedFile() const { return selectedFile_; }
  bool hasSelectedFile() const { return selectedFile_.has_value(); }
  // Writes "selectedFile" (removed for none), stores and notifies, when it differs.
  void setSelectedFile(const std::optional<QString>& fileId);

  int sortBy() const { return sortBy_; }
  // Writes "sortBy", stores and notifies, when it differs.
  void setSortBy(int order);

 signals:
  void changed();

 private:
  std::shared_ptr<platform::PreferenceStore> preferences_;
  std::optional<QString> selectedFile_;
  int sortBy_ = 0;
};

// Creates the model with its defaults and loads it. Throws std::runtime_error without a preference store.
std::unique_ptr<PrintOptionsModel> loadPrintOptions(std::shared_ptr<platform::PreferenceStore> preferences);

}  // namespace kv
