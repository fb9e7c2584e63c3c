#pragma once
// The preparation panel of the print-file step: it waits for the engine handle, then shows the
// side bar with the preview of the loaded image (or of the print file selected on the printer),
// the progress of processing and upload, the open button and the process button.
#include "foundation/widgets/progress_bar.h"
#include "prepare/page/file_intake.h"
#include "prepare/process/process_image.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QMimeData;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace kv {

class AppLocalizations;
class AppSettings;
class FilePicker;
class PrepareState;
class PrinterModel;
class SplitButton;

// The stores the panel reads; null ones are taken from the service registry (the selection and
// the picker are optional: none selected, the platform's file dialogs).
struct PreparePageStores {
  PrepareState* state = nullptr;
  AppSettings* settings = nullptr;
  PrinterModel* printer = nullptr;
  PrintFileSelection* selection = nullptr;
  FilePicker* picker = nullptr;
  // Drops and opened files; its empty entries are filled from the ones above.
  FileIntakeStores intake;
  // Handed to every processing run (tests).
  ProcessStores process;
};

class SideBar : public QWidget {
  Q_OBJECT
 public:
  explicit SideBar(PreparePageStores stores, QWidget* parent = nullptr);

  bool uploadActionsAvailable() const;
  bool inputBlocked() const;
  QWidget* previewArea() const { return previewArea_; }
  QWidget* previewContent() const { return previewContent_; }
  QPushButton* openButton() const { return open_; }
  SplitButton* processButton() const { return process_; }
  QLabel* progressLabel() const { return progressLabel_; }
  ProgressBar* progressBar() const { return progressBar_; }
  QPushButton* cancelUploadButton() const { return cancelUpload_; }

  // The open action: the file dialog, then the chosen file by its ending. Not while busy.
  void openFile();
  // A press held this long on the preview area opens the file dialog too.
  static constexpr int kLongPressMs = 500;
  // The long press's wait, for tests to run out.
  QTimer* longPressTimer() const { return longPress_; }
  // The drop on the preview area.
  void performDrop(const QMimeData& mime);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Puts the progress beside the buttons or, when they would not fit, on a line above them.
  void arrangeRow();
  int progressWidth() const;
  void rebuild();
  void rebuildContent();
  // What the content is built from: the same key means nothing to rebuild.
  QString contentKey(bool available, ProcessAction shownAction) const;
  // Drops the built content and every pointer into it.
  void forgetContent();
  void buildNoVintrel(QVBoxLayout* column);
  void buildPreviewArea(QVBoxLayout* column);
  void buildProgressBox(QHBoxLayout* row, const AppLocalizations& texts);
  void buildOpenButton(QHBoxLayout* row, const AppLocalizations& texts);
  void buildProcessButton(QHBoxLayout* row, const AppLocalizations& texts, bool available, ProcessAction shownAction);
  void refreshProgress();
  FileIntakeStores intakeServices() const;
  QWidget* buildPreview(QWidget* parent);
  std::optional<QString> shownPrinterFile() const;

  PreparePageStores stores_;
  PrepareState* state_;
  AppSettings* settings_;
  PrinterModel* printer_;
  QWidget* content_ = nullptr;
  QWidget* previewArea_ = nullptr;
  QWidget* previewContent_ = nullptr;
  QPushButton* open_ = nullptr;
  SplitButton* process_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  ProgressBar* progressBar_ = nullptr;
  QWidget* progressBox_ = nullptr;
  QWidget* progressGap_ = nullptr;
  QPushButton* cancelUpload_ = nullptr;
  QHBoxLayout* progressLine_ = nullptr;
  QHBoxLayout* buttonLine_ = nullptr;
  bool progressStacked_ = false;
  // What the shown widgets were built from, to rebuild only when that changes.
  QString builtKey_;
  QTimer* longPress_ = nullptr;
  bool longPressed_ = false;
};

class PreparePage : public QWidget {
  Q_OBJECT
 public:
  explicit PreparePage(PreparePageStores stores = {}, QWidget* parent = nullptr);
  // Null while the handle request runs.
  SideBar* sideBar() const { return sideBar_; }
  // Null until the side bar is shown.
  QWidget* lowResolutionWarning() const { return warning_; }
  // How far below the panel's top edge the warning stands (0: in the corner); the page moves it
  // down when something lies over that corner.
  void setWarningTop(int top);

 signals:
  // The warning appeared, went or changed its size.
  void warningChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showSideBar();
  void placeWarning();
  PreparePageStores stores_;
  QWidget* spinner_ = nullptr;
  SideBar* sideBar_ = nullptr;
  QWidget* warning_ = nullptr;
  int warningTop_ = 0;
};

}  // namespace kv
