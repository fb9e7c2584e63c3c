#pragma once
// A parsed version text ("2.1.21", "2.1", "3.0.0-rc.1+build5") ordered by semantic-versioning
// precedence: numbers compare numerically, a pre-release sorts below its release, build metadata
// is ignored. Missing minor and patch numbers read as 0.
#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

namespace kv {

class FirmwareVersion {
 public:
  // None for an empty text or a text that is not a version.
  static std::optional<FirmwareVersion> parse(const QString& text);

  quint64 major() const { return major_; }
  quint64 minor() const { return minor_; }
  quint64 patch() const { return patch_; }
  const QString& build() const { return build_; }

  friend std::strong_ordering operator<=>(const FirmwareVersion& a, const FirmwareVersion& b);
  // Equal in precedence: the build metadata plays no part.
  friend bool operator==(const FirmwareVersion& a, const FirmwareVersion& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }

 private:
  quint64 major_ = 0;
  quint64 minor_ = 0;
  quint64 patch_ = 0;
  QStringList preRelease_;
  QString build_;
};

}  // namespace kv
