#include "foundation/Utf8.h"

#include <algorithm>
#include <cstdint>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace quillora::foundation::text {

namespace {

// Decodes the scalar at i and advances i past it; an ill-formed subpart gives a negative value.
UChar32 nextStrict(std::string_view text, size_t& i)
{
    UChar32 c;
    U8_NEXT(text.data(), i, text.size(), c);
    return c;
}

char32_t nextOrReplacement(std::string_view text, size_t& i)
{
    const UChar32 c = nextStrict(text, i);
    return c < 0 ? kReplacementCharacter : static_cast<char32_t>(c);
}

// The start of the scalar that ends at `end`: the nearest lead byte whose sequence ends
// exactly there, else the single byte before `end` (an ill-formed tail).
size_t previousScalarStart(std::string_view text, size_t end)
{
    for (size_t back = 1; back <= 4 && back <= end; ++back) {
        const size_t start = end - back;
        if (U8_IS_TRAIL(static_cast<uint8_t>(text[start]))) {
            continue;
        }
        size_t i = start;
        nextStrict(text, i);
        return i == end ? start : end - 1;
    }
    return end - 1;
}

}  // namespace

std::optional<size_t> firstInvalidUtf8Offset(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t start = i;
        if (nextStrict(bytes, i) < 0) {
            return start;
        }
    }
    return std::nullopt;
}

bool isValidUtf8(std::string_view bytes) { return !firstInvalidUtf8Offset(bytes).has_value(); }

std::optional<std::string> decodeUtf8(std::span<const uint8_t> bytes)
{
    const std::string_view chars = asChars(bytes);
    if (!isValidUtf8(chars)) {
        return std::nullopt;
    }
    return std::string(chars);
}

std::string decodeUtf8Lossy(std::string_view bytes)
{
    std::string result;
    result.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t start = i;
        const UChar32 c = nextStrict(bytes, i);
        if (c < 0) {
            appendScalar(result, kReplacementCharacter);
        } else {
            result.append(bytes.substr(start, i - start));
        }
    }
    return result;
}

std::string decodeUtf8Lossy(std::span<const uint8_t> bytes) { return decodeUtf8Lossy(asChars(bytes)); }

std::u32string scalars(std::string_view text)
{
    std::u32string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        result.push_back(nextOrReplacement(text, i));
    }
    return result;
}

void appendScalar(std::string& text, char32_t scalar)
{
    if (scalar > 0x10FFFF || U_IS_SURROGATE(scalar)) {
        scalar = kReplacementCharacter;
    }
    char buffer[U8_MAX_LENGTH];
    size_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, scalar);
    text.append(buffer, length);
}

std::string fromScalars(std::u32string_view scalars)
{
    std::string result;
    result.reserve(scalars.size());
    for (const char32_t scalar : scalars) {
        appendScalar(result, scalar);
    }
    return result;
}

std::optional<DecodedScalar> scalarAt(std::string_view text, size_t byteOffset)
{
    if (byteOffset >= text.size()) {
        return std::nullopt;
    }
    const char32_t scalar = nextOrReplacement(text, byteOffset);
    return DecodedScalar{scalar, byteOffset};
}

std::optional<char32_t> firstScalar(std::string_view text)
{
    if (const auto decoded = scalarAt(text, 0)) {
        return decoded->scalar;
    }
    return std::nullopt;
}

std::optional<char32_t> lastScalar(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    return scalarAt(text, previousScalarStart(text, text.size()))->scalar;
}

size_t utf16Length(std::string_view text)
{
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        units += U16_LENGTH(nextOrReplacement(text, i));
    }
    return units;
}

std::u16string toUtf16(std::string_view text)
{
    std::u16string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char32_t scalar = nextOrReplacement(text, i);
        if (U16_LENGTH(scalar) == 1) {
            result.push_back(static_cast<char16_t>(scalar));
        } else {
            result.push_back(U16_LEAD(scalar));
            result.push_back(U16_TRAIL(scalar));
        }
    }
    return result;
}

std::string fromUtf16(std::u16string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        appendScalar(result, U_IS_SURROGATE(c) ? kReplacementCharacter : static_cast<char32_t>(c));
    }
    return result;
}

std::optional<size_t> byteOffsetFromUtf16(std::string_view text, size_t utf16Offset)
{
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        const size_t next = units + U16_LENGTH(nextOrReplacement(text, i));
        if (utf16Offset < next) {
            return start;  // at the scalar's start, or between the halves of its pair
        }
        units = next;
    }
    return utf16Offset == units ? std::optional<size_t>(text.size()) : std::nullopt;
}

std::string_view utf16Prefix(std::string_view text, std::int64_t units)
{
    const size_t clamped = std::min(static_cast<size_t>(std::max<std::int64_t>(units, 0)), utf16Length(text));
    return text.substr(0, byteOffsetFromUtf16(text, clamped).value_or(text.size()));
}

std::optional<size_t> utf16OffsetFromByte(std::string_view text, size_t byteOffset)
{
    if (byteOffset > text.size()) {
        return std::nullopt;
    }
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = U16_LENGTH(nextOrReplacement(text, i));
        if (byteOffset < i) {
            return units;  // at the scalar's start, or inside its bytes
        }
        units += length;
    }
    return units;
}

std::optional<ByteRange> byteRangeFromUtf16(std::string_view text, size_t location, size_t length)
{
    if (length > SIZE_MAX - location) {
        return std::nullopt;
    }
    const auto begin = byteOffsetFromUtf16(text, location);
    const auto end = byteOffsetFromUtf16(text, location + length);
    if (!begin || !end) {
        return std::nullopt;
    }
    return ByteRange{*begin, *end};
}

}  // namespace quillora::foundation::text
