#include "platform/Keychain.h"

#include <gtest/gtest.h>

#include "foundation/Crypto.h"
#include "platform/sim/InMemoryKeychain.h"
#include "support/linux/KeychainUnderTest.h"

namespace quillora::platform {
namespace {

using foundation::Bytes;

// The same behaviour is asked of every keychain; the Secret Service runs these tests only in
// a throwaway keyring (see KeychainUnderTest.h).
class KeychainTest : public testing::KeychainUnderTest {
protected:
    void TearDown() override
    {
        if (keychain_) {
            for (const GenericPasswordItem& item : {item_, otherAccount_, otherService_}) {
                keychain_->deleteItem(item);
            }
        }
    }

    // A service of its own for each run, so no item of another run can interfere.
    const std::string service_ =
        "dev.quillora.tests." + foundation::crypto::hexEncoded(foundation::crypto::randomBytes(6));
    const GenericPasswordItem item_{service_, "cloud-openai"};
    const GenericPasswordItem otherAccount_{service_, "cloud-anthropic"};
    const GenericPasswordItem otherService_{service_ + ".other", "cloud-openai"};
    const Bytes secret_ = foundation::utf8Bytes("sk-test-0123456789");
};

TEST_P(KeychainTest, AnAddedItemIsFoundAndCopied)
{
    EXPECT_EQ(keychain_->findItem(item_), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain_->copySecret(item_).status, KeychainStatus::itemNotFound);

    ASSERT_EQ(keychain_->addItem(item_, secret_), KeychainStatus::success);
    EXPECT_EQ(keychain_->findItem(item_), KeychainStatus::success);
    const KeychainCopyResult copied = keychain_->copySecret(item_);
    EXPECT_EQ(copied.status, KeychainStatus::success);
    EXPECT_EQ(copied.secret, secret_);
}

TEST_P(KeychainTest, AddingAnExistingItemReportsADuplicateAndChangesNothing)
{
    ASSERT_EQ(keychain_->addItem(item_, secret_), KeychainStatus::success);
    EXPECT_EQ(keychain_->addItem(item_, foundation::utf8Bytes("other")), KeychainStatus::duplicateItem);
    EXPECT_EQ(keychain_->copySecret(item_).secret, secret_);
}

TEST_P(KeychainTest, ItemsAreNamedByServiceAndAccount)
{
    ASSERT_EQ(keychain_->addItem(item_, secret_), KeychainStatus::success);
    EXPECT_EQ(keychain_->findItem(otherAccount_), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain_->findItem(otherService_), KeychainStatus::itemNotFound);

    ASSERT_EQ(keychain_->addItem(otherService_, foundation::utf8Bytes("second")), KeychainStatus::success);
    EXPECT_EQ(keychain_->copySecret(item_).secret, secret_);
    EXPECT_EQ(keychain_->copySecret(otherService_).secret, foundation::utf8Bytes("second"));
}

TEST_P(KeychainTest, UpdateReplacesTheSecretOfAnExistingItemOnly)
{
    EXPECT_EQ(keychain_->updateSecret(item_, secret_), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain_->findItem(item_), KeychainStatus::itemNotFound);

    ASSERT_EQ(keychain_->addItem(item_, secret_), KeychainStatus::success);
    const Bytes replacement = foundation::utf8Bytes("sk-replacement");
    EXPECT_EQ(keychain_->updateSecret(item_, replacement), KeychainStatus::success);
    EXPECT_EQ(keychain_->copySecret(item_).secret, replacement);
}

TEST_P(KeychainTest, DeleteRemovesTheItemAndReportsAMissingOne)
{
    ASSERT_EQ(keychain_->addItem(item_, secret_), KeychainStatus::success);
    ASSERT_EQ(keychain_->addItem(otherAccount_, secret_), KeychainStatus::success);
    EXPECT_EQ(keychain_->deleteItem(item_), KeychainStatus::success);
    EXPECT_EQ(keychain_->findItem(item_), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain_->findItem(otherAccount_), KeychainStatus::success);
    EXPECT_EQ(keychain_->deleteItem(item_), KeychainStatus::itemNotFound);
}

TEST_P(KeychainTest, SecretsAreBytesOfAnyValue)
{
    const Bytes binary = {0x00, 0xff, 0xfe, 0x00, 0x80, 0x0a};
    ASSERT_EQ(keychain_->addItem(item_, binary), KeychainStatus::success);
    EXPECT_EQ(keychain_->copySecret(item_).secret, binary);
    ASSERT_EQ(keychain_->updateSecret(item_, Bytes{}), KeychainStatus::success);
    const KeychainCopyResult empty = keychain_->copySecret(item_);
    EXPECT_EQ(empty.status, KeychainStatus::success);
    EXPECT_TRUE(empty.secret.empty());
}

INSTANTIATE_TEST_SUITE_P(Keychains, KeychainTest, testing::keychainKinds(), testing::keychainKindTestName);

TEST(InMemoryKeychainTest, AScriptedFailureIsReturnedAndChangesNothing)
{
    using Operation = InMemoryKeychain::Operation;
    InMemoryKeychain keychain;
    const GenericPasswordItem item{"service", "account"};
    const Bytes secret = foundation::utf8Bytes("secret");
    ASSERT_EQ(keychain.addItem(item, secret), KeychainStatus::success);

    keychain.setFailure(Operation::copy, KeychainStatus::interactionNotAllowed);
    keychain.setFailure(Operation::update, KeychainStatus::failure);
    keychain.setFailure(Operation::remove, KeychainStatus::failure);
    keychain.setFailure(Operation::find, KeychainStatus::failure);
    keychain.setFailure(Operation::add, KeychainStatus::failure);
    EXPECT_EQ(keychain.copySecret(item).status, KeychainStatus::interactionNotAllowed);
    EXPECT_TRUE(keychain.copySecret(item).secret.empty());
    EXPECT_EQ(keychain.updateSecret(item, Bytes{1}), KeychainStatus::failure);
    EXPECT_EQ(keychain.deleteItem(item), KeychainStatus::failure);
    EXPECT_EQ(keychain.findItem(item), KeychainStatus::failure);
    EXPECT_EQ(keychain.addItem({"service", "new"}, secret), KeychainStatus::failure);
    EXPECT_EQ(keychain.storedSecret(item), secret);
    EXPECT_EQ(keychain.storedSecret({"service", "new"}), std::nullopt);

    keychain.setFailure(Operation::copy, std::nullopt);
    EXPECT_EQ(keychain.copySecret(item).secret, secret);
    EXPECT_EQ(keychain.deleteItem(item), KeychainStatus::failure);  // the others still fail
}

}  // namespace
}  // namespace quillora::platform
