#pragma once
// The licence registry that the about dialog's licence page reads. Entries are produced only
// when asked for.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kv {

struct LicenseEntry {
  QStringList packages;
  QString text;
};

class LicenseRegistry {
 public:
  using Source = std::function<std::vector<LicenseEntry>()>;
  void addLicense(Source source) { sources_.push_back(std::move(source)); }
  std::size_t sourceCount() const { return sources_.size(); }
  // Runs every source, in the order they were added.
  std::vector<LicenseEntry> collect() const;

 private:
  std::vector<Source> sources_;
};

LicenseRegistry& licenseRegistry();

// The licence of the Barlow font family: the asset "fonts/OFL.txt", line breaks as in the text.
// Throws std::runtime_error when the asset is missing.
std::vector<LicenseEntry> registerFontLicense(const QString& assetRoot = QStringLiteral(":/assets"));

}  // namespace kv
