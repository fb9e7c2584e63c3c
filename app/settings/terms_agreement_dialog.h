#pragma once
// The terms agreement shown at start-up until the user has agreed once.
#include <QDialog>
#include <QString>

namespace kv {

class AppSettings;

class TermsAgreementDialog : public QDialog {
  Q_OBJECT
 public:
  // `language`: the language code whose terms text is shown, English when there is none.
  TermsAgreementDialog(AppSettings& settings, const QString& language, const QString& assetRoot,
                       QWidget* parent = nullptr);

  // The terms text of the language, falling back to English.
  static QString termsText(const QString& language, const QString& assetRoot);

 protected:
  // The dialog cannot be dismissed without a choice.
  void reject() override {}
};

// Opens the dialog on `context`; accepting agrees to the terms, declining ends the application.
void openTermsAgreementDialog(AppSettings& settings, QWidget* context,
                              const QString& assetRoot = QStringLiteral(":/assets"));

}  // namespace kv
