// The gallery's table: one entry per screen and dialog. A new screen adds its entry here.
#include "gallery.h"

#include "foundation/app_settings.h"
#include "foundation/navigator.h"
#include "foundation/widgets/adjust_wheel_diameter_dialog.h"
#include "foundation/widgets/document_dialog.h"
#include "foundation/widgets/info_dialog.h"
#include "l10n/app_localizations.h"
#include "printer/printer_dialogs.h"
#include "foundation/service_locator.h"
#include "printer/protocol/factories.h"
#include "printer/simulation/printer_mock.h"
#include "printing/app_state.h"
#include "printing/machine/axis_control.h"
#include "printing/machine/wall_distance.h"
#include "settings/immediate_adjustments.h"
#include "settings/app_changelog.h"
#include "settings/terms_agreement_dialog.h"
#include "shell/root_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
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

// The main page on the machine-control step.
void showControlStep(Scene& s) {
  serviceLocator().get<AppState>().pageController()->jumpToPage(1);
  s.advance(100);
}

// The simulated printer initialized, with or without an upper limit.
void initializedPrinter(Scene& s, bool upperLimit) {
  sim::PrinterState state = s.printer().simulation().state();
  state.opState = k5::IDLE;
  state.deviceState.set_opstate(k5::IDLE);
  state.verticalPosition = 1250000;
  state.headDistance = 32000;
  state.driveParams.Clear();
  if (upperLimit) *state.driveParams.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(3500000);
  *state.driveParams.mutable_verticalsoftlowerlimit() = protocol::makeNullableInt(400000);
  state.driveParams.set_autodistctrlsetting(true);
  state.settings.set_wheeldiameter(147860);
  state.settings.set_uvintensity(75);
  s.printer().setScenario(state);
}

void uninitializedPrinter(Scene& s) {
  sim::PrinterState state = s.printer().simulation().state();
  state.opState = k5::UNINITIALIZED;
  state.deviceState.set_opstate(k5::UNINITIALIZED);
  s.printer().setScenario(state);
}

QPushButton* buttonIn(Scene& s, const char* dialog, const char* button) {
  QWidget* d = s.find(QString::fromLatin1(dialog));
  return d ? d->findChild<QPushButton*>(QString::fromLatin1(button)) : nullptr;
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
      {"control-initialize", "Main page, machine-control step, while the printer is not initialized.",
       [](Scene& s) {
         uninitializedPrinter(s);
         showControlStep(s);
       }},
      {"control-page", "Main page, machine-control step, once the printer is initialized.",
       [](Scene& s) {
         initializedPrinter(s, true);
         showControlStep(s);
       }},
      {"control-page-no-limit", "Machine-control step while no upper limit is set.",
       [](Scene& s) {
         initializedPrinter(s, false);
         showControlStep(s);
       }},
      {"init-steering-confirmation", "Initialize prompt: \"Steerable\".",
       [](Scene& s) {
         uninitializedPrinter(s);
         showControlStep(s);
         if (QWidget* b = s.find("initSteeringButton")) QTest::mouseClick(b, Qt::LeftButton);
       }},
      {"move-to-position-dialog", "Machine-control step: \"Move to position\".",
       [](Scene& s) {
         initializedPrinter(s, true);
         openMoveToPositionDialog(s.navigator().context());
       }},
      {"move-no-limit-question", "Move to position with no upper limit set: confirm.",
       [](Scene& s) {
         initializedPrinter(s, false);
         openMoveToPositionDialog(s.navigator().context());
         if (QPushButton* b = buttonIn(s, "moveToPositionDialog", "confirmButton"))
           QTest::mouseClick(b, Qt::LeftButton);
       }},
      {"axis-control-dialog", "Machine-control step: \"Precise positioning\".",
       [](Scene& s) {
         initializedPrinter(s, true);
         s.open(new AxisControlDialog({}, s.navigator().context()));
       }},
      {"wall-distance-dialog", "Machine-control step: the edit button beside \"Distance control\".",
       [](Scene& s) {
         s.settings().setWallDistance(35000);
         initializedPrinter(s, true);
         s.open(new AutomaticDistanceControlPanel({}, s.navigator().context()));
       }},
      {"wall-distance-warning", "Wall distance dialog: enter 2 mm and confirm.",
       [](Scene& s) {
         initializedPrinter(s, true);
         auto* dialog = new AutomaticDistanceControlPanel({}, s.navigator().context());
         s.open(dialog);
         dialog->field()->setText(QStringLiteral("2"));
         dialog->submit();
       }},
      {"print-start-position-dialog", "Machine-control step: \"Print start position\".",
       [](Scene& s) {
         initializedPrinter(s, true);
         auto* dialog =
             new PrintStartPositionSetting(k5::settings::PRINT_START_BOTTOM_LEFT, {}, s.navigator().context());
         s.open(dialog);
         dialog->saveAsDefault()->setChecked(true);
       }},
      {"save-start-position-question", "Print start position with \"Save as default\": confirm.",
       [](Scene& s) {
         initializedPrinter(s, true);
         auto* dialog =
             new PrintStartPositionSetting(k5::settings::PRINT_START_BOTTOM_LEFT, {}, s.navigator().context());
         s.open(dialog);
         dialog->saveAsDefault()->setChecked(true);
         QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
       }},
  };
  return table;
}

}  // namespace kv::gallery
