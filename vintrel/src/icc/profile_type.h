#pragma once
#include <string_view>

namespace vintrel {

// Which profile of a transform an ICC error concerns.
enum class ProfileType { Source, Device };

// "Input" or "Output".
constexpr std::string_view profile_type_display(ProfileType t) { return t == ProfileType::Source ? "Input" : "Output"; }
// The variant name.
constexpr std::string_view profile_type_debug(ProfileType t) { return t == ProfileType::Source ? "Source" : "Device"; }

}  // namespace vintrel
