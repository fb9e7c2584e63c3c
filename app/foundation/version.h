#pragma once
#include <QString>

#include <stdexcept>

namespace kv {

// Both texts lose everything from the first "+" on. A candidate that is not exactly three
// dot-separated integers is never newer. A current version whose first three parts are not
// integers throws std::invalid_argument.
bool isNewerVersion(const QString& current, const QString& candidate);
bool isNewerOrSameVersion(const QString& current, const QString& candidate);

}  // namespace kv
