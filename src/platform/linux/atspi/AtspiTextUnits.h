#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace quillora::platform {

// The unit in which an application counts text offsets over AT-SPI: GTK counts code points,
// as AT-SPI specifies, Qt counts UTF-16 units. Offsets cross the accessibility interface in
// UTF-16 units, so each one is converted with the text it refers to.
enum class AtspiTextUnit { utf16, codePoint };

struct AtspiTextUnits {
    // The unit that a toolkit's character count of `text` reveals; none when the text's
    // UTF-16 and code-point lengths agree (the count then says nothing) or neither matches.
    static std::optional<AtspiTextUnit> unitOfCount(std::string_view text, std::int64_t characterCount);

    // A UTF-16 offset of `text` as an offset in `unit`; none past the end or between the two
    // halves of a surrogate pair (a toolkit answers such a split with "?").
    static std::optional<std::int64_t> toToolkit(std::string_view text, std::int64_t utf16Offset, AtspiTextUnit unit);
    // A UTF-16 range (location, length) as toolkit offsets [start, end); none when either end
    // is refused as above.
    static std::optional<std::pair<std::int64_t, std::int64_t>> toToolkitRange(std::string_view text,
                                                                               std::int64_t location,
                                                                               std::int64_t length, AtspiTextUnit unit);
    // A toolkit offset of `text` in `unit` as a UTF-16 offset; none past the end or inside a
    // surrogate pair.
    static std::optional<std::int64_t> fromToolkit(std::string_view text, std::int64_t offset, AtspiTextUnit unit);
};

}  // namespace quillora::platform
