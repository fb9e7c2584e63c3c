// Widgets take their texts from the nearest scope; one on the application object serves all tests.
#include "l10n/app_localizations_scope.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

class EnglishTexts : public ::testing::Environment {
 public:
  void SetUp() override { new kv::AppLocalizationsScope(QStringLiteral("en"), QCoreApplication::instance()); }
};

[[maybe_unused]] ::testing::Environment* const kEnglish = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

}  // namespace
}  // namespace kv::test
