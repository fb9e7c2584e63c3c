/*
 * Asks for the intended and the measured width of a test print and scales the wheel diameter by
 * their ratio. The arithmetic is in adjustedWheelDiameter, which needs no widgets and returns
 * either the new diameter or an error text. The dialog's apply passes a good result to the
 * callback and closes; on an error it logs the text and opens a second dialog over this one, which
 * keeps the entries for correction. The raw error text is shown only in a third dialog, behind the
 * details button.
 */
#include "foundation/widgets/adjust_wheel_diameter_dialog.h"
#include "foundation/widgets/dialog_focus.h"

#include "foundation/log.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/number_field.h"
#include "l10n/app_localizations.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace kv {

namespace {

// On failure it writes the reason to *error, which must not be null, and returns nothing; on
// success *error is left untouched. The text is read in the C locale, with "." as the decimal
// point.
std::optional<double> parseWidth(const QString& text, const char* name, QString* error) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) {
    *error = QStringLiteral("%1 \"%2\" is not a number").arg(QLatin1String(name), text);
    return std::nullopt;
  }
  // Zero must be refused because the image width becomes a divisor.
  if (value <= 0) {
    *error = QStringLiteral("%1 %2 is not positive").arg(QLatin1String(name), text.trimmed());
    return std::nullopt;
  }
  return value;
}

QLineEdit* widthField(QWidget* parent, const QString& objectName) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(objectName);
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return field;
}

QWidget* withSuffix(QLineEdit* field, QWidget* parent) {
  auto* row = new QWidget(parent);
  // The field was created under the dialog and moves into the row, which owns it from here on. The
  // pointers kept by the dialog stay valid.
  field->setParent(row);
  placeNumberWithUnit(row, field, new QLabel(QStringLiteral("mm"), row), 6);
  return row;
}

}  // namespace

std::variant<qint64, QString> adjustedWheelDiameter(qint64 currentDiameter, const QString& imageWidth,
                                                    const QString& measuredWidth) {
  // The image width is checked first, so its error is the one reported when both texts are bad.
  QString error;
  const auto image = parseWidth(imageWidth, "imageWidth", &error);
  if (!image) return error;
  const auto measured = parseWidth(measuredWidth, "printedWidth", &error);
  if (!measured) return error;
  // A print that came out too wide raises the diameter: 50000 with an image width of 200 and a
  // measured width of 202 gives 50500.
  const double result = std::round(static_cast<double>(currentDiameter) * (*measured / *image));
  // The printer keeps the diameter in an unsigned 32-bit field.
  if (!std::isfinite(result) || result > kMaxWheelDiameter) {
    return QStringLiteral("The new diameter %1 is too large").arg(result, 0, 'f', 0);
  }
  // Two positive widths can still round to 0 when the measured one is tiny beside the image width,
  // and a current diameter of 0 or less also ends here.
  if (result <= 0) return QStringLiteral("The new diameter %1 is not positive").arg(result, 0, 'f', 0);
  // The cast is exact: the value is already whole and at most 4294967295, far below the point
  // where a double skips integers.
  return static_cast<qint64>(result);
}

AdjustWheelDiameterDialog::AdjustWheelDiameterDialog(qint64 currentDiameter, Callback onApplied, QWidget* parent)
    : QDialog(parent), currentDiameter_(currentDiameter), onApplied_(std::move(onApplied)) {
  setObjectName(QStringLiteral("adjustWheelDiameterDialog"));
  setModal(true);
  const AppLocalizations& l10n = AppLocalizations::of(this);
  setWindowTitle(l10n.settings_advanced_wheelDiameter_setBasedOnPrint());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  auto* title = new QLabel(windowTitle(), this);
  title->setFont(AppTheme::current().font(TextRole::headlineSmall));
  layout->addWidget(title);

  auto* form = new QFormLayout;
  imageWidth_ = widthField(this, QStringLiteral("imageWidth"));
  measuredWidth_ = widthField(this, QStringLiteral("measuredWidth"));
  // Field labels take the theme's label style (its grey), by role.
  auto fieldLabel = [this](const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    // The buddy ties the label to its input field, for a mnemonic in the label and for assistive
    // tools.
    label->setBuddy(buddy);
    return label;
  };
  form->addRow(fieldLabel(l10n.settings_advanced_wheelDiameter_setBasedOnPrint_imageWidth(), imageWidth_),
               withSuffix(imageWidth_, this));
  form->addRow(fieldLabel(l10n.settings_advanced_wheelDiameter_setBasedOnPrint_printedWidth(), measuredWidth_),
               withSuffix(measuredWidth_, this));
  layout->addLayout(form);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new QPushButton(escapeMnemonics(l10n.general_cancel()), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  // A push button in a QDialog is auto-default, so Enter pressed in a text field could trigger it.
  // Switching this off keeps Cancel from being picked that way, and OK likewise below.
  cancel_->setAutoDefault(false);
  connectCloseAction(cancel_);
  ok_ = new QPushButton(escapeMnemonics(l10n.general_ok()), this);
  ok_->setObjectName(QStringLiteral("okButton"));
  ok_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, &AdjustWheelDiameterDialog::apply);
  actions->addWidget(cancel_);
  actions->addWidget(ok_);
  layout->addLayout(actions);

  // Enter in the second field acts like OK, since that is where the entry ends; the first field
  // has no such connection.
  connect(measuredWidth_, &QLineEdit::returnPressed, this, &AdjustWheelDiameterDialog::apply);
}

