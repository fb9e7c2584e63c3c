/*
 * Picks the text anew from the given localizations on each call and keeps nothing, so after a
 * language change callers must ask again to show the new name.
 */
#include "controls/channel_names.h"

#include "l10n/app_localizations.h"

namespace kv {

QString channelName(k5::globals::InkChannel channel, const AppLocalizations& texts) {
  switch (channel) {
    case k5::globals::CYAN:
      return texts.general_color_channel_cyan();
    case k5::globals::MAGENTA:
      return texts.general_color_channel_magenta();
    case k5::globals::YELLOW:
      return texts.general_color_channel_yellow();
    case k5::globals::KEY:
      return texts.general_color_channel_key();
    default:
      return texts.general_color_channel_fifth();
  }
}

}  // namespace kv
