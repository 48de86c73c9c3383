#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace quillora::testing {

// True when QUILLORA_REQUIRE_FULL_TESTS=1 (scripts/test sets it under CI): every test must
// run, and a missing system component is a failure rather than a reason to skip.
inline bool fullTestsRequired()
{
    const char* value = std::getenv("QUILLORA_REQUIRE_FULL_TESTS");
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace quillora::testing

// Ends the current test because a system component it needs is missing: the test is skipped
// with `reason`, or fails with it when full tests are required, so that a machine lacking a
// dictionary, a keyring daemon or a display cannot pass for one that ran everything.
// `reason` is anything a GoogleTest message accepts. Call it from a test body or SetUp, not
// from SetUpTestSuite: GoogleTest reports the tests of a suite whose set-up failed as
// skipped, which CTest then counts as skips.
#define QUILLORA_MISSING_COMPONENT(reason)                                                                             \
    do {                                                                                                               \
        if (::quillora::testing::fullTestsRequired()) {                                                                \
            GTEST_FAIL() << (reason) << " (QUILLORA_REQUIRE_FULL_TESTS=1 turns this skip into a failure)";             \
        }                                                                                                              \
        GTEST_SKIP() << (reason);                                                                                      \
    } while (false)
