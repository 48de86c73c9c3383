#pragma once

// The biases a profile gives tokens by kind: a static bias stored in each token's record and
// applied in every mode, and one more bias per BiasMode, stored in that mode's table when it
// is not 0. Tokens that must never be produced get negative infinity; newlines are
// discouraged in prose and banned in single-line fields; runs of blanks cost less in code and
// terminals than elsewhere; emoji are discouraged except in emoji mode. All values are single
// precision, summed in the order given.

#include <cstdint>
#include <limits>
#include <span>

#include "profile/BiasMode.h"
#include "profile/TokenProfileFlags.h"

namespace quillora::BiasPolicy {

inline constexpr float hardBan = -std::numeric_limits<float>::infinity();
inline constexpr int64_t longTokenWidth = 32;
inline constexpr float longTokenPenalty = -2.0f;
inline constexpr int64_t whitespaceRunMinimumBytes = 4;
inline constexpr float whitespaceRunPenalty = -1.0f;
inline constexpr float codeIndentationBonus = 0.5f;
inline constexpr float terminalIndentationBonus = 0.5f;
inline constexpr float spacedWordStartBonus = 0.2f;
inline constexpr float sentenceEndBonus = 0.1f;
inline constexpr float proseSpacedWordStartBonus = 0.1f;
inline constexpr float prosePunctuationBonus = 0.1f;
inline constexpr float proseSentenceEndBonus = 0.2f;
inline constexpr float emojiPenalty = -3.0f;
inline constexpr float emojiModeBonus = 3.0f;
inline constexpr float proseNewlinePenalty = -2.0f;

// A whitespace token without a word that is at least 4 bytes of blanks, line breaks or the
// bytes of the "Ġ" and "Ċ" markers.
bool isWhitespaceRun(TokenProfileFlags flags, std::span<const uint8_t> bytes);

float staticBias(TokenProfileFlags flags, int64_t displayWidth, std::span<const uint8_t> bytes);

// 0 means the token has no override in that mode.
float modeBias(TokenProfileFlags flags, BiasMode mode, std::span<const uint8_t> bytes);

}  // namespace quillora::BiasPolicy
