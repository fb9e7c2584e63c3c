/*
 * Decides whether a candidate version is above, or at least equal to, the current one. Each text
 * is cut at "+", split at the dots and read as three integers, which are then compared from the
 * first to the last.
 */
#include "foundation/version.h"

#include <QStringList>

#include <array>
#include <optional>

namespace kv {

namespace {

// Empty parts are kept, so "1..3" yields an empty middle part that parseParts rejects.
QStringList versionParts(const QString& text) {
  const qsizetype plus = text.indexOf(QLatin1Char('+'));
  return (plus >= 0 ? text.left(plus) : text).split(QLatin1Char('.'));
}

std::optional<std::array<qint64, 3>> parseParts(const QStringList& parts) {
  if (parts.size() < 3) return std::nullopt;
  std::array<qint64, 3> numbers{};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    numbers[static_cast<size_t>(i)] = parts[i].toLongLong(&ok);
    if (!ok) return std::nullopt;
  }
  return numbers;
}

// <0, 0, >0 as candidate is below, equal, above current; nullopt when the candidate is malformed.
std::optional<int> compareVersions(const QString& current, const QString& candidate) {
  const QStringList candidateParts = versionParts(candidate);
  if (candidateParts.size() != 3) return std::nullopt;
  const auto next = parseParts(candidateParts);
  if (!next) return std::nullopt;
  const auto now = parseParts(versionParts(current));
  if (!now) throw std::invalid_argument("malformed version: " + current.toStdString());
  // Arrays compare number by number, so 1.10.0 is above 1.9.0.
  if (*next < *now) return -1;
  if (*next > *now) return 1;
  return 0;
}

}  // namespace

bool isNewerVersion(const QString& current, const QString& candidate) {
  const auto order = compareVersions(current, candidate);
  return order && *order > 0;
}

bool isNewerOrSameVersion(const QString& current, const QString& candidate) {
  const auto order = compareVersions(current, candidate);
  return order && *order >= 0;
}

}  // namespace kv
