#include "core/SecureCredentialStore.h"

#include <gtest/gtest.h>

#include "foundation/Crypto.h"
#include "platform/PlatformUUID.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "support/KeychainUnderTest.h"

namespace quillora {
namespace {

using foundation::Bytes;
using foundation::utf8Bytes;
using platform::GenericPasswordItem;
using platform::KeychainStatus;
namespace crypto = foundation::crypto;

constexpr std::string_view kDeviceIdentifier = "3d1219c7c4c5404aaa1f6d2a48adfda4";

// The key of the sealed copies older versions wrote, computed here from its definition with
// the exact salt and fallback identifier those versions used.
crypto::SymmetricKey legacyKey(std::optional<std::string_view> deviceIdentifier)
{
    const std::string identifier(deviceIdentifier.value_or("spare-lumen-pebble-oak-drifting"));
    return crypto::SymmetricKey::fromSha256(identifier + "birch-oxbow-tundra-marble-pike-q7");
}

Bytes legacyCopy(std::string_view secret, std::optional<std::string_view> deviceIdentifier = kDeviceIdentifier)
{
    return crypto::seal(utf8Bytes(secret), legacyKey(deviceIdentifier));
}

class SecureCredentialStoreTest : public testing::KeychainUnderTest {
protected:
    void SetUp() override
    {
        KeychainUnderTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        store_.emplace(*keychain_, defaults_, [this] { return deviceIdentifier_; });
    }

    void TearDown() override
    {
        if (store_) {
            for (const char* account : {"cloud-openai", "cloud-anthropic", "default"}) {
                store_->deleteValue(account);
            }
        }
    }

    std::optional<Bytes> keychainSecret(const std::string& account)
    {
        const auto copied = keychain_->copySecret({std::string(SecureCredentialStore::service), account});
        return copied.status == KeychainStatus::success ? std::optional(copied.secret) : std::nullopt;
    }

