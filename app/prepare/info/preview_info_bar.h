#pragma once
// The small panel at the top-right corner of the print-file step: the name and print size of
// the image being prepared (the name editable), or a one-line summary of the printer file that
// is selected; its info button opens the image's or the file's details.
#include "foundation/units.h"
#include "printer/proto/k5.pb.h"

#include <QDialog>
#include <QFrame>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kv {

class AppSettings;
class PrepareState;
class PrinterModel;
class PrintFileSelection;
class RootNavigator;

// Null entries are looked up; without a selection registered no printer file is ever selected.
struct PreviewInfoBarStores {
  PrepareState* state = nullptr;
  AppSettings* settings = nullptr;
  PrinterModel* printer = nullptr;
  PrintFileSelection* selection = nullptr;
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
};

// The printer's files by id: its storage, then its uploads over them (an id in both is the
// upload); none without a file system report.
std::optional<k5::filesystem::FileInfo> printerFileById(const PrinterModel& printer, const QString& id);
// The name without its last extension ("poster.final.korVane" -> "poster.final"); a name
// without a dot stays whole.
QString withoutLastExtension(const QString& fileName);
// The date of seconds since the epoch in local time, the locale's numeric date with the full
// year and its short time; "–" when the time lies outside what a date can hold.
QString formatProcessingTime(quint64 secondsSinceEpoch, const QString& localeText);
// A length in millimetres in the unit, with at most two decimals and the locale's separators, grouped by three.
QString formatInfoLength(Unit unit, const QString& localeText, double millimetres);

class PreviewInfoBar : public QFrame {
  Q_OBJECT
 public:
  explicit PreviewInfoBar(PreviewInfoBarStores stores = {}, QWidget* parent = nullptr);

  // What is shown: nothing, the image's row, or the printer file's summary.
  enum class Shown { nothing, image, printerFile };
  Shown shown() const { return shown_; }
  QLineEdit* nameField() const { return name_; }
  QLabel* sizeLabel() const { return size_; }
  // The summary's parts: size and resolution, "ICC", and the date.
  QLabel* summaryLabel() const { return summary_; }
  QLabel* iccLabel() const { return icc_; }
  QLabel* dateLabel() const { return date_; }
  // The info buttons of the image's row and of the file's summary.
  QToolButton* infoButton() const { return info_; }
  QToolButton* fileRowInfoButton() const { return fileInfo_; }

 signals:
  // After every refresh: what is shown, and so the bar's size, may have changed.
  void refreshed();

 private:
  void refresh();
  void openInfo();

  PreviewInfoBarStores stores_;
  PrepareState* state_;
  AppSettings* settings_;
  PrinterModel* printer_;
  Shown shown_ = Shown::nothing;
  QWidget* imageRow_ = nullptr;
  QWidget* fileRow_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLabel* size_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* icc_ = nullptr;
  QLabel* date_ = nullptr;
  QToolButton* info_ = nullptr;
  QToolButton* fileInfo_ = nullptr;
  QString lastCopied_;
  QString widthText_;
  QString heightText_;
};

// The image's name and size. Holds its texts by value.
class ImageInfoDialog : public QDialog {
  Q_OBJECT
 public:
  ImageInfoDialog(const std::optional<QString>& imageName, QString widthText, QString heightText, Unit unit,
                  QWidget* parent = nullptr);
  QString titleText() const;
  QString contentText() const;
};

// The selected printer file's details; it follows the selection and the file system while open.
class PrintFileDetails : public QDialog {
  Q_OBJECT
 public:
  explicit PrintFileDetails(PreviewInfoBarStores stores = {}, QWidget* parent = nullptr);
  QString titleText() const;
  // The label and value texts, in order ("" for the value of a line without one).
  QStringList lines() const;
  bool showsFile() const { return shown_.has_value(); }

 private:
  void refresh();

  AppSettings* settings_;
  PrinterModel* printer_;
  PrintFileSelection* selection_;
  QWidget* content_ = nullptr;
  QLabel* title_ = nullptr;
  // The file shown, by value: a later report never changes what a built row points at.
  std::optional<k5::filesystem::FileInfo> shown_;
  QString builtKey_;
};

}  // namespace kv
