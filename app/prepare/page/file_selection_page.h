#pragma once
// The first step of the print workflow: the preparation panel beside the printer's file list
// (below it on an upright screen), with the preview info bar in the top-right corner. Offline,
// only the panel and the bar.
#include "prepare/page/prepare_page.h"
#include "prepare/info/preview_info_bar.h"
#include "prepare/page/print_file_list.h"

#include <QWidget>

namespace kv {

// Null entries are looked up.
struct FileSelectionPageStores {
  PreparePageStores prepare;
  PrintFileListStores list;
  PreviewInfoBarStores bar;
};

class FileSelectionPage : public QWidget {
  Q_OBJECT
 public:
  explicit FileSelectionPage(FileSelectionPageStores stores = {}, QWidget* parent = nullptr);

  PreparePage* preparePage() const { return prepare_; }
  // Null while offline.
  PrintFileList* fileList() const { return list_; }
  PreviewInfoBar* infoBar() const { return bar_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void place();

  AppSettings* settings_;
  FileSelectionPageStores stores_;
  PreparePage* prepare_ = nullptr;
  PrintFileList* list_ = nullptr;
  PreviewInfoBar* bar_ = nullptr;
};

}  // namespace kv
