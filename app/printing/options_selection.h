#pragma once
// The preparation screen's view of the selected printer file, kept by the print options.
#include "prepare/page/file_intake.h"

namespace kv {

class PrintOptionsModel;

class OptionsFileSelection : public PrintFileSelection {
  Q_OBJECT
 public:
  explicit OptionsFileSelection(PrintOptionsModel& options, QObject* parent = nullptr);
  std::optional<QString> selectedFileId() const override;
  void clearSelection() override;
  void selectFile(const QString& fileId) override;
  int sortOrder() const override;
  void setSortOrder(int order) override;

 private:
  PrintOptionsModel& options_;
  std::optional<QString> last_;
  int lastOrder_ = 0;
};

}  // namespace kv
