/*
 * Shows the terms of use in a modal dialog that ends either in a stored agreement or in the end of
 * the application. openTermsAgreementDialog takes the language from the settings and opens the
 * dialog without blocking, so its caller goes on while the dialog stands. The text is read once,
 * while the dialog is built.
 */
#include "settings/terms_agreement_dialog.h"

#include "foundation/app_exit.h"
#include "foundation/app_settings.h"
#include "foundation/theme.h"
#include "l10n/app_localizations.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kv {

namespace {

// A file that cannot be opened gives the same empty string as an empty file, so termsText needs
// only one test for both.
QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

// With "de" and ":/assets" this tries ":/assets/license-agreements/de.md", then "en.md" beside it,
// then a fixed sentence, so the result is never empty.
QString TermsAgreementDialog::termsText(const QString& language, const QString& assetRoot) {
  const QString base = assetRoot + QStringLiteral("/license-agreements/");
  QString text = readText(base + language + QStringLiteral(".md"));
  if (text.isEmpty()) text = readText(base + QStringLiteral("en.md"));
  if (text.isEmpty()) text = QStringLiteral("The terms of use could not be loaded.");
  return text;
}

TermsAgreementDialog::TermsAgreementDialog(AppSettings& settings, const QString& language, const QString& assetRoot,
                                           QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("termsAgreementDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<const QObject*>(parent) : this);
  setWindowTitle(texts.license_agreement_title());
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(texts.license_agreement_title(), this);
  title->setObjectName(QStringLiteral("title"));
  title->setTextFormat(Qt::PlainText);
  title->setFont(AppTheme::current().font(TextRole::headlineSmall));
  layout->addWidget(title);
  auto* text = new QTextBrowser(this);
  text->setOpenExternalLinks(false);
  text->setMarkdown(termsText(language, assetRoot));
  text->moveCursor(QTextCursor::Start);  // the terms are read from their start
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(this);
  auto* decline = buttons->addButton(texts.license_agreement_decline(), QDialogButtonBox::RejectRole);
  decline->setObjectName(QStringLiteral("declineButton"));
  auto* acceptButton = buttons->addButton(texts.license_agreement_accept(), QDialogButtonBox::AcceptRole);
  acceptButton->setObjectName(QStringLiteral("acceptButton"));
  // The agreement is stored before the dialog closes. `settings` is held by reference and must
  // outlive the dialog.
  connect(acceptButton, &QPushButton::clicked, this, [this, &settings] {
    settings.agreeToTerms();
    accept();
  });
  // reject() does nothing in this class, so declining works through this click alone.
  connect(decline, &QPushButton::clicked, this, [] { exitApplication(0); });
  layout->addWidget(buttons);
  resize(600, 500);
}

void openTermsAgreementDialog(AppSettings& settings, QWidget* context, const QString& assetRoot) {
  // Cuts the locale at the first "_" or "-": "de_CH" gives "de", "pt-BR" gives "pt", and "en"
  // stays as it is.
  const QString language = settings.formatLocale().section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
  auto* dialog = new TermsAgreementDialog(settings, language, assetRoot, context);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace kv
