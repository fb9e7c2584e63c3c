#pragma once
// Enumerations of image preparation that the settings keep by index.
#include <QString>

#include <array>

namespace kv {

// Also the names of the profile folders in the documents directory.
enum class ICCProfileKind { rgb = 0, cmyk = 1, output = 2 };
inline constexpr std::array<ICCProfileKind, 3> kIccProfileKinds{ICCProfileKind::rgb, ICCProfileKind::cmyk,
                                                                ICCProfileKind::output};
inline QString iccProfileKindName(ICCProfileKind kind) {
  switch (kind) {
    case ICCProfileKind::rgb:
      return QStringLiteral("rgb");
    case ICCProfileKind::cmyk:
      return QStringLiteral("cmyk");
    case ICCProfileKind::output:
      return QStringLiteral("output");
  }
  return {};
}

enum class Channel { cyan = 0, magenta = 1, yellow = 2, key = 3, fifth = 4 };
inline constexpr std::array<Channel, 5> kChannels{Channel::cyan, Channel::magenta, Channel::yellow, Channel::key,
                                                  Channel::fifth};

enum class ProcessAction { save = 0, upload = 1, saveAndUpload = 2 };
inline constexpr int kProcessActionCount = 3;

}  // namespace kv
