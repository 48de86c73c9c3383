// The credential store over each keychain kind: the in-memory one and, inside a throwaway
// keyring, the desktop's Secret Service.

#include "core/SecureCredentialStore.h"

#include <gtest/gtest.h>

#include "core/LegacyCredentialCopies.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "support/linux/KeychainUnderTest.h"

namespace quillora {
namespace {

using foundation::Bytes;
using foundation::utf8Bytes;
using platform::KeychainStatus;

using testing::kDeviceIdentifier;
using testing::legacyCopy;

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

}  // namespace
}  // namespace quillora
