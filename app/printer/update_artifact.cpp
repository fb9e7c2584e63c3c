/*
 * Turns a JSON record into an update artifact: seven keys are checked for presence and type before
 * three of them are copied out.
 */
#include "printer/update_artifact.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace kv {

namespace {

// JSON has one number type; an integer key must hold a whole number.
bool isInteger(const QJsonValue& value) {
  if (!value.isDouble()) return false;
  const double number = value.toDouble();
  // 3.0 passes and 3.5 does not; infinity equals its own floor, so it needs the separate test.
  return std::isfinite(number) && std::floor(number) == number;
}

}  // namespace

std::optional<UpdateArtifact> UpdateArtifact::fromJson(const QJsonObject& record) {
  for (const char* key : {"artifact_id", "timestamp"}) {
    // A missing key reads as undefined, which is not a number, and fails here too.
    if (!isInteger(record.value(QLatin1String(key)))) return std::nullopt;
  }
  for (const char* key : {"artifact_type", "change_log", "version", "version_type", "link"}) {
    if (!record.value(QLatin1String(key)).isString()) return std::nullopt;
  }
  return UpdateArtifact{record.value(QLatin1String("change_log")).toString(),
                        record.value(QLatin1String("version")).toString(),
                        record.value(QLatin1String("link")).toString()};
}

}  // namespace kv
