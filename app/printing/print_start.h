#pragma once
// Starting a print: the start dialog that sums up the options, the checks of wall-distance
// control and ink temperature, and the job message. AppState's printStartOpen is set while the
// flow runs and cleared by every cancel and every dialog that ends without a result.
#include "printing/print_options_model.h"

#include <QDialog>

#include <functional>
#include <optional>

class QColor;
class QGridLayout;
class QPushButton;
class QVBoxLayout;

namespace kv {

class AppLocalizations;
class AppState;
class PrinterModel;
class RootNavigator;

// Null entries are looked up (navigatorKey() for the navigator).
struct PrintStartStores {
  PrintOptionsModel* options = nullptr;
  PrinterModel* printer = nullptr;
  AppState* appState = nullptr;
  RootNavigator* navigator = nullptr;
  // Runs `action` after `ms` milliseconds on a long-lived object; empty: a single-shot timer
  // that belongs to the printer model.
  std::function<void(int ms, std::function<void()> action)> later;
  // Moves the main page; empty: AppState::goToPage.
  std::function<void(int index)> goToPage;
};

// The follow-up start command goes out this long after the job message on older firmware.
inline constexpr int kStartCommandDelayMs = 500;
inline constexpr const char* kStartCommandFirmware = "2.1.8";
// From this largest shortfall in whole degrees on, the user is asked before printing.
inline constexpr qint64 kInkShortfallLimit = 4;

// A job is loading, printing or paused.
bool printJobActive(const PrinterModel& printer);
// Bidirectional prints start where the printer's start position says; otherwise the store decides.
bool effectiveStartUpwards(const PrintOptionsModel& options, const PrinterModel& printer);
// The largest of set minus measured ink temperature over the channels (the fifth only while the
// printer has one), in whole degrees, never below 0.
qint64 largestInkShortfall(const PrinterModel& printer);
// The file is in the printer's files or uploads.
bool printerListsFile(const PrinterModel& printer, const QString& fileId);

// A flow dialog ends with a text result ("cancel", "ignore") or none (dismissed, deleted).
class PrintFlowDialog : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  ~PrintFlowDialog() override;
  const std::optional<QString>& textResult() const { return textResult_; }
  // Runs once when the dialog ends without a result, however it ends.
  void setOnDismissed(std::function<void()> dismissed) { onDismissed_ = std::move(dismissed); }
  void closeWith(const std::optional<QString>& result);
  void done(int result) override;

 private:
  void ended();
  std::optional<QString> textResult_;
  std::function<void()> onDismissed_;
  bool ended_ = false;
};

class PrintStartDialog : public PrintFlowDialog {
  Q_OBJECT
 public:
  struct Values {
    PrintMode mode = PrintMode::CMYK;
    int passes = 1;
    bool bidir = false;
    bool startsUpwards = true;
    qint64 startAt = 0;
    bool driveToLaser = false;
    // Copied from the printer when the dialog opens.
    bool startTopLeft = false;
    bool distanceControl = false;
  };
  explicit PrintStartDialog(Values values, QWidget* parent = nullptr);

  const Values& values() const { return values_; }
  // The shown rows: label and value text (icons as "↑", "↓", "✓", "✗").
  QList<QPair<QString, QString>> rows() const { return rows_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* simulateButton() const { return simulate_; }
  QPushButton* startButton() const { return start_; }

 signals:
  void simulateChosen();
  void startChosen();

 private:
  // One row of the summary: its label, and the value widget with the text a reader gets for it.
  void addRow(QGridLayout* table, const QString& label, QWidget* value, const QString& valueText);
  void addTextRow(QGridLayout* table, const QString& label, const QString& text);
  // A text followed by an icon, in one value cell.
  QWidget* iconValue(const QString& text, char32_t glyph, const QColor& colour, int size);
  void buildSummaryRows(QGridLayout* table, const AppLocalizations& texts);
  void buildButtons(QVBoxLayout* column, const AppLocalizations& texts);

  Values values_;
  QList<QPair<QString, QString>> rows_;
  QPushButton* cancel_;
  QPushButton* simulate_;
  QPushButton* start_;
};

// The automatic wall-distance control is off: cancel, ignore (go on with the ink check), or go
// to the machine control step.
class DistanceControlOffDialog : public PrintFlowDialog {
  Q_OBJECT
 public:
  explicit DistanceControlOffDialog(QWidget* parent = nullptr);
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* ignoreButton() const { return ignore_; }
  QPushButton* controlButton() const { return control_; }

 signals:
  void ignoreChosen();
  void controlChosen();

 private:
  QPushButton* cancel_;
  QPushButton* ignore_;
  QPushButton* control_;
};

// The inks are colder than set: cancel or print anyway.
class InkTemperatureWarningDialog : public PrintFlowDialog {
  Q_OBJECT
 public:
  explicit InkTemperatureWarningDialog(qint64 shortfall, QWidget* parent = nullptr);
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* ignoreButton() const { return ignore_; }

 signals:
  void ignoreChosen();

 private:
  QPushButton* cancel_;
  QPushButton* ignore_;
};

// Opens the start dialog with a snapshot of the options, unless a start flow is open already;
// returns it, or null when none opened.
PrintStartDialog* openPrintStartDialog(QWidget* context, PrintStartStores services = {});
// A simulation creates the job at once; a real start checks wall-distance control and inks first.
void startPrint(QWidget* context, bool simulation, PrintStartStores services = {});
void checkInkTemperatureBeforePrint(QWidget* context, PrintStartStores services = {});
// Sends the job message (and on firmware before 2.1.8 the start command later). A file the
// printer does not list, or options the message cannot carry, send nothing: the message bar says
// why and the flow ends. False when nothing was sent.
bool createPrintJob(bool simulation, PrintStartStores services = {}, QWidget* context = nullptr);

}  // namespace kv
