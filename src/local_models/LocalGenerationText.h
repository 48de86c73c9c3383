#pragma once

// Text tests of local generation: how much of a byte run is whole UTF-8, and whether a
// generated text has just finished a sentence.

#include <cstddef>
#include <span>
#include <string_view>

#include "foundation/Bytes.h"

namespace quillora {

enum class Utf8PrefixStatus {
    // Every byte belongs to a whole character (no bytes are complete too).
    complete,
    // Whole characters up to a final character that is cut short.
    incomplete,
    // A byte that no character can start or continue.
    invalid,
};

struct Utf8PrefixLength {
    // complete: the whole count; incomplete: where the cut-short character starts; invalid: 0.
    size_t length = 0;
    Utf8PrefixStatus status = Utf8PrefixStatus::complete;

    bool operator==(const Utf8PrefixLength&) const = default;
};

// Judged by lead bytes only: below 0x80 starts one byte, 0xC2-0xDF two, 0xE0-0xEF three,
// 0xF0-0xF4 four; any other lead byte, or a following byte outside 0x80-0xBF, is invalid.
Utf8PrefixLength validUTF8PrefixLength(std::span<const uint8_t> bytes);

// Whether the text ends a sentence, so that a continuation may stop there: a final "?", "!",
// "…" or another script's sentence end, past closing quotes, brackets and spaces; or a final
// "." that follows neither a digit (3.), a known abbreviation (e.g., Mr.) nor a single
// upper-case letter (an initial).
bool endsWithCompletedSentence(std::string_view text);

}  // namespace quillora
