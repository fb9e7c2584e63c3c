// The page shown while the printer installs an update.
#include "controls/firmware_update_progress_view.h"
#include "l10n/app_localizations_scope.h"
#include "support/recording_printer_model.h"

#include "l10n/app_localizations.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Plays the printer's side of an update: report() stores a complete progress message first and
// notifies afterwards, so listeners that read the model on the notification find the new values.
class ProgressPrinter : public RecordingPrinterModel {
 public:
  void report(int type, int progress, const char* message) {
    k5::update::UpdateProgress update;
    update.set_type(type);
    update.set_progress(progress);
    update.set_message(message);
    setUpdateProgress(update);
    notifyListeners();
  }
};

TEST(UpdateProgressDisplay, StageCodesAndPercentages) {
  QWidget host;
  new kv::AppLocalizationsScope(QStringLiteral("en"), &host);
  const kv::AppLocalizations& texts = kv::AppLocalizations::of(&host);
  // For type 1, progress 100 to 200 is the copy stage: the percentage is progress - 100 and the
  // bar runs from 0.1 to 0.9, so 150 gives 50% and 0.1 + 0.8 * 0.5 = 0.5. Codes without a text of
  // their own show the printer's message. Code order is not bar order: 3 stands at 0.05, while 53
  // stands at 0.025.
  struct Case {
    int type;
    int progress;
    double fraction;
    const char* text;
  } cases[] = {{1, 150, 0.5, "Copying update file (50%)..."},
               {1, 100, 0.1, "Copying update file (0%)..."},
               {1, 200, 0.9, "Copying update file (100%)..."},
               {0, 100, 0.0, "printer says"},
               {0, 250, 0.5, "printer says"},
               {1, 300, 1.0, "printer says"},
               {0, -50, 0.0, "printer says"},
               {1, -3, 1.0, "printer says"},
               {1, 0, 0.0, "printer says"},
               {1, 2, 0.025, "Looking for OS partition..."},
               {1, 3, 0.05, "Getting update file..."},
               {1, 53, 0.025, "Looking for OS drive..."},
               {1, 54, 0.035, "Getting full update file..."},
               {1, 55, 0.045, "Backing up user data..."},
               {1, 56, 0.055, "Remounting OS drive as read-only..."},
               {1, 57, 0.065, "Preparing to copy update file..."},
               {1, 201, 0.95, "Finalizing update..."},
               {1, 202, 1.0, "Update complete!"},
               {1, 251, 0.95, "Finalizing full update..."}};
  for (const auto& c : cases) {
    k5::update::UpdateProgress progress;
    progress.set_type(c.type);
    progress.set_progress(c.progress);
    // Every case carries the same message, so a different text in the result can only have been
    // chosen by the stage code.
    progress.set_message("printer says");
    const auto shown = kv::updateProgressDisplay(progress, texts);
    // The fractions are computed in floating point, so they are compared with a tolerance; the
    // case's codes are printed because the loop has no other trace.
    EXPECT_NEAR(shown.fraction, c.fraction, 1e-9) << c.type << "/" << c.progress;
    EXPECT_EQ(shown.text, c.text) << c.type << "/" << c.progress;
  }
}

TEST(FirmwareUpdateProgressView, SpinnerUntilTheFirstReportThenStageAndBar) {
  QWidget host;
  new kv::AppLocalizationsScope(QStringLiteral("en"), &host);
  ProgressPrinter printer;
  // Built before any report has come in, which is the state that shows the spinner.
  auto* view = new kv::FirmwareUpdateProgressView(&printer, &host);
  EXPECT_FALSE(view->showsProgress());
  // The message is empty, so the stage text below has to come from the code. The bar counts in
  // thousandths: a fraction of 0.5 becomes 500.
  printer.report(1, 150, "");
  EXPECT_TRUE(view->showsProgress());
  EXPECT_EQ(view->stageLabel()->text(), "Copying update file (50%)...");
  EXPECT_EQ(view->bar()->value(), 500);
  // Type 0 shows the printer's own message, and progress 100 is its zero point. The bar falls from
  // 500 back to 0: it follows the latest report and does not hold its highest value.
  printer.report(0, 100, "Flashing");
  EXPECT_EQ(view->stageLabel()->text(), "Flashing");
  EXPECT_EQ(view->bar()->value(), 0);
}

}  // namespace
}  // namespace kv::test
