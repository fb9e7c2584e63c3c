#include "prepare/prepare_install.h"

#include "foundation/app_settings.h"
#include "foundation/platform/platform.h"
#include "foundation/service_locator.h"
#include "prepare/page/file_selection_page.h"
#include "prepare/dialogs/icc_profiles.h"
#include "prepare/store/prepare_state.h"

#include <QFileInfo>

#include <array>

namespace kv {

namespace {

struct InstalledProfile {
  const char* file;
  ICCProfileKind kind;
};
// The kind's default profile first, then any further one of the same kind.
constexpr std::array<InstalledProfile, 4> kInstalledProfiles{{
    {"sRGB.icc", ICCProfileKind::rgb},
    {"coated_FOGRA39.icc", ICCProfileKind::cmyk},
    {"K5_600x720_Bi_V1.icc", ICCProfileKind::output},
    {"K5_alternative.icc", ICCProfileKind::output},
}};

}  // namespace

void installDefaultIccProfiles(const QString& assetRoot, const QString& documents) {
  requireDocumentsDirectory(documents);
  for (const auto& profile : kInstalledProfiles) {
    const QString relative = iccProfileKindName(profile.kind) + QLatin1Char('/') + QLatin1String(profile.file);
    if (QFileInfo::exists(documents + QLatin1Char('/') + relative)) continue;
    installAssetFile(assetRoot, documents, QStringLiteral("iccs/") + relative, relative);
  }
}

void installPrepare(InstallContext& context) {
  context.locator.registerSingleton<PrepareState>(std::make_unique<PrepareState>());
  // The profile store lists the folders only once a screen asks for it.
  std::shared_ptr<platform::DirectoryLocator> directories;
  if (context.plugins != nullptr) directories = context.plugins->get<platform::DirectoryLocator>();
  context.locator.registerSingleton<ICCProfiles>(
      std::make_unique<ICCProfiles>(directories ? directories->documentsDirectory() : QString()));
  if (context.setStepBody) {
    context.setStepBody(0, [](QWidget* parent) { return new FileSelectionPage({}, parent); });
  }
}

}  // namespace kv
