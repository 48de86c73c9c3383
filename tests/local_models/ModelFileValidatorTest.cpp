#include <gtest/gtest.h>

#include <fstream>

#include "foundation/Crypto.h"
#include "foundation/Text.h"
#include "local_models/ModelFileValidator.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

namespace validator = ModelFileValidator;
using testing::TemporaryDirectory;
using validator::ValidationError;

std::filesystem::path writeFile(const std::filesystem::path& path, std::string_view contents)
{
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

// Runs `check` and returns the error it throws; fails the test when it throws none.
template <class Check>
ValidationError errorOf(Check check)
{
    try {
        check();
    } catch (const ValidationError& error) {
        return error;
    }
    ADD_FAILURE() << "no validation error";
    return ValidationError(ValidationError::InvalidGGUFHeader{});
}

const std::string kInvalidHeader =
    "Model file does not start with a valid GGUF header. The file may be corrupt or the wrong format.";

TEST(ModelFileValidatorTest, HeaderMustBeTheFourGGUFBytes)
{
    TemporaryDirectory folder;
    EXPECT_NO_THROW(validator::validateGGUFHeader(writeFile(folder / "exact.gguf", "GGUF")));
    EXPECT_NO_THROW(validator::validateGGUFHeader(writeFile(folder / "model.gguf", std::string("GGUF\x03\0\0\0", 8))));

    for (const std::string_view contents : {"", "GGU", "gguf-lower-case", "GGML....", "xGGUF"}) {
        const auto error = errorOf([&] { validator::validateGGUFHeader(writeFile(folder / "bad.gguf", contents)); });
        EXPECT_EQ(error, ValidationError(ValidationError::InvalidGGUFHeader{})) << contents;
        EXPECT_EQ(error.message(), kInvalidHeader);
    }
}

TEST(ModelFileValidatorTest, UnopenableOrUnreadableFileIsReportedByName)
{
    TemporaryDirectory folder;
    const auto missing = errorOf([&] { validator::validateGGUFHeader(folder / "missing.gguf"); });
    EXPECT_EQ(missing, ValidationError(ValidationError::FileUnreadable{folder / "missing.gguf"}));
    EXPECT_EQ(missing.message(), "Couldn't read missing.gguf for validation.");

    // A folder opens but cannot be read.
    std::filesystem::create_directory(folder / "folder.gguf");
    EXPECT_EQ(errorOf([&] { validator::validateGGUFHeader(folder / "folder.gguf"); }).message(),
              "Couldn't read folder.gguf for validation.");
    EXPECT_EQ(errorOf([&] { (void)validator::validateSHA256(folder / "folder.gguf", std::string(64, 'a')); }).message(),
              "Couldn't read folder.gguf for validation.");
}

TEST(ModelFileValidatorTest, SizeIsCheckedOnlyAgainstAnExpectedSize)
{
    TemporaryDirectory folder;
    const auto file = writeFile(folder / "ten.gguf", "GGUF012345");
    EXPECT_FALSE(validator::validateSize(folder / "missing.gguf", std::nullopt));
    EXPECT_FALSE(validator::validateSize(file, std::nullopt));
    EXPECT_TRUE(validator::validateSize(file, 10));

    const auto mismatch = errorOf([&] { (void)validator::validateSize(file, 20); });
    EXPECT_EQ(mismatch, ValidationError(ValidationError::SizeMismatch{20, 10}));
    EXPECT_EQ(mismatch.message(), "Downloaded file is 10 bytes; expected 20. The download may have been truncated.");

    EXPECT_EQ(errorOf([&] { (void)validator::validateSize(folder / "missing.gguf", 10); }),
              ValidationError(ValidationError::FileUnreadable{folder / "missing.gguf"}));
}

TEST(ModelFileValidatorTest, DigestIsStreamedAndComparedIgnoringCase)
{
    TemporaryDirectory folder;
    // Larger than one read piece, and not a multiple of it.
    std::string contents(5 * (1 << 19) + 17, '\0');
    for (size_t i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<char>(i * 31 % 251);
    }
    const auto file = writeFile(folder / "model.gguf", contents);
    const std::string digest = foundation::crypto::sha256Hex(contents);

    EXPECT_FALSE(validator::validateSHA256(folder / "missing.gguf", std::nullopt));
    EXPECT_TRUE(validator::validateSHA256(file, digest));
    EXPECT_TRUE(validator::validateSHA256(file, foundation::text::uppercased(digest)));

    const std::string expected = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
    const auto mismatch = errorOf([&] { (void)validator::validateSHA256(file, expected); });
    EXPECT_EQ(mismatch, ValidationError(ValidationError::ChecksumMismatch{expected, digest}));
    EXPECT_EQ(mismatch.message(), "Downloaded file's checksum (" + digest.substr(0, 16) +
                                      "\u2026) doesn't match the expected (abcdef0123456789\u2026). The file may be "
                                      "corrupt.");

    // A digest shorter than 16 characters is shown whole.
    EXPECT_EQ(errorOf([&] { (void)validator::validateSHA256(file, "BEEF"); }).message(),
              "Downloaded file's checksum (" + digest.substr(0, 16) +
                  "\u2026) doesn't match the expected (beef\u2026). The file may be corrupt.");
    EXPECT_EQ(errorOf([&] { (void)validator::validateSHA256(folder / "missing.gguf", digest); }).message(),
              "Couldn't read missing.gguf for validation.");
}

TEST(ModelFileValidatorTest, ImportsMustCarryTheGGUFExtension)
{
    for (const char* name : {"model.gguf", "model.GGUF", "/a/b/model.Gguf", "archive.tar.gguf"}) {
        EXPECT_NO_THROW(validator::validateFileExtension(name)) << name;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"model", "Model file must be a .gguf file, not no extension."},
        {"model.", "Model file must be a .gguf file, not no extension."},
        {"model.bin", "Model file must be a .gguf file, not .bin."},
        {"model.BIN", "Model file must be a .gguf file, not .BIN."},
        {"model.gguf.part", "Model file must be a .gguf file, not .part."},
    };
    for (const auto& entry : refused) {
        const auto& name = entry.first;
        EXPECT_EQ(errorOf([&] { validator::validateFileExtension(name); }).message(), entry.second) << name;
    }
}

}  // namespace
}  // namespace quillora
