#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillora::foundation {

// An integer as people of the locale write it, with the locale's digit grouping ("12,345" in
// "en_US", "12.345" in "de_DE"); plain digits should the locale's formatter be unavailable.
// An empty locale name means the root locale.
std::string localizedInteger(int64_t value, std::string_view locale);

}  // namespace quillora::foundation
