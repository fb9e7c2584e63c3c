#pragma once
// The card over the progress page's top right corner that names the running job's file, and the
// dialog of the settings the job was started with and the file's ink estimate.
#include "controls/printer_stores.h"
#include "printing/print_options_model.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kv {

class AppLocalizations;

// The print mode whose fixed channel map this is; CMYK for a map that matches none.
PrintMode printModeForChannelMap(const k5::printjob::CreatePrintjob::ChannelMap& map);

// What the card and its dialog show, copied out of the printer's reports (each report replaces
// the messages, so nothing here points into them).
struct RunningJob {
  QString fileId;
  k5::filesystem::FileInfo file;
  k5::printjob::CreatePrintjob startedAs;
};
// The job the printer reports with its file (from `files`, else `uploadFiles`) and its creation
// settings; none when the update has no file id, the file is not listed or the settings are absent.
std::optional<RunningJob> runningJobOf(const PrinterModel& printer);

struct InkBar {
  k5::globals::InkChannel channel;
  qint64 estimate = 0;  // picolitres, never negative
  double fill = 0;      // 0..1 of the bar
  QString text;         // "x.y ml" of the estimate
};
// Cyan, magenta, yellow, key, and the fifth when the estimate has one. The bars compare each
// estimate (the fifth's times the passes, saturated) with the largest; a negative estimate counts
// as 0, and when all are 0 every bar is empty.
std::vector<InkBar> inkBars(const k5::globals::ChannelMap& estimate, quint32 passCount);

// The channel colours of the ink bars.
QColor inkChannelColor(k5::globals::InkChannel channel);

class RunningJobDialog : public QDialog {
  Q_OBJECT
 public:
  explicit RunningJobDialog(RunningJob job, QWidget* parent = nullptr);
  // The rows as a reader sees them: label and value (arrows as "↑" and "↓", bars left out).
  const QList<QPair<QString, QString>>& rows() const { return rows_; }
  const std::vector<InkBar>& bars() const { return bars_; }
  QPushButton* closeButton() const { return close_; }

 private:
  // The dialog top to bottom: the file's name, the settings the job started with, its inks.
  void buildTitle(QVBoxLayout* column, const QString& fileName);
  QGridLayout* buildTable(QVBoxLayout* column);
  // One row of the table: its label, and the value widget with the text a reader gets for it.
  void addRow(QGridLayout* table, const QString& label, QWidget* value, const QString& valueText);
  void buildDirectionRow(QGridLayout* table, const AppLocalizations& texts);
  void buildPassesAndModeRows(QGridLayout* table, const AppLocalizations& texts);
  void buildInkRows(QGridLayout* table, const AppLocalizations& texts);
  void buildStartSwathRow(QGridLayout* table, const AppLocalizations& texts);
  void buildCloseButton(QVBoxLayout* column, const AppLocalizations& texts);

  RunningJob job_;
  std::vector<InkBar> bars_;
  QList<QPair<QString, QString>> rows_;
  QPushButton* close_ = nullptr;
};

// Rebuilds at every printer report; empty while there is no job with a known file and settings.
class RunningJobCard : public QWidget {
  Q_OBJECT
 public:
  explicit RunningJobCard(PrinterStores stores = {}, QWidget* parent = nullptr);
  bool showsCard() const { return job_.has_value(); }
  QString fileNameText() const;
  QToolButton* infoButton() const { return info_; }
  RunningJobDialog* openDialog() const { return dialog_; }
  QSize sizeHint() const override;

 private:
  void refresh();

  PrinterStores stores_;
  std::optional<RunningJob> job_;
  QWidget* card_ = nullptr;
  QLabel* name_ = nullptr;
  QToolButton* info_ = nullptr;
  QPointer<RunningJobDialog> dialog_;
};

}  // namespace kv
