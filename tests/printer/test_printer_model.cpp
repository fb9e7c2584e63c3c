/*
 * Checks three things the printer model answers for: which firmware versions it accepts, how
 * device events become dialogs and signals, and how the printer's HTTP addresses are built. An
 * event passed to handleDeviceEvent goes to the installed dialogs first, and its signal follows
 * only when they answer true. The address test works on the process-wide service locator, so it
 * resets it at both ends.
 */
#include "printer/printer_model.h"

#include "foundation/app_settings.h"
#include "foundation/service_locator.h"

#include <QSignalSpy>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

namespace kv::test {

// Both bounds are inclusive and the parts compare as numbers: 2.1.21 passes for a required 2.1.3,
// though as text it would sort below it. Anything but three plain numbers is refused, so "", "2.1"
// and "v2.1.4" all fail.
TEST(PrinterModel, FirmwareMustLieBetweenTheRequiredAndTheNewestKnown) {
  struct Case {
    const char* required;
    const char* reported;
    bool ok;
  } cases[] = {{"2.1.3", "2.1.3", true},   {"2.1.3", "2.1.21", true},  {"2.1.3", "2.1.22", false},
               {"2.1.21", "2.1.9", false}, {"2.1.3", "2.10.0", false}, {"2.1.3", "", false},
               {"2.1.3", "2.1", false},    {"2.1.3", "v2.1.4", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(kv::PrinterModel::firmwareSatisfies(c.required, c.reported), c.ok) << c.required << " " << c.reported;
  }
  // With no printer connected even the lowest requirement fails.
  kv::DisconnectedPrinterModel model;
  EXPECT_FALSE(model.connected());
  EXPECT_FALSE(model.isFirmwareAtLeast("0.0.1"));
}

}  // namespace kv::test

namespace kv::test {
namespace {

// Records what the model asks it to show; answers as told.
class RecordingDialogs : public PrinterDialogs {
 public:
  // The token is noted before the answer, so a refused error is recorded too.
  bool showError(const PrinterError& error) override {
    errors << error.token;
    return screen;
  }
  bool showUpdateFinished() override {
    ++finished;
    return screen;
  }
  // False plays the case where there is nothing to show a dialog on.
  bool screen = true;
  QStringList errors;
  int finished = 0;
};

k5::DeviceEvent errorEvent(const std::string& token) {
  k5::DeviceEvent event;
  event.mutable_errorevent()->set_errortoken(token);
  event.mutable_errorevent()->set_errorcontext("{}");
  return event;
}

}  // namespace

TEST(PrinterModel, TheEventDialogsAreTheInstalledOnesAndFailTheEventWithoutAScreen) {
  DisconnectedPrinterModel model;
  QSignalSpy reported(&model, &PrinterModel::errorReported);
  QSignalSpy finished(&model, &PrinterModel::updateFinished);
  k5::DeviceEvent done;
  // Touching the submessage marks it as present; it needs no fields.
  done.mutable_updatefinished();
  // Without dialogs the reports are only signalled.
  model.handleDeviceEvent(errorEvent("RootUnmounted"));
  model.handleDeviceEvent(done);
  EXPECT_EQ(reported.count(), 1);
  EXPECT_EQ(finished.count(), 1);

  auto dialogs = std::make_shared<RecordingDialogs>();
  // The test keeps its own share of the dialogs, so it can change their answer later on.
  model.setDialogs(dialogs);
  model.handleDeviceEvent(errorEvent("Motor.Stall"));
  model.handleDeviceEvent(done);
  EXPECT_EQ(dialogs->errors, QStringList{"Motor.Stall"});
  EXPECT_EQ(dialogs->finished, 1);
  EXPECT_EQ(reported.count(), 2);
  EXPECT_EQ(finished.count(), 2);

  dialogs->screen = false;
  // The exception leaves before the signal is emitted, so both counts stay at 2.
  EXPECT_THROW(model.handleDeviceEvent(errorEvent("RootUnmounted")), std::exception);
  EXPECT_THROW(model.handleDeviceEvent(done), std::exception);
  EXPECT_EQ(reported.count(), 2) << "nothing is reported that was not shown";
  EXPECT_EQ(finished.count(), 2);
}

TEST(PrinterModel, ThePrintersAddressesAreThoseOfTheRegisteredSettingsOnPort80) {
  serviceLocator().resetForTesting();
  DisconnectedPrinterModel model;
  EXPECT_FALSE(model.httpUrl("/logs").isValid()) << "no settings, no printer address";
  // The locator owns the settings, so this reference is good only until the closing reset.
  AppSettings& settings = serviceLocator().registerSingleton(std::make_unique<AppSettings>());
  ASSERT_TRUE(settings.setPrinterUrl("printer.local"));
  EXPECT_EQ(model.httpUrl("/logs").toString(QUrl::FullyEncoded), "http://printer.local/logs");
  EXPECT_EQ(model.httpUrl("/changelog").toString(QUrl::FullyEncoded), "http://printer.local/changelog");
  // The name is part of the path, where the space becomes %20. The id is a query value, where a
  // bare & would end it, hence %26.
  EXPECT_EQ(model.printFileDownloadUrl("my wall", "a&b").toString(QUrl::FullyEncoded),
            "http://printer.local/download/my%20wall.korvane?id=a%26b");
  // A changed address counts from the next question on.
  ASSERT_TRUE(settings.setPrinterUrl("10.0.0.7"));
  EXPECT_EQ(model.httpUrl("/update").toString(QUrl::FullyEncoded), "http://10.0.0.7/update");
  serviceLocator().resetForTesting();
}

}  // namespace kv::test
