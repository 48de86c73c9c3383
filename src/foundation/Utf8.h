#pragma once

// UTF-8 validation, Unicode scalars and UTF-16 positions of the UTF-8 text that the whole
// program uses. Text arriving from outside (files, keychain data, other applications) is
// checked with the strict functions; every other function treats an invalid sequence as one
// U+FFFD per maximal ill-formed subpart, the same rule the lossy decoding applies.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Bytes.h"

namespace quillora::foundation::text {

// A half-open range [begin, end) of byte offsets into a UTF-8 string.
struct ByteRange {
    size_t begin = 0;
    size_t end = 0;

    size_t size() const { return end - begin; }
    bool operator==(const ByteRange&) const = default;
};

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// --- Validation and decoding ---------------------------------------------------------------

// Offset of the first byte that does not start a well-formed UTF-8 sequence (overlong forms,
// encoded surrogates, values above U+10FFFF and truncated sequences are all ill-formed);
// none when the whole text is valid.
std::optional<size_t> firstInvalidUtf8Offset(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

// The bytes as text when they are valid UTF-8, otherwise none. Never guesses.
std::optional<std::string> decodeUtf8(std::span<const uint8_t> bytes);

// The bytes as text with every maximal ill-formed subpart replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);
std::string decodeUtf8Lossy(std::span<const uint8_t> bytes);

// --- Unicode scalars -----------------------------------------------------------------------

std::u32string scalars(std::string_view text);
std::string fromScalars(std::u32string_view scalars);
// Appends the UTF-8 form of a scalar; a surrogate or a value above U+10FFFF appends U+FFFD.
void appendScalar(std::string& text, char32_t scalar);

// The scalar starting at a byte offset and the offset just after it; none at or past the end.
struct DecodedScalar {
    char32_t scalar;
    size_t next;
};
std::optional<DecodedScalar> scalarAt(std::string_view text, size_t byteOffset);

std::optional<char32_t> firstScalar(std::string_view text);
std::optional<char32_t> lastScalar(std::string_view text);

// --- UTF-16 (the units of accessibility text positions) ----------------------------------

size_t utf16Length(std::string_view text);
std::u16string toUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view text);

// The byte offset of a UTF-16 offset. An offset between the two halves of a surrogate pair
// rounds down to the start of that scalar; an offset past the end gives none.
std::optional<size_t> byteOffsetFromUtf16(std::string_view text, size_t utf16Offset);

// The text's first `units` UTF-16 units, clamped to the text (a negative count gives none); a
// cut between the halves of a surrogate pair leaves that pair out.
std::string_view utf16Prefix(std::string_view text, std::int64_t units);

// The UTF-16 offset of a byte offset. A byte offset inside a multi-byte sequence rounds down
// to the start of that scalar; an offset past the end gives none.
std::optional<size_t> utf16OffsetFromByte(std::string_view text, size_t byteOffset);

// A UTF-16 range (location and length, as selection ranges are given) as bytes, with both
// ends converted as above; none when the range reaches past the end.
std::optional<ByteRange> byteRangeFromUtf16(std::string_view text, size_t location, size_t length);

}  // namespace quillora::foundation::text
