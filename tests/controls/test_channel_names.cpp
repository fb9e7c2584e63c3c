// The one mapping from an ink channel to its localized name, by the printer's channel and by the
// application's own, in two languages.
#include "controls/channel_names.h"

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::test {
namespace {

TEST(ChannelNames, EachChannelHasItsTextAndAnyLaterValueIsTheFifth) {
  struct Case {
    const char* locale;
    std::vector<QString> names;
  };
  const std::vector<Case> cases{
      {"en", {"Cyan", "Magenta", "Yellow", "Key (Black)", "White"}},
      {"de", {"Cyan", "Magenta", "Gelb", "Key (Schwarz)", "Weiß"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const auto texts = lookupAppLocalizations(QString::fromLatin1(c.locale));
    ASSERT_TRUE(texts);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(channelName(static_cast<k5::globals::InkChannel>(i), *texts), c.names[static_cast<size_t>(i)]) << i;
      EXPECT_EQ(channelName(kChannels[static_cast<size_t>(i)], *texts), c.names[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(channelName(static_cast<k5::globals::InkChannel>(7), *texts), c.names.back());
  }
}

}  // namespace
}  // namespace kv::test
