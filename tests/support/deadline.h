#pragma once
// How long a test waits for a condition: long enough that a busy machine cannot miss it; the wait
// returns as soon as the condition holds, so it is never waited out when all is well.
namespace kv::test {

inline constexpr int kConditionDeadlineMs = 30000;

}  // namespace kv::test
