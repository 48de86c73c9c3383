#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// The text of a field around its selection, as one candidate read gives it. Positions and
// lengths count UTF-16 units.
struct AXFocusedTextContent {
    // Before the selection start, at most 12000 units.
    std::string precedingText;
    // After the selection end, at most 4096 units; empty when it could not be read.
    std::string trailingText;
    // The whole value's length; only when the text came from "AXValue".
    std::optional<std::int64_t> fullTextUTF16Length;
    // The whole value, for the caret geometry; only when the text came from "AXValue".
    std::optional<std::string> geometryTextValue;

    bool operator==(const AXFocusedTextContent&) const = default;
};

}  // namespace quillora
