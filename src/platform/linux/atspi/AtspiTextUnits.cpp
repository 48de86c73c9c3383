#include "platform/linux/atspi/AtspiTextUnits.h"

#include "foundation/Utf8.h"

namespace quillora::platform {

namespace {

// The byte offset of a code-point offset; none past the end.
std::optional<std::size_t> byteOffsetOfCodePoint(std::string_view text, std::int64_t codePoints)
{
    std::size_t byte = 0;
    for (std::int64_t index = 0; index < codePoints; ++index) {
        const auto scalar = foundation::text::scalarAt(text, byte);
        if (!scalar) {
            return std::nullopt;
        }
        byte = scalar->next;
    }
    return byte;
}

std::int64_t codePointsBefore(std::string_view text, std::size_t byteOffset)
{
    std::int64_t count = 0;
    std::size_t byte = 0;
    while (byte < byteOffset) {
        const auto scalar = foundation::text::scalarAt(text, byte);
        if (!scalar) {
            break;
        }
        byte = scalar->next;
        ++count;
    }
    return count;
}

}  // namespace

std::optional<AtspiTextUnit> AtspiTextUnits::unitOfCount(std::string_view text, std::int64_t characterCount)
{
    const auto utf16 = static_cast<std::int64_t>(foundation::text::utf16Length(text));
    const auto codePoints = codePointsBefore(text, text.size());
    if (utf16 == codePoints) {
        return std::nullopt;
    }
    if (characterCount == utf16) {
        return AtspiTextUnit::utf16;
    }
    if (characterCount == codePoints) {
        return AtspiTextUnit::codePoint;
    }
    return std::nullopt;
}

std::optional<std::int64_t> AtspiTextUnits::toToolkit(std::string_view text, std::int64_t utf16Offset,
                                                      AtspiTextUnit unit)
{
    if (utf16Offset < 0) {
        return std::nullopt;
    }
    const auto byte = foundation::text::byteOffsetFromUtf16(text, static_cast<std::size_t>(utf16Offset));
    // The conversion rounds a split pair down; the round trip shows it.
    if (!byte || foundation::text::utf16OffsetFromByte(text, *byte) != static_cast<std::size_t>(utf16Offset)) {
        return std::nullopt;
    }
    return unit == AtspiTextUnit::utf16 ? utf16Offset : codePointsBefore(text, *byte);
}

std::optional<std::pair<std::int64_t, std::int64_t>> AtspiTextUnits::toToolkitRange(std::string_view text,
                                                                                    std::int64_t location,
                                                                                    std::int64_t length,
                                                                                    AtspiTextUnit unit)
{
    const auto start = toToolkit(text, location, unit);
    const auto end = length >= 0 ? toToolkit(text, location + length, unit) : std::nullopt;
    if (!start || !end) {
        return std::nullopt;
    }
    return std::pair(*start, *end);
}

std::optional<std::int64_t> AtspiTextUnits::fromToolkit(std::string_view text, std::int64_t offset, AtspiTextUnit unit)
{
    if (offset < 0) {
        return std::nullopt;
    }
    if (unit == AtspiTextUnit::utf16) {
        return toToolkit(text, offset, AtspiTextUnit::utf16);
    }
    const auto byte = byteOffsetOfCodePoint(text, offset);
    if (!byte) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*foundation::text::utf16OffsetFromByte(text, *byte));
}

}  // namespace quillora::platform
