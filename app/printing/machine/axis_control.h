#pragma once
// The compact table of all four axes, and the dialogs of the top bar's machine actions: the
// axis table, the move to a position, and the initialization of an uninitialized printer.
#include "controls/printer_stores.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class InfoButton;

// R: steer steps; X and Y: step buttons, only while no job is active; Z: wall-distance steps.
class AxisControlPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 300;
  explicit AxisControlPanel(PrinterStores stores = {}, QWidget* parent = nullptr);
  // The axis letters of the rows shown, top to bottom.
  QStringList rowLetters() const;

 private:
  void refresh();
  PrinterStores stores_;
  QList<QWidget*> rows_;
  QList<QWidget*> xyRows_;
};

class AxisControlDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AxisControlDialog(PrinterStores stores = {}, QWidget* parent = nullptr);
  AxisControlPanel* panel() const { return panel_; }

 private:
  AxisControlPanel* panel_;
};

// The initialize prompt the control page lays over its content while the printer reports
// itself uninitialized: on rails, or freely steerable after a confirmation. It never closes
// itself; the page removes it when the printer's state moves on.
class InitializeDeviceDialog : public QFrame {
  Q_OBJECT
 public:
  explicit InitializeDeviceDialog(PrinterStores stores = {}, QWidget* parent = nullptr);
  QPushButton* railsButton() const { return rails_; }
  QPushButton* steeringButton() const { return steering_; }
  InfoButton* infoButton() const { return info_; }
  QDialog* confirmation() const { return confirmation_; }

 private:
  void initialize(bool onRails);
  void confirmSteering();

  PrinterStores stores_;
  QPushButton* rails_;
  QPushButton* steering_;
  InfoButton* info_;
  QPointer<QDialog> confirmation_;
};

// The distance D in micrometres of a move entry in millimetres, read as a decimal number with the
// point in every locale (parseDecimalEntry); none when the text is not one or D does not fit the
// command (32 bits relative, 64 bits absolute).
std::optional<std::int64_t> moveDistance(const QString& text, bool relative);

// Moves the carriage by a typed distance or the vertical axis by or to one. A vertical move
// asks first while no upper limit is known or the move would end above it.
class MoveToPositionDialog : public QDialog {
  Q_OBJECT
 public:
  MoveToPositionDialog(std::int64_t verticalPosition, PrinterStores stores = {}, QWidget* parent = nullptr);

  bool relative() const { return relative_; }
  bool vertical() const { return vertical_; }
  QLineEdit* field() const { return field_; }
  QPushButton* relativeButton() const { return relativeButton_; }
  QPushButton* absoluteButton() const { return absoluteButton_; }
  QPushButton* horizontalButton() const { return horizontalButton_; }
  QPushButton* verticalButton() const { return verticalButton_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The line under the field that tells that the entry is no number.
  QLabel* invalidEntry() const { return invalid_; }

  void chooseRelative(bool relative);
  void chooseVertical(bool vertical);
  // The move callback with the current choices.
  void move();

 private:
  void showChoices();
  void resetText(const QString& text);
  void sendMove(std::int64_t distance);

  std::int64_t position_;
  PrinterStores stores_;
  bool relative_ = false;
  bool vertical_ = true;
  QLineEdit* field_;
  QLabel* invalid_;
  QPushButton* relativeButton_;
  QPushButton* absoluteButton_;
  QPushButton* horizontalButton_;
  QPushButton* verticalButton_;
  QPushButton* confirm_;
  QPushButton* cancel_;
  QPointer<QDialog> question_;
};

// Opens the move dialog with the printer's current height; false when there is nowhere to show it.
bool openMoveToPositionDialog(QWidget* context, PrinterStores stores = {});

}  // namespace kv
