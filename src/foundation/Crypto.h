#pragma once

// SHA-256, AES-256-GCM sealed boxes, secure random bytes and hexadecimal text, on OpenSSL.
// Every function may be called from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/Bytes.h"

namespace quillora::foundation::crypto {

class CryptoError : public std::runtime_error {
public:
    enum class Kind {
        incorrectKeySize,  // a key that is not 32 bytes
        incorrectParameterSize,  // a nonce that is not 12 bytes, or data too short to be a box
        authenticationFailure,  // wrong key, or data changed since it was sealed
        underlyingFailure,  // the cryptography library itself failed
    };

    CryptoError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }
    std::string message() const { return what(); }

private:
    Kind kind_;
};

// --- Hexadecimal text ----------------------------------------------------------------------

// Two lower-case hexadecimal digits per byte, in order, with no separator.
std::string hexEncoded(std::span<const uint8_t> bytes);
// The bytes of a hexadecimal text (either case); none for an odd length or another character.
std::optional<Bytes> hexDecoded(std::string_view hex);

// --- SHA-256 -------------------------------------------------------------------------------

inline constexpr size_t kSha256Size = 32;
using Sha256Digest = std::array<uint8_t, kSha256Size>;

Sha256Digest sha256(std::span<const uint8_t> bytes);
Sha256Digest sha256(std::string_view text);  // of the text's UTF-8 bytes
// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::span<const uint8_t> bytes);
std::string sha256Hex(std::string_view text);

// A SHA-256 digest computed piece by piece, for data too large to hold at once.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    void update(std::span<const uint8_t> bytes);
    void update(std::string_view text);
    // The digest of everything given so far; the hasher then starts again, empty.
    Sha256Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// --- Symmetric keys ------------------------------------------------------------------------

// A 256-bit symmetric key.
class SymmetricKey {
public:
    static constexpr size_t kSize = 32;

    // Throws CryptoError::incorrectKeySize unless given exactly 32 bytes.
    explicit SymmetricKey(std::span<const uint8_t> bytes);
    SymmetricKey(const SymmetricKey&) = default;
    SymmetricKey& operator=(const SymmetricKey&) = default;
    ~SymmetricKey();  // wipes the key bytes
    static SymmetricKey random();
    // The key whose bytes are the SHA-256 digest of a text's UTF-8 bytes.
    static SymmetricKey fromSha256(std::string_view text);
    // A key bound to this machine: SHA-256 of the device identifier (or the fallback text
    // when there is none) followed directly by the salt.
    static SymmetricKey machineBound(const std::optional<std::string>& deviceIdentifier, std::string_view fallback,
                                     std::string_view salt);

    std::span<const uint8_t, kSize> bytes() const { return bytes_; }
    bool operator==(const SymmetricKey&) const = default;

private:
    std::array<uint8_t, kSize> bytes_{};
};

// --- AES-256-GCM sealed boxes --------------------------------------------------------------

// The combined form of a sealed box: nonce, ciphertext (as long as the plaintext), tag.
inline constexpr size_t kGcmNonceSize = 12;
inline constexpr size_t kGcmTagSize = 16;
inline constexpr size_t kSealedBoxMinimumSize = kGcmNonceSize + kGcmTagSize;

// Seals with a fresh random nonce.
Bytes seal(std::span<const uint8_t> plaintext, const SymmetricKey& key);
// Seals with the given nonce, for known-answer tests; throws incorrectParameterSize unless the
// nonce has 12 bytes. Never reuse a nonce with the same key.
Bytes seal(std::span<const uint8_t> plaintext, const SymmetricKey& key, std::span<const uint8_t> nonce);

// Opens a combined box. Data shorter than 28 bytes throws incorrectParameterSize before any
// decryption; a wrong key or a changed byte throws authenticationFailure.
Bytes open(std::span<const uint8_t> combined, const SymmetricKey& key);

// --- Random bytes --------------------------------------------------------------------------

// Bytes from the operating system's cryptographically secure generator.
Bytes randomBytes(size_t count);

}  // namespace quillora::foundation::crypto
