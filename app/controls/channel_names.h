#pragma once
// The localized name of an ink channel ("Cyan" … "White"), as every screen writes a channel out
// in full. The short forms (the letters of the ink bars, the first two letters of a print mode's
// toggles, the flush commands' names) are their screens' own.
#include "foundation/prepare_types.h"
#include "printer/proto/k5_globals.pb.h"

#include <QString>

namespace kv {

class AppLocalizations;

// A value past the key channel names the fifth.
QString channelName(k5::globals::InkChannel channel, const AppLocalizations& texts);
// The application's own channel numbers are the printer's.
inline QString channelName(Channel channel, const AppLocalizations& texts) {
  return channelName(static_cast<k5::globals::InkChannel>(channel), texts);
}

}  // namespace kv
