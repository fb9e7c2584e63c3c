#pragma once
// The page of the route "/logs": the application's and the printer's log records, newest first,
// and, with a real printer of firmware 2.1.6 or newer, the download of the printer's log archive.
// In service mode the app bar also shows the printer's operation state and the switch of its
// log stream.
#include "foundation/log.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QLabel;
class QListView;
class QVBoxLayout;
class QNetworkAccessManager;
class QToolButton;

namespace kv {

class AppSettings;
class BusySpinner;
class FolderChooser;
class LogStore;
class PageHeader;
class PrinterModel;
class ToggleSwitch;
class UrlFileFetch;

// The stores and services the page uses; a null store is taken from the service registry.
struct LogPageStores {
  LogStore* log = nullptr;
  AppSettings* settings = nullptr;
  PrinterModel* printer = nullptr;
  FolderChooser* folders = nullptr;          // null: the platform's folder dialog
  QNetworkAccessManager* network = nullptr;  // null: the registered one
  std::function<QDateTime()> now;            // null: the current time
  std::chrono::milliseconds transferTimeout{30000};
};

// What a row shows in front: the icon of the level, or, for a level outside the table, none.
enum class LogLevelIcon { info, warning, error, unknown };
LogLevelIcon logLevelIcon(int levelValue);

// The records of the store, newest first; builds nothing per row.
class LogRecordModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // columnsRole: the monospace columns of the line, for its wrapped height.
  enum Role { lineRole = Qt::UserRole + 1, timeRole, levelValueRole, levelNameRole, columnsRole };
  explicit LogRecordModel(LogStore& log, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void sync();
  LogStore& log_;
  int shown_ = 0;
};

// Paints a row: the level's icon (or "Unknown level: " and the level), the monospace line and
// the time under it.
class LogRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class LogPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kLogsFirmware = "2.1.6";

  explicit LogPage(QWidget* parent = nullptr) : LogPage(LogPageStores{}, parent) {}
  LogPage(LogPageStores stores, QWidget* parent);
  ~LogPage() override;

  // Switches the printer's log stream; false, with nothing changed, when the command was not sent.
  bool setPrinterLogs(bool on);
  void downloadPrinterLogs();
  bool busy() const { return busy_; }

  QListView* list() const { return list_; }
  LogRecordModel* model() const { return model_; }
  QLabel* operationState() const { return opState_; }
  QToolButton* downloadButton() const { return download_; }
  BusySpinner* downloadProgress() const { return spinner_; }
  QLabel* switchLabel() const { return switchLabel_; }
  ToggleSwitch* printerLogsSwitch() const { return switch_; }

  // "logs-Y.M.D-h.m.s.zip", no leading zeros.
  static QString archiveName(const QDateTime& localTime);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void keepClearOfChip();
  void setBusy(bool busy);

  LogPageStores stores_;
  LogStore& log_;
  AppSettings& settings_;
  PrinterModel& printer_;
  std::unique_ptr<FolderChooser> ownFolders_;
  PageHeader* header_;
  QLabel* opState_;
  QWidget* downloadBox_;
  BusySpinner* spinner_;
  QToolButton* download_;
  QWidget* switchGap_;
  QLabel* switchLabel_;
  ToggleSwitch* switch_;
  QListView* list_;
  QVBoxLayout* body_;
  QPointer<QWidget> chip_;  // the update chip over the page, when it has one
  LogRecordModel* model_;
  QPointer<UrlFileFetch> fetch_;
  bool busy_ = false;
};

}  // namespace kv
