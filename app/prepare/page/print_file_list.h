#pragma once
// The print files stored on the printer, sorted by one of six orders and split into the files
// uploaded to the printer and those on its mounted storage; a tile selects its file, its menu
// deletes an upload or downloads it through the web browser.
#include "foundation/widgets/message_dialog.h"
#include "printer/proto/k5.pb.h"

#include <QDialog>
#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

class QLabel;

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kv {

class AppLocalizations;
class AppSettings;
class DropdownField;
class LinkOpener;
class PrinterModel;
class PrintFileSelection;
class RootNavigator;
class SectionPager;

inline constexpr int kSortOrderCount = 6;
inline constexpr const char* kFileListFirmware = "2.1.3";
inline constexpr const char* kDownloadFirmware = "2.1.19";
inline constexpr int kNarrowListWidth = 750;

// The orders of the list. The values are the ones stored as the print options' sort order.
enum class PrintFileOrder : int {
  newestFirst = 0,
  oldestFirst = 1,
  nameAscending = 2,  // by character codes
  nameDescending = 3,
  largestAreaFirst = 4,  // print area
  smallestAreaFirst = 5,
};

// Sorts by the list's order; a stored value that names no order keeps them as they are.
void sortPrintFiles(std::vector<k5::filesystem::FileInfo>& files, PrintFileOrder order);

// Null entries are looked up; the opener may be missing (then a download only logs).
struct PrintFileListStores {
  AppSettings* settings = nullptr;
  PrinterModel* printer = nullptr;
  PrintFileSelection* selection = nullptr;
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
  LinkOpener* opener = nullptr;
  // The screen's width that decides the narrow form; none: the window's.
  std::optional<int> screenWidth;
};

// One file: its round preview, its name without extension, the selection tint and, where
// allowed, its menu. Holds the file by value.
class PrintFileTile : public QFrame {
  Q_OBJECT
 public:
  PrintFileTile(k5::filesystem::FileInfo file, bool selected, bool withMenu, bool withDownload,
                PrintFileListStores stores, QWidget* parent = nullptr);
  const k5::filesystem::FileInfo& file() const { return file_; }
  QString fileId() const { return QString::fromStdString(file_.fileid()); }
  bool selected() const { return selected_; }
  QLabel* titleLabel() const { return title_; }
  // Null without a menu.
  QToolButton* menuButton() const { return menuButton_; }
  // The menu's entries' ids ("delete", "download"), in order; empty without a menu.
  QStringList menuEntries() const;
  QMenu* shownMenu() const { return menu_; }

  void askDelete();
  void download();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Enter and Space select as a click does.
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void showMenu();
  void select();

  k5::filesystem::FileInfo file_;
  bool selected_;
  bool withDownload_;
  PrintFileListStores stores_;
  QLabel* title_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QPointer<QMenu> menu_;
};

// The vertical list of tiles with a fading band at its foot.
class PrintFileTileList : public QWidget {
  Q_OBJECT
 public:
  PrintFileTileList(std::vector<k5::filesystem::FileInfo> files, bool allowsMenu, std::optional<QString> selectedFileId,
                    PrintFileListStores stores, QWidget* parent = nullptr);
  const std::vector<PrintFileTile*>& tiles() const { return tiles_; }
  QWidget* fadeBand() const { return fade_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The arrows, Home and End move the focus along the tiles.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<PrintFileTile*> tiles_;
  QScrollArea* scroll_ = nullptr;
  QWidget* fade_ = nullptr;
};

// The delete confirmation; accepting sends the delete command for the file it holds.
class DeletePrintFileDialog : public MessageDialog {
  Q_OBJECT
 public:
  DeletePrintFileDialog(QString fileId, QString fileName, PrinterModel* printer, QWidget* parent = nullptr);
  QString contentText() const;
  const QString& fileId() const { return fileId_; }

 private:
  QString fileId_;
  QString fileName_;
  QPointer<PrinterModel> printer_;
};

class PrintFileList : public QWidget {
  Q_OBJECT
 public:
  explicit PrintFileList(PrintFileListStores stores = {}, QWidget* parent = nullptr);

  enum class Shown { firmwareNotice, waiting, nothingStored, files };
  Shown shown() const { return shown_; }
  DropdownField* sortField() const { return sort_; }
  SectionPager* pager() const { return pager_; }
  // The tiles of the uploads (section 0) or the storage (section 1).
  std::vector<PrintFileTile*> tilesOf(int section) const;
  QLabel* messageLabel() const { return message_; }

 private:
  void rebuild();
  // What the list is built from, the file system apart.
  QString contentKey(bool supported, const std::optional<QString>& selected, int order) const;
  // Drops the built content and every pointer into it.
  void forgetContent();
  void showFirmwareNotice(QVBoxLayout* column);
  void showNothingStored(QVBoxLayout* column, const AppLocalizations& texts);
  void showFiles(QVBoxLayout* column, const AppLocalizations& texts, const k5::filesystem::Filesystem& fs,
                 const std::optional<QString>& selected, int order);
  // The title and the sort order.
  void buildHeader(QVBoxLayout* column, const AppLocalizations& texts, int order);
  // The uploads and the storage, one section each.
  void buildPager(QVBoxLayout* column, const AppLocalizations& texts, std::vector<k5::filesystem::FileInfo> uploads,
                  std::vector<k5::filesystem::FileInfo> storage, const std::optional<QString>& selected);

  PrintFileListStores stores_;
  AppSettings* settings_;
  PrinterModel* printer_;
  PrintFileSelection* selection_;
  Shown shown_ = Shown::waiting;
  QWidget* content_ = nullptr;
  DropdownField* sort_ = nullptr;
  SectionPager* pager_ = nullptr;
  QLabel* message_ = nullptr;
  std::vector<PrintFileTileList*> lists_;
  // What the shown list was built from: the file system apart, as text.
  QString builtKey_;
  std::optional<k5::filesystem::Filesystem> builtFilesystem_;
};

}  // namespace kv
