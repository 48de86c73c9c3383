#include "foundation/Crypto.h"

#include <gtest/gtest.h>

namespace quillora::foundation::crypto {
namespace {

Bytes hex(std::string_view text) { return hexDecoded(text).value(); }

TEST(CryptoHex, EncodesLowerCaseAndDecodesStrictly)
{
    EXPECT_EQ(hexEncoded(Bytes{0x00, 0x0f, 0xa5, 0xff}), "000fa5ff");
    EXPECT_EQ(hexEncoded(Bytes{}), "");
    EXPECT_EQ(hexDecoded("000FA5ff"), (Bytes{0x00, 0x0f, 0xa5, 0xff}));
    EXPECT_EQ(hexDecoded(""), Bytes{});
    EXPECT_EQ(hexDecoded("abc"), std::nullopt);
    EXPECT_EQ(hexDecoded("zz"), std::nullopt);
    EXPECT_EQ(hexDecoded("0x12"), std::nullopt);
}

// FIPS 180-2 appendix B and NIST CAVS SHA256ShortMsg.
TEST(CryptoSha256, KnownAnswers)
{
    struct Case {
        Bytes message;
        const char* digest;
    };
    const Case cases[] = {
        {utf8Bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {utf8Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {Bytes{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {hex("d3"), "28969cdfa74a12c82f3bad960b0b000aca2ac329deea5c2328ebc6f2ba9802c1"},
        {hex("b4190e"), "dff2e73091f6c05e528896c4c831b9448653dc2ff043528f6769437bc7b975c2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256Hex(c.message), c.digest);
        EXPECT_EQ(hexEncoded(sha256(c.message)), c.digest);
    }
    EXPECT_EQ(sha256Hex(std::string_view("abc")), cases[0].digest);
}

TEST(CryptoSha256, StreamingMatchesOneShotAndStartsAgainAfterFinish)
{
    // FIPS 180-2: one million times 'a', fed in uneven pieces.
    Sha256Hasher hasher;
    const std::string piece(997, 'a');
    size_t fed = 0;
    while (fed + piece.size() <= 1000000) {
        hasher.update(piece);
        fed += piece.size();
    }
    hasher.update(std::string(1000000 - fed, 'a'));
    EXPECT_EQ(hexEncoded(hasher.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

    hasher.update(utf8Bytes("ab"));
    hasher.update("c");
    EXPECT_EQ(hexEncoded(hasher.finish()), sha256Hex(std::string_view("abc")));
    EXPECT_EQ(hasher.finish(), sha256(Bytes{}));
}

TEST(CryptoKeys, SizesAndDerivation)
{
    EXPECT_THROW(SymmetricKey(Bytes(31)), CryptoError);
    try {
        SymmetricKey key(Bytes(33));
        FAIL();
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.kind(), CryptoError::Kind::incorrectKeySize);
    }
    const SymmetricKey derived = SymmetricKey::machineBound(std::string("device-id"), "fallback", "birch-salt");
    EXPECT_EQ(hexEncoded(derived.bytes()), "5a559435ad6616f215f0a39dd781d8a10ed29a9c7c2289d3a7cf297ee5f1e40d");
    EXPECT_EQ(SymmetricKey::machineBound(std::nullopt, "device-id", "birch-salt"), derived);
    EXPECT_EQ(SymmetricKey::fromSha256("device-idbirch-salt"), derived);
    EXPECT_NE(SymmetricKey::random(), SymmetricKey::random());
}

TEST(CryptoRandom, GivesFreshBytesOfTheAskedLength)
{
    EXPECT_TRUE(randomBytes(0).empty());
    const Bytes a = randomBytes(32);
    const Bytes b = randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
}

// NIST CAVP gcmEncryptExtIV256.rsp (96-bit IV, 128-bit tag, no additional data) and
// gcmDecrypt256.rsp (its FAIL entries must not open).
struct GcmVector {
    const char* key;
    const char* iv;
    const char* plaintext;  // nullptr: the tag does not verify
    const char* ciphertext;
    const char* tag;
};

TEST(CryptoAesGcm, NistKnownAnswers)
{
    const GcmVector vectors[] = {
        {"b52c505a37d78eda5dd34f20c22540ea1b58963cf8e5bf8ffa85f9f2492505b4", "516c33929df5a3284ff463d7", "", "",
         "bdc1ac884d332457a1d2664f168c76f0"},
        {"31bdadd96698c204aa9ce1448ea94ae1fb4a9a0b3c9d773b51bb1822666b8f22", "0d18e06c7c725ac9e362e1ce",
         "2db5168e932556f8089a0622981d017d", "fa4362189661d163fcd6a56d8bf0405a", "d636ac1bbedd5cc3ee727dc2ab4a9489"},
        {"460fc864972261c2560e1eb88761ff1c992b982497bd2ac36c04071cbb8e5d99", "8a4a16b9e210eb68bcb6f58d",
         "99e4e926ffe927f691893fb79a96b067", "133fc15751621b5f325c7ff71ce08324", "ec4e87e0cf74a13618d0b68636ba9fa7"},
        {"1fded32d5999de4a76e0f8082108823aef60417e1896cf4218a2fa90f632ec8a", "1f3afa4711e9474f32e70462",
         "06b2c75853df9aeb17befd33cea81c630b0fc53667ff45199c629c8e15dce41e530aa792f796b8138eeab2e86c7b7bee1d40b0",
         "91fbd061ddc5a7fcc9513fcdfdc9c3a7c5d4d64cedf6a9c24ab8a77c36eefbf1c5dc00bc50121b96456c8cd8b6ff1f8b3e480f",
         "30096d340f3d5c42d82a6f475def23eb"},
        {"4c8ebfe1444ec1b2d503c6986659af2c94fafe945f72c1e8486a5acfedb8a0f8", "473360e0ad24889959858995",
         "7789b41cb3ee548814ca0b388c10b343", "d2c78110ac7e8f107c0df0570bd7c90c", "c26a379b6d98ef2852ead8ce83a833a7"},
        {"c997768e2d14e3d38259667a6649079de77beb4543589771e5068e6cd7cd0b14", "835090aed9552dbdd45277e2", nullptr,
         "9f6607d68e22ccf21928db0986be126e", "f32617f67c574fd9f44ef76ff880ab9f"},
        {"f05871fa6fced6d88fb68b0f2cd8b3ff6298901c38799be6be33e7d6193a18e6", "1424ef6d15967c05509e50f2", nullptr,
         "8492fe9e53510d96d9c2aa00e4967112", "33656dd6b89763313b4fd0105f506310"},
    };
    for (const GcmVector& v : vectors) {
        const SymmetricKey key(hex(v.key));
        const Bytes combined = hex(std::string(v.iv) + v.ciphertext + v.tag);
        if (v.plaintext) {
            EXPECT_EQ(seal(hex(v.plaintext), key, hex(v.iv)), combined) << v.key;
            EXPECT_EQ(open(combined, key), hex(v.plaintext)) << v.key;
        } else {
            EXPECT_THROW(open(combined, key), CryptoError) << v.key;
        }
    }
}

CryptoError::Kind openFailure(const Bytes& box, const SymmetricKey& key)
{
    try {
        open(box, key);
    } catch (const CryptoError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "the box opened";
    return CryptoError::Kind::underlyingFailure;
}

TEST(CryptoAesGcm, SealedBoxesRoundTripAndRejectTampering)
{
    const SymmetricKey key = SymmetricKey::random();
    const Bytes plaintext = utf8Bytes("my \u00FCber-secret API key");
    const Bytes box = seal(plaintext, key);
    ASSERT_EQ(box.size(), kGcmNonceSize + plaintext.size() + kGcmTagSize);
    EXPECT_EQ(open(box, key), plaintext);
    EXPECT_NE(seal(plaintext, key), box);  // a fresh nonce every time

    EXPECT_EQ(openFailure(box, SymmetricKey::random()), CryptoError::Kind::authenticationFailure);
    for (const size_t index : {size_t{0}, kGcmNonceSize, box.size() - 1}) {  // nonce, ciphertext, tag
        Bytes changed = box;
        changed[index] ^= 0x01;
        EXPECT_EQ(openFailure(changed, key), CryptoError::Kind::authenticationFailure) << index;
    }

    const Bytes emptyBox = seal(Bytes{}, key);
    ASSERT_EQ(emptyBox.size(), kSealedBoxMinimumSize);
    EXPECT_TRUE(open(emptyBox, key).empty());
}

TEST(CryptoAesGcm, DataShorterThanABoxFailsBeforeDecryption)
{
    const SymmetricKey key = SymmetricKey::random();
    for (const size_t size : {size_t{0}, size_t{12}, size_t{27}}) {
        EXPECT_EQ(openFailure(Bytes(size), key), CryptoError::Kind::incorrectParameterSize) << size;
    }
    // 28 bytes is long enough to be a box; it fails authentication instead.
    EXPECT_EQ(openFailure(Bytes(28), key), CryptoError::Kind::authenticationFailure);

    try {
        seal(Bytes{1}, key, Bytes(11));
        FAIL();
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.kind(), CryptoError::Kind::incorrectParameterSize);
    }
}

}  // namespace
}  // namespace quillora::foundation::crypto