    platform::InMemoryUserDefaults defaults_;
    std::optional<std::string> deviceIdentifier_ = std::string(kDeviceIdentifier);
    std::optional<SecureCredentialStore> store_;
};

TEST_P(SecureCredentialStoreTest, KeysNameOneItemWhateverTheirCaseAndSurroundingBlanks)
{
    EXPECT_TRUE(store_->write(utf8Bytes("sk-one"), " Cloud-OpenAI \n"));
    EXPECT_EQ(store_->read("cloud-openai"), utf8Bytes("sk-one"));
    EXPECT_EQ(store_->read("CLOUD-OPENAI"), utf8Bytes("sk-one"));
    EXPECT_EQ(keychainSecret("cloud-openai"), utf8Bytes("sk-one"));

    EXPECT_TRUE(store_->write(utf8Bytes("sk-blank"), " \t\n"));
    EXPECT_EQ(keychainSecret("default"), utf8Bytes("sk-blank"));
    EXPECT_EQ(store_->read(""), utf8Bytes("sk-blank"));
    EXPECT_EQ(store_->read("cloud-anthropic"), std::nullopt);
}

TEST(SecureCredentialStoreKeyTest, KeysAreTrimmedAndLowerCased)
{
    EXPECT_EQ(SecureCredentialStore::normalizedKey(" Cloud-OpenAI "), "cloud-openai");
    EXPECT_EQ(SecureCredentialStore::normalizedKey("\n\tcloud-grok\r\n"), "cloud-grok");
    EXPECT_EQ(SecureCredentialStore::normalizedKey("   "), "default");
    EXPECT_EQ(SecureCredentialStore::normalizedKey(""), "default");
    EXPECT_EQ(SecureCredentialStore::normalizedKey("\u00a0ÄPFEL\u2003"), "äpfel");
}

TEST_P(SecureCredentialStoreTest, AWriteOverAnExistingKeyReplacesIt)
{
    ASSERT_TRUE(store_->write(utf8Bytes("sk-old"), "cloud-openai"));
    EXPECT_TRUE(store_->write(utf8Bytes("sk-new"), "Cloud-OpenAI"));
    EXPECT_EQ(store_->read("cloud-openai"), utf8Bytes("sk-new"));
}

TEST_P(SecureCredentialStoreTest, ALegacyCopyMovesIntoTheKeychainAtTheFirstRead)
{
    defaults_.set("quillora.secure.cloud-openai", legacyCopy("sk-legacy"));
    EXPECT_TRUE(store_->hasValue("cloud-openai"));
    EXPECT_TRUE(defaults_.contains("quillora.secure.cloud-openai")) << "hasValue moves nothing";
    EXPECT_EQ(keychainSecret("cloud-openai"), std::nullopt);

    EXPECT_EQ(store_->read(" Cloud-OpenAI"), utf8Bytes("sk-legacy"));
    EXPECT_EQ(keychainSecret("cloud-openai"), utf8Bytes("sk-legacy"));
    EXPECT_FALSE(defaults_.contains("quillora.secure.cloud-openai"));

    deviceIdentifier_ = "another machine";  // the second read cannot have used the copy
    EXPECT_EQ(store_->read("cloud-openai"), utf8Bytes("sk-legacy"));
    EXPECT_TRUE(store_->hasValue("cloud-openai"));
}

TEST_P(SecureCredentialStoreTest, ALegacyCopySealedUnderTheFallbackIdentifierOpensWhenNoneCanBeRead)
{
    deviceIdentifier_ = std::nullopt;
    defaults_.set("quillora.secure.cloud-anthropic", legacyCopy("sk-fallback", std::nullopt));
    EXPECT_EQ(store_->read("cloud-anthropic"), utf8Bytes("sk-fallback"));
    EXPECT_EQ(keychainSecret("cloud-anthropic"), utf8Bytes("sk-fallback"));
    EXPECT_FALSE(defaults_.contains("quillora.secure.cloud-anthropic"));
}

TEST_P(SecureCredentialStoreTest, ADamagedLegacyCopyIsDeletedOnlyWhenTheFailureIsCertain)
{
    struct Case {
        std::string name;
        Bytes stored;
        std::optional<std::string> deviceIdentifier;
        bool hasValue;
        bool kept;
    };
    Bytes tampered = legacyCopy("sk-legacy");
    tampered[14] ^= 0x01;
    const std::vector<Case> cases = {
        {"20 bytes", Bytes(20, 0x41), std::string(kDeviceIdentifier), false, false},
        {"27 bytes, identifier unread", Bytes(27, 0x41), std::nullopt, false, false},
        {"a box of another machine", legacyCopy("sk", "another machine"), std::string(kDeviceIdentifier), true, false},
        {"a changed byte", tampered, std::string(kDeviceIdentifier), true, false},
        {"28 bytes of noise", Bytes(28, 0x41), std::string(kDeviceIdentifier), true, false},
        // The identifier may be missing only this time; the copy must survive for a later read.
        {"this machine's box, identifier unread", legacyCopy("sk-legacy"), std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        defaults_.set("quillora.secure.cloud-openai", c.stored);
        deviceIdentifier_ = c.deviceIdentifier;
        EXPECT_EQ(store_->hasValue("cloud-openai"), c.hasValue) << c.name;
        EXPECT_EQ(store_->read("cloud-openai"), std::nullopt) << c.name;
        EXPECT_EQ(defaults_.contains("quillora.secure.cloud-openai"), c.kept) << c.name;
        EXPECT_EQ(keychainSecret("cloud-openai"), std::nullopt) << c.name;
    }
    deviceIdentifier_ = std::string(kDeviceIdentifier);
    EXPECT_EQ(store_->read("cloud-openai"), utf8Bytes("sk-legacy"))
        << "the kept copy opens once the identifier is read";
}

TEST_P(SecureCredentialStoreTest, AKeychainItemWinsOverALegacyCopy)
{
    ASSERT_TRUE(store_->write(utf8Bytes("sk-keychain"), "cloud-openai"));
    defaults_.set("quillora.secure.cloud-openai", legacyCopy("sk-legacy"));
    EXPECT_EQ(store_->read("cloud-openai"), utf8Bytes("sk-keychain"));
    EXPECT_TRUE(defaults_.contains("quillora.secure.cloud-openai"));
}

TEST_P(SecureCredentialStoreTest, WritingRemovesTheLegacyCopy)
{
    defaults_.set("quillora.secure.cloud-openai", legacyCopy("sk-legacy"));
    ASSERT_TRUE(store_->write(utf8Bytes("sk-new"), "cloud-openai"));
    EXPECT_FALSE(defaults_.contains("quillora.secure.cloud-openai"));
    EXPECT_EQ(store_->read("cloud-openai"), utf8Bytes("sk-new"));
}

TEST_P(SecureCredentialStoreTest, DeleteRemovesBothFormsAndIsQuietWhenRepeated)
{
    ASSERT_TRUE(store_->write(utf8Bytes("sk-keychain"), "cloud-openai"));
    defaults_.set("quillora.secure.cloud-openai", legacyCopy("sk-legacy"));
    defaults_.set("quillora.secure.cloud-anthropic", legacyCopy("sk-other"));

    store_->deleteValue(" CLOUD-OPENAI ");
    EXPECT_EQ(keychainSecret("cloud-openai"), std::nullopt);
    EXPECT_FALSE(defaults_.contains("quillora.secure.cloud-openai"));
    EXPECT_FALSE(store_->hasValue("cloud-openai"));
    EXPECT_EQ(store_->read("cloud-openai"), std::nullopt);
    EXPECT_TRUE(defaults_.contains("quillora.secure.cloud-anthropic"));

    store_->deleteValue("cloud-openai");
    EXPECT_FALSE(store_->hasValue("cloud-openai"));
}

TEST_P(SecureCredentialStoreTest, HasValueIsFalseWithoutAnyForm)
{
    EXPECT_FALSE(store_->hasValue("cloud-openai"));
    defaults_.set("quillora.secure.cloud-openai", "not data");
    EXPECT_FALSE(store_->hasValue("cloud-openai"));
    EXPECT_EQ(store_->read("cloud-openai"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Keychains, SecureCredentialStoreTest, testing::keychainKinds(), testing::keychainKindTestName);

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
