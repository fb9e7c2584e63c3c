#include "printer/printer_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kv::test {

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
  kv::DisconnectedPrinterModel model;
  EXPECT_FALSE(model.connected());
  EXPECT_FALSE(model.isFirmwareAtLeast("0.0.1"));
}

}  // namespace kv::test
