#pragma once
// How a value is kept under a preference key. The preference file keeps each value's type
// ("bool", "int", "int64", "string"), so a form always writes the same type and reads only its
// own: a stored value of another type, or outside the form's range, reads as none. The stores
// that keep preferences (AppSettings, PrintOptionsModel) declare each of their keys once, as a
// Key in a table of their own.
#include "foundation/platform/platform.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace kv::preferences {

// The stored number when it is an integer of any width that fits 64 bits.
std::optional<qint64> readInteger(const platform::PreferenceStore& store, const QString& key);
std::optional<bool> readFlag(const platform::PreferenceStore& store, const QString& key);
std::optional<QString> readText(const platform::PreferenceStore& store, const QString& key);

struct Flag {
  using Value = bool;
  static std::optional<bool> read(const platform::PreferenceStore& store, const QString& key) {
    return readFlag(store, key);
  }
  static QVariant stored(bool value) { return value; }
};

struct Text {
  using Value = QString;
  static std::optional<QString> read(const platform::PreferenceStore& store, const QString& key) {
    return readText(store, key);
  }
  static QVariant stored(const QString& value) { return value; }
};

// An integer within low..high, held as a T and written as a `Written`.
template <typename T, qint64 low, qint64 high, typename Written = T>
struct Bounded {
  using Value = T;
  static std::optional<T> read(const platform::PreferenceStore& store, const QString& key) {
    const auto value = readInteger(store, key);
    if (!value || *value < low || *value > high) return std::nullopt;
    return static_cast<T>(*value);
  }
  static QVariant stored(T value) { return QVariant::fromValue(static_cast<Written>(value)); }
};

// A number within the range of int, written as an int.
using SmallNumber = Bounded<int, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()>;

// A 64-bit number, written as a `Written`.
template <typename Written>
using Number = Bounded<qint64, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), Written>;

// An enum by its index in declaration order, written as an int; an index outside the enum (only
// possible after outside editing) reads as none.
template <typename Enum, int count>
struct Index {
  using Value = Enum;
  static std::optional<Enum> read(const platform::PreferenceStore& store, const QString& key) {
    const auto index = Bounded<int, 0, count - 1>::read(store, key);
    if (!index) return std::nullopt;
    return static_cast<Enum>(*index);
  }
  static QVariant stored(Enum value) { return static_cast<int>(value); }
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// One preference key: its name, its form, the field of `Holder` that keeps its value, the value
// while the key is absent or unreadable, and the value before the first load (by default the
// same). An optional value is none while the key is absent, and writing none removes the key.
template <typename Form, typename Holder, typename T>
struct Key {
  const char* name;
  T Holder::*field;
  T absent{};
  T created = absent;

  QString key() const { return QLatin1String(name); }

  // The stored value, else `absent`; a stored value that the form does not read is handed to
  // `refused` first.
  template <typename Refused>
  T read(const platform::PreferenceStore& store, Refused&& refused) const {
    if (auto value = Form::read(store, key())) return T(std::move(*value));
    if (const auto stored = store.value(key())) refused(*stored);
    return absent;
  }
  T read(const platform::PreferenceStore& store) const {
    return read(store, [](const QVariant&) {});
  }

  // Starts the write of `value` (none removes the key); nothing without a store.
  void write(platform::PreferenceStore* store, const T& value) const {
    if (store == nullptr) return;
    if constexpr (IsOptional<T>::value) {
      if (value) {
        store->setValue(key(), Form::stored(*value));
      } else {
        store->remove(key());
      }
    } else {
      store->setValue(key(), Form::stored(value));
    }
  }
};

}  // namespace kv::preferences
