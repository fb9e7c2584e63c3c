/*
 * Replaces four QTest checks with versions that record a gtest failure at the calling line and
 * then leave the enclosing function. QTest comes in before its macros are undefined, so a later
 * include of it is skipped and cannot bring its own definitions back. Because a check ends in a
 * plain `return`, it fits only functions and lambdas that return void, and a failure inside a
 * helper does not stop the helper's caller.
 */
#pragma once
// Every Qt test executable includes this first (forced by the test main libraries): QTest's checks,
// and so QTRY_VERIFY / QTRY_COMPARE, fail the running gtest test. Outside a QTest run they would
// only return from the function, and the test would pass.
#include <QTest>

#include <gtest/gtest.h>

#undef QVERIFY
// The cast also accepts types whose conversion to bool is explicit, such as std::optional.
#define QVERIFY(statement)                                                      \
  do {                                                                          \
    if (!static_cast<bool>(statement)) {                                        \
      ADD_FAILURE_AT(__FILE__, __LINE__) << "QVERIFY(" #statement ") is false"; \
      return;                                                                   \
    }                                                                           \
  } while (false)

#undef QVERIFY2
// The description is evaluated only once the check has failed.
#define QVERIFY2(statement, description)                                                            \
  do {                                                                                              \
    if (!static_cast<bool>(statement)) {                                                            \
      ADD_FAILURE_AT(__FILE__, __LINE__) << "QVERIFY2(" #statement ") is false: " << (description); \
      return;                                                                                       \
    }                                                                                               \
  } while (false)

#undef QCOMPARE
// Compares with plain ==, so doubles get no tolerance: 0.1 + 0.2 against 0.3 fails. A failure
// evaluates both arguments again for the message.
#define QCOMPARE(actual, expected)                                                        \
  do {                                                                                    \
    if (!((actual) == (expected))) {                                                      \
      ADD_FAILURE_AT(__FILE__, __LINE__) << "QCOMPARE(" #actual ", " #expected "): "      \
                                         << ::testing::PrintToString(actual)              \
                                         << " != " << ::testing::PrintToString(expected); \
      return;                                                                             \
    }                                                                                     \
  } while (false)

#undef QFAIL
#define QFAIL(message)                               \
  do {                                               \
    ADD_FAILURE_AT(__FILE__, __LINE__) << (message); \
    return;                                          \
  } while (false)
