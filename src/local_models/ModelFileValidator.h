#pragma once

// The checks a local model file must pass before it is installed or counted as installed:
// the GGUF magic at its start, its exact size and its SHA-256 digest. Stateless; every check
// opens and closes its own file and may run on any thread. None changes or removes the file.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillora::ModelFileValidator {

// Why a model file was refused. message() (and what()) is the text shown to the user.
class ValidationError : public std::exception {
public:
    struct SizeMismatch {
        int64_t expected;
        int64_t actual;
        bool operator==(const SizeMismatch&) const = default;
    };
    struct ChecksumMismatch {
        std::string expected;  // as the catalogue gives it
        std::string actual;  // as computed
        bool operator==(const ChecksumMismatch&) const = default;
    };
    struct UnsupportedFileExtension {
        std::string pathExtension;  // as given, possibly empty
        bool operator==(const UnsupportedFileExtension&) const = default;
    };
    // The file could not be opened, read or measured.
    struct FileUnreadable {
        std::filesystem::path url;
        bool operator==(const FileUnreadable&) const = default;
    };
    struct InvalidGGUFHeader {
        bool operator==(const InvalidGGUFHeader&) const = default;
    };
    using Case =
        std::variant<SizeMismatch, ChecksumMismatch, UnsupportedFileExtension, FileUnreadable, InvalidGGUFHeader>;

    explicit ValidationError(Case errorCase);

    const Case& errorCase() const { return case_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const ValidationError& other) const { return case_ == other.case_; }

private:
    Case case_;
    std::string message_;
};

// Throws FileUnreadable when the file cannot be opened or read, InvalidGGUFHeader unless its
// first four bytes are "GGUF".
void validateGGUFHeader(const std::filesystem::path& url);

// Without an expected size nothing is checked and false is returned. Otherwise throws
// FileUnreadable when the size cannot be read and SizeMismatch when it differs, and returns
// true: the size was verified.
[[nodiscard]] bool validateSize(const std::filesystem::path& url, std::optional<int64_t> expectedSizeBytes);

// Without an expected digest the file is not read and false is returned: nothing vouches for
// its contents. Otherwise the file is hashed in pieces of 1 MiB; throws FileUnreadable when
// it cannot be read and ChecksumMismatch when the digests differ ignoring case, and returns
// true: the contents were verified.
[[nodiscard]] bool validateSHA256(const std::filesystem::path& url, const std::optional<std::string>& expectedSHA256);

// The extension rule of imports: throws UnsupportedFileExtension unless the path extension
// is "gguf" in any letter case.
void validateFileExtension(const std::filesystem::path& url);

}  // namespace quillora::ModelFileValidator
