#include "support/linux/KeychainUnderTest.h"

#include "foundation/ProcessInfo.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "platform/sim/InMemoryKeychain.h"
#include "support/MissingComponent.h"

namespace quillora::testing {

std::string keychainKindName(KeychainKind kind)
{
    return kind == KeychainKind::inMemory ? "InMemory" : "SecretService";
}

void KeychainUnderTest::SetUp()
{
    if (GetParam() == KeychainKind::inMemory) {
        keychain_ = std::make_unique<platform::InMemoryKeychain>();
        return;
    }
    if (foundation::ProcessInfo::current().environmentValue("QUILLORA_TEST_KEYRING") != "1") {
        QUILLORA_MISSING_COMPONENT("Secret Service tests run only under tests/support/with-test-keyring.sh, which "
                                   "gives them a throwaway keyring");
    }
    if (const auto problem = platform::SecretServiceKeychain::availabilityProblem()) {
        QUILLORA_MISSING_COMPONENT("no usable Secret Service: " + *problem);
    }
    keychain_ = std::make_unique<platform::SecretServiceKeychain>();
}

}  // namespace quillora::testing
