/*
 * Gathers licence entries lazily: callers add source functions to one process-wide registry, and
 * collect() runs them anew on each call, keeping no results.
 */
#include "foundation/licenses.h"

#include <QFile>

#include <stdexcept>

namespace kv {

std::vector<LicenseEntry> LicenseRegistry::collect() const {
  std::vector<LicenseEntry> entries;
  for (const auto& source : sources_) {
    for (auto& entry : source()) entries.push_back(std::move(entry));
  }
  return entries;
}

LicenseRegistry& licenseRegistry() {
  // Never deleted, so it stays usable while static objects are destroyed at exit.
  static auto* registry = new LicenseRegistry;
  return *registry;
}

std::vector<LicenseEntry> registerFontLicense(const QString& assetRoot) {
  QFile file(assetRoot + QStringLiteral("/fonts/OFL.txt"));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Missing asset assets/fonts/OFL.txt");
  return {LicenseEntry{{QStringLiteral("Barlow")}, QString::fromUtf8(file.readAll())}};
}

}  // namespace kv
