#include "core/SecureCredentialStore.h"

#include <gtest/gtest.h>

#include "core/LegacyCredentialCopies.h"
#include "platform/PlatformUUID.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/InMemoryUserDefaults.h"

namespace quillora {
namespace {

using foundation::Bytes;
using foundation::utf8Bytes;
using platform::GenericPasswordItem;
using platform::KeychainStatus;

using testing::kDeviceIdentifier;
using testing::legacyCopy;

TEST(SecureCredentialStoreKeyTest, KeysAreTrimmedAndLowerCased)
{
    EXPECT_EQ(SecureCredentialStore::normalizedKey(" Cloud-OpenAI "), "cloud-openai");
    EXPECT_EQ(SecureCredentialStore::normalizedKey("\n\tcloud-grok\r\n"), "cloud-grok");
    EXPECT_EQ(SecureCredentialStore::normalizedKey("   "), "default");
    EXPECT_EQ(SecureCredentialStore::normalizedKey(""), "default");
    EXPECT_EQ(SecureCredentialStore::normalizedKey("\u00a0ÄPFEL\u2003"), "äpfel");
}

// Keychain failures, scripted on the in-memory keychain.
class SecureCredentialStoreFailureTest : public ::testing::Test {
protected:
    using Operation = platform::InMemoryKeychain::Operation;

    platform::InMemoryKeychain keychain_;
    platform::InMemoryUserDefaults defaults_;
    SecureCredentialStore store_{keychain_, defaults_, [] { return std::string(kDeviceIdentifier); }};
    const GenericPasswordItem item_{std::string(SecureCredentialStore::service), "cloud-openai"};
};

TEST_F(SecureCredentialStoreFailureTest, OnlyAMissingItemLeadsToTheLegacyCopy)
{
    defaults_.set("quillora.secure.cloud-openai", legacyCopy("sk-legacy"));
    for (const KeychainStatus status : {KeychainStatus::interactionNotAllowed, KeychainStatus::failure}) {
        keychain_.setFailure(Operation::copy, status);
        EXPECT_EQ(store_.read("cloud-openai"), std::nullopt);
        EXPECT_TRUE(defaults_.contains("quillora.secure.cloud-openai"));
        EXPECT_EQ(keychain_.storedSecret(item_), std::nullopt);
    }
    keychain_.setFailure(Operation::copy, std::nullopt);
    EXPECT_EQ(store_.read("cloud-openai"), utf8Bytes("sk-legacy"));
}

TEST_F(SecureCredentialStoreFailureTest, HasValueAnswersWithoutReadingTheSecret)
{
    keychain_.setFailure(Operation::copy, KeychainStatus::interactionNotAllowed);  // a locked keyring
    ASSERT_EQ(keychain_.addItem(item_, utf8Bytes("sk-locked")), KeychainStatus::success);
    EXPECT_TRUE(store_.hasValue("cloud-openai"));
    EXPECT_EQ(store_.read("cloud-openai"), std::nullopt);

    keychain_.setFailure(Operation::find, KeychainStatus::failure);
    EXPECT_FALSE(store_.hasValue("cloud-openai"));
    defaults_.set("quillora.secure.cloud-openai", legacyCopy("sk-legacy"));
    EXPECT_FALSE(store_.hasValue("cloud-openai")) << "an unreachable keychain is not a missing item";
}

TEST_F(SecureCredentialStoreFailureTest, AFailedWriteReturnsFalseAndKeepsTheLegacyCopy)
{
    defaults_.set("quillora.secure.cloud-openai", legacyCopy("sk-legacy"));
    keychain_.setFailure(Operation::add, KeychainStatus::failure);
    EXPECT_FALSE(store_.write(utf8Bytes("sk-new"), "cloud-openai"));
    EXPECT_TRUE(defaults_.contains("quillora.secure.cloud-openai"));

    keychain_.setFailure(Operation::add, std::nullopt);
    ASSERT_EQ(keychain_.addItem(item_, utf8Bytes("sk-old")), KeychainStatus::success);
    keychain_.setFailure(Operation::update, KeychainStatus::interactionNotAllowed);
    EXPECT_FALSE(store_.write(utf8Bytes("sk-new"), "cloud-openai"));
    EXPECT_EQ(keychain_.storedSecret(item_), utf8Bytes("sk-old"));
    EXPECT_TRUE(defaults_.contains("quillora.secure.cloud-openai"));
}

TEST_F(SecureCredentialStoreFailureTest, ALegacyCopyThatCannotMoveIsReturnedAtEveryRead)
{
    defaults_.set("quillora.secure.cloud-openai", legacyCopy("sk-legacy"));
    keychain_.setFailure(Operation::add, KeychainStatus::failure);
    EXPECT_EQ(store_.read("cloud-openai"), utf8Bytes("sk-legacy"));
    EXPECT_EQ(store_.read("cloud-openai"), utf8Bytes("sk-legacy"));
    EXPECT_TRUE(defaults_.contains("quillora.secure.cloud-openai"));

    keychain_.setFailure(Operation::add, std::nullopt);
    EXPECT_EQ(store_.read("cloud-openai"), utf8Bytes("sk-legacy"));
    EXPECT_FALSE(defaults_.contains("quillora.secure.cloud-openai"));
    EXPECT_EQ(keychain_.storedSecret(item_), utf8Bytes("sk-legacy"));
}

TEST_F(SecureCredentialStoreFailureTest, DeleteRemovesTheLegacyCopyEvenWhenTheKeychainFails)
{
    ASSERT_EQ(keychain_.addItem(item_, utf8Bytes("sk")), KeychainStatus::success);
    defaults_.set("quillora.secure.cloud-openai", legacyCopy("sk-legacy"));
    keychain_.setFailure(Operation::remove, KeychainStatus::failure);
    store_.deleteValue("cloud-openai");
    EXPECT_FALSE(defaults_.contains("quillora.secure.cloud-openai"));
}

TEST(SecureCredentialStoreMachineTest, TheDefaultDeviceIdentifierIsTheMachines)
{
    // A copy sealed to this machine opens through the default identifier reader.
    platform::InMemoryKeychain keychain;
    platform::InMemoryUserDefaults defaults;
    const SecureCredentialStore store(keychain, defaults);
    const std::optional<std::string> machine = platform::platformUUIDString();
    defaults.set("quillora.secure.cloud-grok",
                 legacyCopy("sk-grok", machine ? std::optional<std::string_view>(*machine) : std::nullopt));
    EXPECT_EQ(store.read("cloud-grok"), utf8Bytes("sk-grok"));
}

}  // namespace
}  // namespace quillora
