#include "foundation/Crypto.h"

#include <algorithm>
#include <climits>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace quillora::foundation::crypto {

namespace {

[[noreturn]] void libraryFailure(const char* what)
{
    throw CryptoError(CryptoError::Kind::underlyingFailure, std::string("The cryptography library failed: ") + what);
}

void require(int result, const char* what)
{
    if (result != 1) {
        libraryFailure(what);
    }
}

int intLength(size_t size)
{
    if (size > static_cast<size_t>(INT_MAX)) {
        throw CryptoError(CryptoError::Kind::incorrectParameterSize, "The data is too large to seal in one piece.");
    }
    return static_cast<int>(size);
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

CipherContext gcmContext(bool encrypt, const SymmetricKey& key, std::span<const uint8_t> nonce)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        libraryFailure("EVP_CIPHER_CTX_new");
    }
    require(EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0),
            "EVP_CipherInit_ex");
    require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonceSize), nullptr),
            "EVP_CTRL_GCM_SET_IVLEN");
    require(EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), nonce.data(), encrypt ? 1 : 0),
            "EVP_CipherInit_ex");
    return context;
}

}  // namespace

// --- Hexadecimal text ----------------------------------------------------------------------

std::string hexEncoded(std::span<const uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

std::optional<Bytes> hexDecoded(std::string_view hex)
{
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    Bytes bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

// --- SHA-256 -------------------------------------------------------------------------------

struct Sha256Hasher::Context {
    struct Deleter {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Deleter> digest{EVP_MD_CTX_new()};
};

Sha256Hasher::Sha256Hasher() : context_(std::make_unique<Context>())
{
    if (!context_->digest) {
        libraryFailure("EVP_MD_CTX_new");
    }
    require(EVP_DigestInit_ex(context_->digest.get(), EVP_sha256(), nullptr), "EVP_DigestInit_ex");
}

Sha256Hasher::~Sha256Hasher() = default;

void Sha256Hasher::update(std::span<const uint8_t> bytes)
{
    require(EVP_DigestUpdate(context_->digest.get(), bytes.data(), bytes.size()), "EVP_DigestUpdate");
}

void Sha256Hasher::update(std::string_view text) { update(asBytes(text)); }

Sha256Digest Sha256Hasher::finish()
{
    Sha256Digest digest{};
    require(EVP_DigestFinal_ex(context_->digest.get(), digest.data(), nullptr), "EVP_DigestFinal_ex");
    require(EVP_DigestInit_ex(context_->digest.get(), EVP_sha256(), nullptr), "EVP_DigestInit_ex");
    return digest;
}

Sha256Digest sha256(std::span<const uint8_t> bytes)
{
    Sha256Digest digest{};
    require(EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, EVP_sha256(), nullptr), "EVP_Digest");
    return digest;
}

Sha256Digest sha256(std::string_view text) { return sha256(asBytes(text)); }

std::string sha256Hex(std::span<const uint8_t> bytes) { return hexEncoded(sha256(bytes)); }

std::string sha256Hex(std::string_view text) { return hexEncoded(sha256(text)); }

// --- Symmetric keys ------------------------------------------------------------------------

SymmetricKey::SymmetricKey(std::span<const uint8_t> bytes)
{
    if (bytes.size() != kSize) {
        throw CryptoError(CryptoError::Kind::incorrectKeySize, "A key must have " + std::to_string(kSize) +
                                                                   " bytes, not " + std::to_string(bytes.size()) + ".");
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

SymmetricKey::~SymmetricKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

SymmetricKey SymmetricKey::random() { return SymmetricKey(randomBytes(kSize)); }

SymmetricKey SymmetricKey::fromSha256(std::string_view text) { return SymmetricKey(sha256(text)); }

SymmetricKey SymmetricKey::machineBound(const std::optional<std::string>& deviceIdentifier, std::string_view fallback,
                                        std::string_view salt)
{
    return fromSha256(deviceIdentifier.value_or(std::string(fallback)) + std::string(salt));
}

// --- AES-256-GCM sealed boxes --------------------------------------------------------------

Bytes seal(std::span<const uint8_t> plaintext, const SymmetricKey& key)
{
    return seal(plaintext, key, randomBytes(kGcmNonceSize));
}

Bytes seal(std::span<const uint8_t> plaintext, const SymmetricKey& key, std::span<const uint8_t> nonce)
{
    if (nonce.size() != kGcmNonceSize) {
        throw CryptoError(CryptoError::Kind::incorrectParameterSize, "A nonce must have 12 bytes.");
    }
    const CipherContext context = gcmContext(true, key, nonce);
    Bytes box(kGcmNonceSize + plaintext.size() + kGcmTagSize);
    std::copy(nonce.begin(), nonce.end(), box.begin());
    uint8_t* ciphertext = box.data() + kGcmNonceSize;
    int written = 0;
    require(EVP_EncryptUpdate(context.get(), ciphertext, &written, plaintext.data(), intLength(plaintext.size())),
            "EVP_EncryptUpdate");
    int finalWritten = 0;
    require(EVP_EncryptFinal_ex(context.get(), ciphertext + written, &finalWritten), "EVP_EncryptFinal_ex");
    require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize),
                                ciphertext + plaintext.size()),
            "EVP_CTRL_GCM_GET_TAG");
    return box;
}

Bytes open(std::span<const uint8_t> combined, const SymmetricKey& key)
{
    if (combined.size() < kSealedBoxMinimumSize) {
        throw CryptoError(CryptoError::Kind::incorrectParameterSize,
                          "The data is too short to be a sealed box: " + std::to_string(combined.size()) +
                              " bytes, at least 28 are needed.");
    }
    const auto nonce = combined.first(kGcmNonceSize);
    const auto ciphertext = combined.subspan(kGcmNonceSize, combined.size() - kSealedBoxMinimumSize);
    Bytes tag(combined.end() - static_cast<std::ptrdiff_t>(kGcmTagSize), combined.end());

    const CipherContext context = gcmContext(false, key, nonce);
    Bytes plaintext(ciphertext.size());
    int written = 0;
    require(
        EVP_DecryptUpdate(context.get(), plaintext.data(), &written, ciphertext.data(), intLength(ciphertext.size())),
        "EVP_DecryptUpdate");
    require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), tag.data()),
            "EVP_CTRL_GCM_SET_TAG");
    int finalWritten = 0;
    if (EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &finalWritten) != 1) {
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        throw CryptoError(CryptoError::Kind::authenticationFailure,
                          "The sealed box could not be opened: wrong key or damaged data.");
    }
    return plaintext;
}

// --- Random bytes --------------------------------------------------------------------------

Bytes randomBytes(size_t count)
{
    Bytes bytes(count);
    if (count > 0) {
        if (count > static_cast<size_t>(INT_MAX)) {
            libraryFailure("RAND_bytes: request too large");
        }
        require(RAND_bytes(bytes.data(), static_cast<int>(count)), "RAND_bytes");
    }
    return bytes;
}

}  // namespace quillora::foundation::crypto
