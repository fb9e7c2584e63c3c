/*
 * Loads the terms in the user's language and asks for agreement in a modal dialog.
 * showTermsAgreement() picks the language from the navigator's context, reads the text and opens
 * the dialog. Accepting stores the version and closes it; declining calls the exit function and
 * leaves the dialog itself open, since reject() does nothing.
 */
#include "settings/about/terms_agreement_dialog.h"

#include "foundation/app_exit.h"
#include "foundation/app_settings.h"
#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/markdown_view.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_focus.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/label.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "settings/about/documents.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace kv {

// English is read first, so it is in `text` when the second read throws, and a missing English
// file throws to the caller whatever the language. "fr" looks for "license-agreements/fr.md".
QString termsAgreementText(const QString& language, const QString& assetRoot) {
  QString text = assetText(assetRoot, QStringLiteral("license-agreements/en.md"));
  try {
    text = assetText(assetRoot, QStringLiteral("license-agreements/") + language + QStringLiteral(".md"));
  } catch (const std::runtime_error&) {
    Logger(QStringLiteral("licenseBuilder"))
        .warning(QStringLiteral("No license agreement found for locale ") + language +
                 QStringLiteral(", using english instead."));
  }
  return text;
}

TermsAgreementDialog::TermsAgreementDialog(const QString& text, const TermsStores& services, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("termsAgreementDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<const QObject*>(parent) : this);
  // Kept as a pointer for the accept handler, so the settings must outlive the dialog.
  AppSettings* settings = &storeOrLocated(services.settings);
  setWindowTitle(texts.license_agreement_title());
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  QLabel* title = makeDialogTitle(texts.license_agreement_title(), this, QStringLiteral("title"));
  layout->addWidget(title);
  view_ = new MarkdownView(this);
  view_->setObjectName(QStringLiteral("termsText"));
  view_->setMarkdownText(text);
  view_->setSelectable(true);
  view_->document()->setDocumentMargin(16);
  // A box of 1000 x 1000, held between 200 and 1000 each way, and never beyond the window.
  view_->setMinimumSize(200, 200);
  view_->setMaximumSize(1000, 1000);
  QSize box(1000, 1000);
  if (parent != nullptr && parent->window() != nullptr) {
    // Room left for the margins, title and buttons around the text. A window of 1280 x 800 gives
    // 1184 x 600 and so a box of 1000 x 600; one of 500 x 300 gives 404 x 100, and the lower limit
    // makes it 404 x 200. Without a parent the box stays 1000 x 1000.
    const QSize room = parent->window()->size() - QSize(96, 200);
    box = box.boundedTo(room).expandedTo(QSize(200, 200));
  }
  view_->resize(box);
  // Replaces the minimum and maximum set above with the computed size, so the text box does not
  // grow or shrink with the dialog.
  view_->setFixedSize(box);
  view_->moveCursor(QTextCursor::Start);  // the terms are read from their start
  layout->addWidget(view_);
  auto* buttons = new QDialogButtonBox(this);
  auto* decline = buttons->addButton(escapeMnemonics(texts.license_agreement_decline()), QDialogButtonBox::RejectRole);
  decline->setObjectName(QStringLiteral("declineButton"));
  auto* acceptButton =
      buttons->addButton(escapeMnemonics(texts.license_agreement_accept()), QDialogButtonBox::AcceptRole);
  acceptButton->setObjectName(QStringLiteral("acceptButton"));
  // The version is stored before accept(), so code that reacts to the dialog closing already finds
  // the agreement recorded.
  connect(acceptButton, &QPushButton::clicked, this, [this, settings] {
    settings->setAgreedToTermsVersion(kTermsVersion);
    accept();
  });
  // Copied, because `services` may be a temporary that is gone by the time of the click.
  auto exit = services.exit;
  connect(decline, &QPushButton::clicked, this, [exit] { exit ? exit(0) : exitApplication(0); });
  layout->addWidget(buttons);
  // Only its own answers close it.
  setDialogDismissible(this, false);
}

// The text is loaded before the dialog is created, so a missing English agreement throws with
// nothing opened. Null means that the navigator has no context or did not open the dialog.
TermsAgreementDialog* showTermsAgreement(const TermsStores& services) {
  RootNavigator& nav = services.navigator != nullptr ? *services.navigator : navigatorKey();
  if (!nav.hasContext()) return nullptr;
  const QString name = AppLocalizations::of(nav.context()).localeName();
  // The region is dropped, since the agreements are stored by language: "de_AT" becomes "de".
  const QString language =
      l10n::canonicalLanguageCode(name.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0));
  auto* dialog = new TermsAgreementDialog(termsAgreementText(language, services.assetRoot), services, nav.context());
  if (!nav.openDialog(dialog)) return nullptr;
  // The first thing a new user meets, before any click: the focus shows where the keys act, from
  // the start and not only after a Tab.
  dialog->setAttribute(Qt::WA_KeyboardFocusChange);
  return dialog;
}

}  // namespace kv
