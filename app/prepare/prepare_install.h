#pragma once
#include "foundation/install_context.h"

#include <QString>

namespace kv {

// Registers the preparation store and gives the print-file step its preparation panel.
void installPrepare(InstallContext& context);

// Copies each default ICC profile that is missing from its kind's folder of the documents
// directory out of the assets ("iccs/<kind>/<file>"); a profile already there is kept. Start-up
// runs it before the settings load, which keeps a stored profile path only while its file
// exists. Throws StartupError.
void installDefaultIccProfiles(const QString& assetRoot, const QString& documents);

}  // namespace kv
