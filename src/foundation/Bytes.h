#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quillora::foundation {

// Raw binary data: file contents, digests, keys, sealed boxes.
using Bytes = std::vector<uint8_t>;

// The UTF-8 bytes of a text, with no terminator.
inline Bytes utf8Bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A view of bytes as the characters of a std::string_view, for text APIs.
inline std::string_view asChars(std::span<const uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A view of a string's bytes, for binary APIs.
inline std::span<const uint8_t> asBytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace quillora::foundation
