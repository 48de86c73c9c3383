#include "profile/ACPFOpenError.h"

#include <string_view>

#include "profile/ACPF.h"

namespace quillora {
namespace {

using OpenError = ACPFOpenError;

std::string decimalList(std::span<const uint8_t> bytes)
{
    std::string text = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(bytes[i]);
    }
    return text + "]";
}

std::string lowerHex(uint64_t value)
{
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

std::string name(SectionKind kind) { return std::string(caseName(kind)); }

std::string describe(const OpenError::fileTooSmall& c)
{
    return "ACPF: file is too small (expected at least " + std::to_string(c.expected) + " bytes, got " +
           std::to_string(c.actual) + ")";
}
std::string describe(const OpenError::badMagic& c)
{
    return "ACPF: bad magic bytes " + decimalList(c.found) + "; expected " + decimalList(ACPF::magic);
}
std::string describe(const OpenError::endianMismatch& c)
{
    return "ACPF: endian sentinel " + lowerHex(c.found) + " != 0x0102";
}
std::string describe(const OpenError::unsupportedVersion& c)
{
    return "ACPF: schema version " + std::to_string(c.found) + " not supported (this build understands " +
           std::to_string(c.supported) + ")";
}
std::string describe(const OpenError::sectionCountMismatch& c)
{
    return "ACPF: section count " + std::to_string(c.found) + " != expected " + std::to_string(c.expected);
}
std::string describe(const OpenError::sectionMisaligned& c)
{
    return "ACPF: section " + name(c.kind) + " offset " + std::to_string(c.offset) + " is not aligned to " +
           std::to_string(c.alignment) + " bytes";
}
std::string describe(const OpenError::sectionOutOfBounds& c)
{
    return "ACPF: section " + name(c.kind) + " offset+length " + std::to_string(c.offset) + "+" +
           std::to_string(c.length) + " exceeds file size " + std::to_string(c.fileSize);
}
std::string describe(const OpenError::headerSizeMismatch& c)
{
    return "ACPF: header_size " + std::to_string(c.declared) + " != computed " + std::to_string(c.computed);
}
std::string describe(const OpenError::modelFamilyMismatch& c)
{
    return "ACPF: model_family '" + c.found + "' != expected '" + c.expected + "'";
}
std::string describe(const OpenError::vocabSizeMismatch& c)
{
    return "ACPF: vocab_size " + std::to_string(c.found) + " != expected " + std::to_string(c.expected);
}
std::string describe(const OpenError::tokenizerDigestMismatch& c)
{
    return "ACPF: tokenizer digest " + c.found.description() + " != expected " + c.expected.description();
}
std::string describe(const OpenError::malformedSectionPayload& c)
{
    return "ACPF: section " + name(c.kind) + " payload is malformed: " + c.message;
}

}  // namespace

ACPFOpenError::ACPFOpenError(Case errorCase)
    : std::runtime_error(std::visit([](const auto& c) { return describe(c); }, errorCase)), case_(std::move(errorCase))
{
}

}  // namespace quillora
