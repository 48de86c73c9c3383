#include "local_models/ModelFileValidator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/Crypto.h"
#include "foundation/Text.h"

namespace quillora::ModelFileValidator {

namespace {

namespace text = foundation::text;

// A file opened for reading, closed (errors ignored) when it goes away.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& url) : url_(url), fd_(::open(url.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (fd_ < 0) {
            throw ValidationError(ValidationError::FileUnreadable{url_});
        }
    }
    ~ReadOnlyFile() { ::close(fd_); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Up to `size` bytes into `buffer`: fewer only at the end of the file.
    size_t read(uint8_t* buffer, size_t size)
    {
        size_t total = 0;
        while (total < size) {
            const ssize_t count = ::read(fd_, buffer + total, size - total);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                throw ValidationError(ValidationError::FileUnreadable{url_});
            }
            if (count == 0) {
                break;
            }
            total += static_cast<size_t>(count);
        }
        return total;
    }

private:
    std::filesystem::path url_;
    int fd_;
};

// The first 16 characters of a digest, lower-cased.
std::string shortDigest(std::string_view digest) { return text::prefix(text::lowercased(digest), 16); }

std::string describe(const ValidationError::Case& errorCase)
{
    using E = ValidationError;
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, E::SizeMismatch>) {
                return "Downloaded file is " + std::to_string(c.actual) + " bytes; expected " +
                       std::to_string(c.expected) + ". The download may have been truncated.";
            } else if constexpr (std::is_same_v<T, E::ChecksumMismatch>) {
                return "Downloaded file's checksum (" + shortDigest(c.actual) + "\u2026) doesn't match the expected (" +
                       shortDigest(c.expected) + "\u2026). The file may be corrupt.";
            } else if constexpr (std::is_same_v<T, E::UnsupportedFileExtension>) {
                return "Model file must be a .gguf file, not " +
                       (c.pathExtension.empty() ? std::string("no extension") : "." + c.pathExtension) + ".";
            } else if constexpr (std::is_same_v<T, E::FileUnreadable>) {
                return "Couldn't read " + c.url.filename().string() + " for validation.";
            } else {
                return "Model file does not start with a valid GGUF header. The file may be corrupt or the wrong "
                       "format.";
            }
        },
        errorCase);
}

}  // namespace

ValidationError::ValidationError(Case errorCase) : case_(std::move(errorCase)), message_(describe(case_)) {}

void validateGGUFHeader(const std::filesystem::path& url)
{
    ReadOnlyFile file(url);
    std::array<uint8_t, 4> magic{};
    const size_t count = file.read(magic.data(), magic.size());
    if (count != magic.size() || std::memcmp(magic.data(), "GGUF", magic.size()) != 0) {
        throw ValidationError(ValidationError::InvalidGGUFHeader{});
    }
}

bool validateSize(const std::filesystem::path& url, std::optional<int64_t> expectedSizeBytes)
{
    if (!expectedSizeBytes) {
        return false;
    }
    struct stat attributes {};
    if (::stat(url.c_str(), &attributes) != 0) {
        throw ValidationError(ValidationError::FileUnreadable{url});
    }
    const int64_t actual = static_cast<int64_t>(attributes.st_size);
    if (actual != *expectedSizeBytes) {
        throw ValidationError(ValidationError::SizeMismatch{*expectedSizeBytes, actual});
    }
    return true;
}

bool validateSHA256(const std::filesystem::path& url, const std::optional<std::string>& expectedSHA256)
{
    if (!expectedSHA256) {
        return false;
    }
    constexpr size_t kPieceSize = 1 << 20;
    ReadOnlyFile file(url);
    foundation::crypto::Sha256Hasher hasher;
    std::vector<uint8_t> piece(kPieceSize);
    while (const size_t count = file.read(piece.data(), piece.size())) {
        hasher.update({piece.data(), count});
    }
    const std::string actual = foundation::crypto::hexEncoded(hasher.finish());
    if (actual != text::lowercased(*expectedSHA256)) {
        throw ValidationError(ValidationError::ChecksumMismatch{*expectedSHA256, actual});
    }
    return true;
}

void validateFileExtension(const std::filesystem::path& url)
{
    std::string extension = url.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    if (text::lowercased(extension) != "gguf") {
        throw ValidationError(ValidationError::UnsupportedFileExtension{extension});
    }
}

}  // namespace quillora::ModelFileValidator
