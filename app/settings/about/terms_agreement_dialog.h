#pragma once
// The terms agreement shown at start-up until the user has agreed once: declining ends the
// application, accepting stores the agreed version. It cannot be dismissed without a choice.
#include <QDialog>
#include <QString>

#include <functional>

namespace kv {

class AppSettings;
class MarkdownView;
class RootNavigator;

struct TermsStores {
  AppSettings* settings = nullptr;     // null: the registered ones
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
  std::function<void(int code)> exit;  // empty: exitApplication
  QString assetRoot = QStringLiteral(":/assets");
};

class TermsAgreementDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTermsVersion = 1;

  TermsAgreementDialog(const QString& text, const TermsStores& services, QWidget* parent = nullptr);
  MarkdownView* view() const { return view_; }

 protected:
  void reject() override {}

 private:
  MarkdownView* view_;
};

// The agreement of `language`; English (with a WARNING) when there is none. Throws
// std::runtime_error when the English text is missing too.
QString termsAgreementText(const QString& language, const QString& assetRoot = QStringLiteral(":/assets"));

// Loads the agreement in the root navigator's language and opens the dialog over it; null when
// the navigator has no context yet.
TermsAgreementDialog* showTermsAgreement(const TermsStores& services = {});

}  // namespace kv
