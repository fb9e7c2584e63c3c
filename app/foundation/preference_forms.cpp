/*
 * Reads a stored preference only when its type id matches the wanted form, so QVariant's own
 * conversions never turn a text "1" into a number or a flag. An absent key and a value of another
 * type both give none; Key::read looks the key up again to tell them apart.
 */
#include "foundation/preference_forms.h"

#include "foundation/platform/platform.h"

namespace kv::preferences {

std::optional<qint64> readInteger(const platform::PreferenceStore& store, const QString& key) {
  const auto value = store.value(key);
  if (!value) return std::nullopt;
  switch (value->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return value->toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      const qulonglong number = value->toULongLong();
      // The largest qint64 is 9223372036854775807; one more would come out of the cast below as a
      // negative number.
      if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return std::nullopt;
      return static_cast<qint64>(number);
    }
    default:
      return std::nullopt;
  }
}

std::optional<bool> readFlag(const platform::PreferenceStore& store, const QString& key) {
  const auto value = store.value(key);
  if (!value || value->typeId() != QMetaType::Bool) return std::nullopt;
  return value->toBool();
}

std::optional<QString> readText(const platform::PreferenceStore& store, const QString& key) {
  const auto value = store.value(key);
  if (!value || value->typeId() != QMetaType::QString) return std::nullopt;
  return value->toString();
}

}  // namespace kv::preferences
