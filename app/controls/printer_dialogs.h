#pragma once
// The dialogs that printer events and the print workflow open. Printer texts are shown as plain
// text, never as markup.
#include <QDialog>
#include <QPointer>

class QGridLayout;
class QLabel;
class QPushButton;

namespace kv {

class PrinterModel;
class RootNavigator;

// A title, a text and one button that closes the dialog. Its parts are named "title",
// "content" and "button".
QDialog* makePrinterMessageDialog(const QString& title, const QString& text, const QString& buttonText,
                                  QWidget* parent = nullptr);

// Shows the ink temperatures the printer reports, one row per channel (the fifth only while the
// printer has one), and follows the model while open.
class InkTemperatureDialog : public QDialog {
  Q_OBJECT
 public:
  // Texts come from the AppLocalizations of `parent` (or of the application).
  explicit InkTemperatureDialog(const PrinterModel& model, QWidget* parent = nullptr);

  // The rows shown: channel name and temperature text ("48°C").
  QList<QPair<QString, QString>> rows() const;

  // Opens the dialog on the root navigator; false when there is no screen yet.
  static bool open(const PrinterModel& model, RootNavigator& navigator);
  using QDialog::open;

 private:
  void refresh();

  QPointer<const PrinterModel> model_;
  QGridLayout* table_ = nullptr;
  QList<QLabel*> cells_;
};

}  // namespace kv
