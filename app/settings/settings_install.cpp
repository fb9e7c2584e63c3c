#include "settings/settings_install.h"

#include "controls/immediate_adjustment_controls.h"
#include "foundation/app_settings.h"
#include "foundation/install_context.h"
#include "foundation/navigator.h"
#include "foundation/platform/platform.h"
#include "foundation/route_table.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/dialog_actions.h"
#include "settings/about/about_dialog.h"
#include "settings/updates/app_update_wrapper.h"
#include "settings/updates/file_download.h"
#include "settings/cloud/artifact_service.h"
#include "settings/pages/immediate_adjustments.h"
#include "settings/logs/log_page.h"
#include "settings/owner/owner_icon.h"
#include "settings/editor/printer_settings_editor.h"
#include "settings/updates/printer_update_dialog.h"
#include "settings/pages/settings_page.h"
#include "settings/updates/update_file.h"
#include "settings/tutorial/tutorial_view.h"
#include "printing/home/home_actions.h"
#include "printer/printer_model.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QPointer>

namespace kv {

void installSettings(InstallContext& context) {
  // The printer model is looked up at each apply: it is registered after this.
  context.locator.registerSingleton<PrinterSettingsEditor>(
      std::make_unique<PrinterSettingsEditor>(PrinterSettingsEditorStores{nullptr, &context.navigator}));
  context.routes.add(QStringLiteral("/settings"), [](QWidget* parent) { return new SettingsPage(parent); });
  context.routes.add(QStringLiteral("/logs"), [](QWidget* parent) { return new LogPage(parent); });
  auto adjustments = std::make_unique<ImmediateAdjustmentControls>();
  adjustments->wheelDiameterAdjuster = [](PrinterStores stores, QWidget* parent) -> QWidget* {
    return new WheelDiameterAdjuster(stores, parent);
  };
  adjustments->uvIntensitySlider = [](PrinterStores stores, QWidget* parent) -> QWidget* {
    return new UvIntensitySlider(stores, parent);
  };
  adjustments->openPrintStartPosition = [](k5::settings::PrintStartPosition current, PrinterStores stores,
                                           QWidget* origin) {
    const PrinterStores s = stores.resolved();
    openDialogFrom(origin, new PrintStartPositionSetting(current, s), s.navigator);
  };
  context.locator.registerSingleton<ImmediateAdjustmentControls>(std::move(adjustments));

  // The artifact service, and through it the printer model's firmware look-up (the model is
  // created after this) and the application's own update.
  AppSettings& settings = context.locator.get<AppSettings>();
  auto& service = context.locator.registerSingleton<ArtifactService>(
      std::make_unique<ArtifactService>(settings, context.locator.get<QNetworkAccessManager>()));
  if (context.plugins != nullptr) {
    if (const auto directories = context.plugins->get<platform::DirectoryLocator>()) {
      service.setCacheFolder(directories->cacheDirectory());
    }
  }
  // A download that an ended process cut short (killed, crashed) leaves its part; a normal close
  // removes it, and so does the next start.
  if (!service.cacheFolder().isEmpty()) {
    removeAbandonedDownload(QDir(service.cacheFolder()).filePath(QString::fromLatin1(PrinterUpdateDialog::kFileName)));
  }
  RootNavigator* navigator = &context.navigator;
  context.locator.registerSingleton<FirmwareArtifactSource>(
      std::make_unique<ServiceFirmwareSource>(service, [navigator](const UpdateArtifact& artifact) {
        // An offer made before the window exists waits for it.
        navigator->whenContextReady([navigator, artifact](QWidget*) {
          PrinterUpdateDialogStores services;
          services.navigator = navigator;
          PrinterUpdateDialog::open(artifact, true, services);
        });
      }));
  auto& appUpdate =
      context.locator.registerSingleton<AppUpdateController>(std::make_unique<AppUpdateController>(settings, service));
  if (!service.cacheFolder().isEmpty()) removeAbandonedDownload(appUpdate.installerPath());
  // Update files dropped or opened on the preparation screen.
  UpdateFileStores updates;
  updates.navigator = navigator;
  context.locator.registerSingleton<UpdateFileReader>(std::make_unique<AppUpdateFileReader>(updates));
}

void installSettingsIntoHome(InstallContext& context) {
  auto& actions = context.locator.get<HomeActions>();
  actions.ownerIcon = [](QWidget* parent) { return new OwnerIcon(parent); };
  actions.showAbout = [](QWidget* context, bool connected) { showAboutAppDialog(context, connected); };
  ServiceLocator* locator = &context.locator;
  RootNavigator* navigator = &context.navigator;
  // The printer's own pending update: the install question.
  actions.installUpdate = [locator, navigator](QWidget*, const k5::update::UpdateDetected&) {
    InstallUpdateDialog::open(locator->get<PrinterModel>(), navigator);
  };
  // The cloud's newer firmware: chosen from the menu, only its buttons close it.
  actions.downloadUpdate = [locator, navigator](QWidget*, const UpdateArtifact& artifact) {
    PrinterUpdateDialogStores services;
    services.printer = &locator->get<PrinterModel>();
    services.settings = &locator->get<AppSettings>();
    services.navigator = navigator;
    PrinterUpdateDialog::open(artifact, false, services);
  };
  actions.startTutorial = [](QWidget* from) {
    if (TutorialViewState* state = TutorialView::stateOf(from)) scheduleTutorialStart(*state);
  };
}

}  // namespace kv
