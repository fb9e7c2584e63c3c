// The gallery's table: one entry per screen and dialog. A new screen adds its entry here.
#include "gallery.h"

#include "foundation/app_settings.h"
#include "foundation/navigator.h"
#include "foundation/widgets/adjust_wheel_diameter_dialog.h"
#include "foundation/widgets/document_dialog.h"
#include "foundation/widgets/info_dialog.h"
#include "l10n/app_localizations.h"
#include "printer/printer_dialogs.h"
#include "printer/simulation/printer_mock.h"
#include "settings/app_changelog.h"
#include "settings/terms_agreement_dialog.h"
#include "shell/root_app.h"

#include <QComboBox>
#include <QTest>

namespace kv::gallery {

namespace {

const AppLocalizations& texts(Scene& scene) { return AppLocalizations::of(scene.window()); }

const char* kSampleDocument =
    "# Known limitations\n\n"
    "Printing needs a wall at most 4 m high.\n\n"
    "## Connection\n\n"
    "- The printer and this computer must be on the same network.\n"
    "- A 5 GHz network is faster than a 2.4 GHz one.\n\n"
    "See [the manual](https://example.invalid/manual) for more.\n";

// The Base64 form of an unknown error token: one word longer than any line.
QString unbreakableText() {
  QString text;
  while (text.size() < 400) text += QStringLiteral("QmFzZTY0VW5rbm93blRva2Vu");
  return text.left(400);
}

}  // namespace

const std::vector<Shot>& shots() {
  static const std::vector<Shot> table{
      {"main", "The first page after start: the workflow steps.", nullptr},
      {"settings", "Main page: the gear button at the top right.", [](Scene& s) { s.push("/settings"); }},
      {"settings-language-menu", "Settings page: open the language drop-down.",
       [](Scene& s) {
         s.push("/settings");
         if (auto* combo = s.find("languageMenu")->findChild<QComboBox*>()) combo->showPopup();
       }},
      {"settings-restart-question", "Settings page: switch the simulated printer off.",
       [](Scene& s) {
         s.push("/settings");
         QTest::mouseClick(s.find("simulationSwitch"), Qt::LeftButton);
         s.advance(0);
         s.settings().setUsePrinterMock(true);  // only the question is wanted, not the change
       }},
      {"logs", "Main page menu: \"Logs\".", [](Scene& s) { s.push("/logs"); }},
      {"terms-dialog", "At the first start, before the terms were accepted.",
       [](Scene& s) { openTermsAgreementDialog(s.settings(), s.navigator().context()); }},
      {"app-changelog", "At the first start of a new version; About: \"App Changelog\".",
       [](Scene& s) { showAppChangelog(s.navigator().context()); }},
      {"document-dialog", "About: \"Known Limitations\" and the other documents.",
       [](Scene& s) { showDocumentDialog(QStringLiteral("Known Limitations"), QString::fromUtf8(kSampleDocument)); }},
      {"info-dialog", "Any (i) button beside a setting.",
       [](Scene& s) {
         s.open(new InfoDialog(texts(s).settings_app_unit_title(), QString::fromUtf8(kSampleDocument),
                               s.navigator().context()));
       }},
      {"wheel-diameter-dialog", "Printer settings, wheel diameter: \"Adjust based on measurement\".",
       [](Scene& s) { s.open(new AdjustWheelDiameterDialog(50000, nullptr, s.navigator().context())); }},
      {"printer-error-dialog", "The printer reports an unknown error while service mode is off.",
       [](Scene& s) {
         s.open(makePrinterMessageDialog(QStringLiteral("Error: QmFzZTY0"), unbreakableText(), QStringLiteral("OK"),
                                         s.navigator().context()));
       }},
      {"update-finished-dialog", "The printer reports that its update is installed.",
       [](Scene& s) {
         const AppLocalizations& t = texts(s);
         s.open(
             makePrinterMessageDialog(t.update_title(), t.update_finished(), t.general_ok(), s.navigator().context()));
       }},
      {"ink-temperature-dialog", "Print step: the inks' temperatures differ too much before a print.",
       [](Scene& s) { InkTemperatureDialog::open(s.printer(), s.navigator()); }},
  };
  return table;
}

}  // namespace kv::gallery
