#pragma once

#include <span>
#include <string_view>
#include <utility>

namespace quillora {

// Common misspellings, lower-case, each with its correction as it is inserted ("im" gives
// "I'm"), in a fixed order.
std::span<const std::pair<std::string_view, std::string_view>> misspellingTable();

}  // namespace quillora
