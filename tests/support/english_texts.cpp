// Widgets take their texts from the nearest scope; one on the application object serves all tests.
// The printer models build their previews from the kit, as start-up installs it.
#include "controls/kit_printer_views.h"
#include "l10n/app_localizations_scope.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

class EnglishTexts : public ::testing::Environment {
 public:
  void SetUp() override {
    new kv::AppLocalizationsScope(QStringLiteral("en"), QCoreApplication::instance());
    kv::installKitPrinterViews();
  }
};

[[maybe_unused]] ::testing::Environment* const kEnglish = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

}  // namespace
}  // namespace kv::test
