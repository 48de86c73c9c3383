#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/Keychain.h"

namespace quillora::testing {

// The keychains that keychain-backed tests run against: the in-memory one, and the desktop's
// Secret Service. The latter runs only inside tests/support/with-test-keyring.sh, which starts
// a private session bus and a throwaway keyring (CTest runs the "*/SecretService" tests that
// way), so that tests never touch the user's own keyring.
enum class KeychainKind { inMemory, secretService };

std::string keychainKindName(KeychainKind kind);
inline void PrintTo(KeychainKind kind, std::ostream* out) { *out << keychainKindName(kind); }

// A test run once per keychain kind, on a fresh keychain_; skipped, with the reason, where
// the kind is unavailable. Instantiate with keychainKinds().
class KeychainUnderTest : public ::testing::TestWithParam<KeychainKind> {
protected:
    void SetUp() override;

    std::unique_ptr<platform::Keychain> keychain_;
};

inline auto keychainKinds() { return ::testing::Values(KeychainKind::inMemory, KeychainKind::secretService); }
inline std::string keychainKindTestName(const ::testing::TestParamInfo<KeychainKind>& info)
{
    return keychainKindName(info.param);
}

}  // namespace quillora::testing
