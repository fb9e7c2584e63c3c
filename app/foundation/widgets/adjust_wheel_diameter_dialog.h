#pragma once
// Computes a corrected wheel diameter from a test print: the current diameter scaled by the
// measured width over the image width.
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

class QLineEdit;
class QPushButton;

namespace kv {

inline constexpr double kMaxWheelDiameter = 4294967295.0;

// The new diameter for the two entered texts, or the reason there is none. Both widths must be
// positive numbers and the result a whole number from 1 to 4294967295 (what the printer holds).
std::variant<qint64, QString> adjustedWheelDiameter(qint64 currentDiameter, const QString& imageWidth,
                                                    const QString& measuredWidth);

class AdjustWheelDiameterDialog : public QDialog {
  Q_OBJECT
 public:
  using Callback = std::function<void(qint64 newDiameter)>;
  AdjustWheelDiameterDialog(qint64 currentDiameter, Callback onApplied, QWidget* parent = nullptr);

  QLineEdit* imageWidthField() const { return imageWidth_; }
  QLineEdit* measuredWidthField() const { return measuredWidth_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* okButton() const { return ok_; }
  // The error dialog of the last failed apply while it is open.
  QDialog* errorDialog() const { return errorDialog_; }

  // Applies the entered widths: calls back and closes, or opens the error dialog.
  void apply();

 private:
  void showError(const QString& error);

  qint64 currentDiameter_;
  Callback onApplied_;
  QLineEdit* imageWidth_;
  QLineEdit* measuredWidth_;
  QPushButton* cancel_;
  QPushButton* ok_;
  QPointer<QDialog> errorDialog_;
};

}  // namespace kv
