/*
 * Turns the options' single changed signal into separate selection and sort-order signals by
 * comparing with the last values seen, and passes reads and writes straight to the options.
 */
#include "printing/options_selection.h"

#include "printing/print_options_model.h"

namespace kv {

OptionsFileSelection::OptionsFileSelection(PrintOptionsModel& options, QObject* parent)
    : PrintFileSelection(parent), options_(options), last_(options.selectedFile()), lastOrder_(options.sortBy()) {
  connect(&options_, &PrintOptionsModel::changed, this, [this] {
    if (options_.sortBy() != lastOrder_) {
      lastOrder_ = options_.sortBy();
      emit sortOrderChanged();
    }
    if (options_.selectedFile() == last_) return;
    // Updated before emitting, so a slot that changes the options again is compared with the new
    // file.
    last_ = options_.selectedFile();
    emit selectionChanged();
  });
}

int OptionsFileSelection::sortOrder() const { return options_.sortBy(); }

void OptionsFileSelection::setSortOrder(int order) { options_.setSortBy(order); }

std::optional<QString> OptionsFileSelection::selectedFileId() const { return options_.selectedFile(); }

void OptionsFileSelection::clearSelection() { options_.setSelectedFile(std::nullopt); }

void OptionsFileSelection::selectFile(const QString& fileId) {
  // Another file starts at its first swath; the same file keeps the chosen start.
  if (options_.selectedFile() != fileId) options_.setStartAt(0);
  // Selected last, so listeners of selectionChanged already read the start as 0.
  options_.setSelectedFile(fileId);
}

}  // namespace kv
