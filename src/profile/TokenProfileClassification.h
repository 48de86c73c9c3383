#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "profile/TokenProfileFlags.h"

namespace quillora {

// What the token classifier decided about one vocabulary entry.
struct TokenProfileClassification {
    TokenProfileFlags flags{};  // never both wordStart and wordContinuation
    int64_t displayWidth = 0;  // characters of the decoded text (bytes when invalid), at most 65535
    uint16_t tokenType = 0;  // low 16 bits of the entry's TokenAttr
    std::optional<std::string> decodedText{};  // none when the bytes are not valid UTF-8

    bool operator==(const TokenProfileClassification&) const = default;
};

}  // namespace quillora
