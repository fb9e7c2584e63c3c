#pragma once
// Lets gtest show QString values as text in failure messages. Global, not in kv::test: gtest finds
// a type's PrintTo in the type's own namespace.
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