void AdjustWheelDiameterDialog::apply() {
  const auto result = adjustedWheelDiameter(currentDiameter_, imageWidth_->text(), measuredWidth_->text());
  if (const auto* error = std::get_if<QString>(&result)) {
    Logger(QStringLiteral("AdjustWheelDiameterDistDia")).warning("Error parsing imageWidth or printedWidth: " + *error);
    showError(*error);
    return;
  }
  // Calling an empty std::function would throw, so the callback is optional. It runs before the
  // dialog is closed.
  if (onApplied_) onApplied_(std::get<qint64>(result));
  closeOwningDialog(this, QDialog::Accepted);
}

void AdjustWheelDiameterDialog::showError(const QString& error) {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("wheelDiameterErrorDialog"));
  dialog->setWindowTitle(l10n.settings_advanced_wheelDiameter_setBasedOnPrint_error_title());
  // open() returns at once, so the dialog must outlive this method and delete itself when closed.
  // errorDialog_ is a QPointer and becomes null by itself then.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(dialog);
  setDialogPadding(layout);
  auto* title = new QLabel(dialog->windowTitle(), dialog);
  title->setFont(AppTheme::current().font(TextRole::headlineSmall));
  layout->addWidget(title);
  auto* content = new QLabel(l10n.settings_advanced_wheelDiameter_setBasedOnPrint_error_content(), dialog);
  content->setWordWrap(true);
  content->setTextFormat(Qt::PlainText);
  layout->addWidget(content);
  auto* details =
      new QPushButton(escapeMnemonics(l10n.settings_advanced_wheelDiameter_setBasedOnPrint_error_details()), dialog);
  details->setObjectName(QStringLiteral("detailsButton"));
  details->setAutoDefault(false);
  // The error text is captured by value because the click comes long after showError and its
  // parameter are gone. Naming the error dialog as context drops the connection when that dialog
  // is destroyed.
  connect(details, &QPushButton::clicked, dialog, [dialog, error] {
    auto* plain = new QDialog(dialog);
    plain->setObjectName(QStringLiteral("wheelDiameterErrorDetails"));
    plain->setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QVBoxLayout(plain);
    setDialogPadding(box);
    auto* text = new QLabel(error, plain);
    text->setObjectName(QStringLiteral("errorText"));
    // The message quotes what the user typed; plain text keeps a label from rendering it as
    // markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    box->addWidget(text);
    auto* close = new QPushButton(escapeMnemonics(AppLocalizations::of(plain).general_close()), plain);
    close->setObjectName(QStringLiteral("closeButton"));
    connectCloseAction(close);
    box->addWidget(close, 0, Qt::AlignRight);
    // Window modality blocks the dialogs underneath, so the error dialog cannot be used until the
    // details are closed.
    plain->setWindowModality(Qt::WindowModal);
    keepDialogFocus(plain);
    plain->open();
  });
  auto* ok = new QPushButton(escapeMnemonics(l10n.general_ok()), dialog);
  ok->setObjectName(QStringLiteral("okButton"));
  connectCloseAction(ok);
  // The details are a look aside and OK only acknowledges: neither is the lime action colour.
  setButtonRole(details, ButtonRole::secondary);
  setButtonRole(ok, ButtonRole::confirm);
  layout->addLayout(makeDialogButtonRow({details, ok}));
  errorDialog_ = dialog;
  dialog->setWindowModality(Qt::WindowModal);
  keepDialogFocus(dialog);
  dialog->open();
}

}  // namespace kv
