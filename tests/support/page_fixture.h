#pragma once
// Settings loaded from a fake preference store in a temporary folder, as the screen tests use them.
#include "support/fakes.h"
#include "support/recording_printer_model.h"

#include "foundation/app_settings.h"
#include "foundation/navigator.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kv::test {

struct LoadedSettings {
  QTemporaryDir dir;
  std::shared_ptr<FakePreferenceStore> prefs = std::make_shared<FakePreferenceStore>();
  kv::RootNavigator navigator;
  std::unique_ptr<kv::AppSettings> settings = std::make_unique<kv::AppSettings>();

  // `values` are in the store before the load.
  explicit LoadedSettings(const QMap<QString, QVariant>& values = {}) {
    prefs->values = values;
    prefs->values.insert("agreedToTermsVersion", 1);
    kv::SettingsEnvironment env;
    env.preferences = prefs;
    env.documentsDirectory = dir.path() + "/Documents/korVane";
    env.platformLocaleName = "en_US";
    env.appVersion = "1.0.0";
    env.assetRoot = makeAssets(dir.path());
    settings->loadSettings(env);
    prefs->clearLog();
  }
};

}  // namespace kv::test
