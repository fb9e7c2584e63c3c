#include "printing/print_options_model.h"

#include "foundation/platform/platform.h"

#include <stdexcept>

namespace kv {

PrintOptionsModel::PrintOptionsModel(std::shared_ptr<platform::PreferenceStore> preferences, QObject* parent)
    : QObject(parent), preferences_(std::move(preferences)) {}

void PrintOptionsModel::load() {
  if (!preferences_) return;
  if (const auto file = preferences_->value(QStringLiteral("selectedFile"));
      file && file->typeId() == QMetaType::QString) {
    selectedFile_ = file->toString();
  }
  if (const auto order = preferences_->value(QStringLiteral("sortBy")); order) {
    bool ok = false;
    const int value = order->toInt(&ok);
    if (ok && order->typeId() != QMetaType::QString && value >= 0 && value <= 5) sortBy_ = value;
  }
}

void PrintOptionsModel::setSelectedFile(const std::optional<QString>& fileId) {
  if (selectedFile_ == fileId) return;
  if (preferences_) {
    if (fileId) {
      preferences_->setValue(QStringLiteral("selectedFile"), *fileId);
    } else {
      preferences_->remove(QStringLiteral("selectedFile"));
    }
  }
  selectedFile_ = fileId;
  emit changed();
}

void PrintOptionsModel::setSortBy(int order) {
  if (sortBy_ == order) return;
  if (preferences_) preferences_->setValue(QStringLiteral("sortBy"), order);
  sortBy_ = order;
  emit changed();
}

std::unique_ptr<PrintOptionsModel> loadPrintOptions(std::shared_ptr<platform::PreferenceStore> preferences) {
  if (!preferences) throw std::runtime_error("The preference store is not available");
  auto model = std::make_unique<PrintOptionsModel>(std::move(preferences));
  model->load();
  return model;
}

}  // namespace kv
