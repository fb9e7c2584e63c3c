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
#include "foundation/service_locator.h"
#include "foundation/widgets/divided_slider.h"
#include "settings/app_changelog.h"
#include "settings/printer_settings_editor.h"
#include "settings/settings_frame.h"
#include "settings/terms_agreement_dialog.h"
#include "shell/root_app.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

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

// Opens a printer settings page from the settings page's list, once the printer is connected.
QWidget* openPrinterSettings(Scene& s, const QString& route) {
  s.advance(300);
  serviceLocator().get<PrinterSettingsEditor>().reset();  // no edit left over from another shot
  s.push("/settings");
  auto* navigator = qobject_cast<SettingsNavigator*>(s.find("settingsNavigator"));
  if (navigator == nullptr || !navigator->pushNamed(route)) return nullptr;
  s.advance(0);
  return navigator->currentPage();
}

// One step of the page's first slider, so that the page shows an edit and its save button.
void editFirstSlider(QWidget* page) {
  if (page == nullptr) return;
  if (auto* slider = page->findChild<DividedSlider*>()) QTest::keyClick(slider->slider(), Qt::Key_Right);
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
      {"settings-printer-list", "Settings page: scroll below the app settings.",
       [](Scene& s) {
         s.advance(300);
         s.push("/settings");
         if (auto* start = qobject_cast<QScrollArea*>(s.find("settingsStart"))) {
           start->verticalScrollBar()->setValue(start->verticalScrollBar()->maximum());
         }
       }},
      {"settings-speed", "Settings page: \"Vertical speed\"; one step right.",
       [](Scene& s) { editFirstSlider(openPrinterSettings(s, "/speed")); }},
      {"settings-distance-control-mode", "Settings page: \"Z-Axis control\", look ahead chosen.",
       [](Scene& s) {
         QWidget* page = openPrinterSettings(s, "/distance_control_mode");
         if (auto* combo = page ? page->findChild<QComboBox*>() : nullptr) {
           combo->setCurrentIndex(1);
           emit combo->activated(1);
         }
       }},
      {"settings-calibration", "Settings page: \"Calibration\".",
       [](Scene& s) { openPrinterSettings(s, "/calibration"); }},
      {"settings-calibration-save-profile", "Calibration: the add button beside the profiles.",
       [](Scene& s) {
         openPrinterSettings(s, "/calibration");
         if (auto* add = qobject_cast<QToolButton*>(s.find("addProfileButton"))) add->click();
       }},
      {"settings-ink-temperature", "Settings page: \"Ink temperature\".",
       [](Scene& s) { openPrinterSettings(s, "/ink_temperature"); }},
      {"settings-dwell-time", "Settings page: \"Dwell time\".",
       [](Scene& s) { openPrinterSettings(s, "/dwell_time"); }},
      {"settings-uv-intensity", "Settings page: \"UV intensity\"; one step right shows the save button.",
       [](Scene& s) { editFirstSlider(openPrinterSettings(s, "/uv_intensity")); }},
      {"settings-beeper-length", "Settings page: \"Signal tone length\".",
       [](Scene& s) { openPrinterSettings(s, "/beeper_len"); }},
      {"settings-laser-offset", "Settings page: \"Laser offset\".",
       [](Scene& s) { openPrinterSettings(s, "/laser_offset"); }},
      {"settings-disconnect-behaviour", "Settings page: \"Behavior in case of connection loss\".",
       [](Scene& s) { openPrinterSettings(s, "/disconnect_behaviour"); }},
      {"settings-ink-shot-count", "Settings page: \"Number of waveform shots\"; one count raised.",
       [](Scene& s) {
         QWidget* page = openPrinterSettings(s, "/ink_shot_count");
         if (QWidget* tile = s.find("valueTile1")) QTest::keyClick(tile->findChild<QAbstractSpinBox*>(), Qt::Key_Up);
         (void)page;
       }},
      {"settings-wheel-diameter", "Settings page: \"Stepover correction\", advanced section open.",
       [](Scene& s) {
         openPrinterSettings(s, "/wheel_diameter");
         if (auto* toggle = qobject_cast<QToolButton*>(s.find("rawSectionToggle"))) toggle->click();
       }},
      {"settings-discard-dialog", "A printer settings page with an edit: the back arrow.",
       [](Scene& s) {
         auto* page = qobject_cast<SettingsSubPage*>(openPrinterSettings(s, "/uv_intensity"));
         editFirstSlider(page);
         if (page != nullptr) QTest::mouseClick(page->header()->backButton(), Qt::LeftButton);
       }},
      {"settings-wifi-notice", "Saving a changed Wi-Fi channel.",
       [](Scene& s) {
         s.advance(300);
         auto& editor = serviceLocator().get<PrinterSettingsEditor>();
         editor.setWifiChannel(36);
         editor.applyToPrinter();
       }},
      {"wheel-diameter-error-dialog", "Adjust based on measurement: \"OK\" with no widths.",
       [](Scene& s) {
         auto* dialog = new AdjustWheelDiameterDialog(148060, nullptr, s.navigator().context());
         if (s.open(dialog)) dialog->apply();
       }},
  };
  return table;
}

}  // namespace kv::gallery
