#include "profile/BiasPolicy.h"

#include <algorithm>

namespace quillora::BiasPolicy {
namespace {

using Flags = TokenProfileFlags;

bool isWhitespaceRunByte(uint8_t byte)
{
    // Tab, line feed, carriage return and space, and 0x8A, 0xA0 and 0xC4, which spell the
    // "Ġ" (C4 A0) and "Ċ" (C4 8A) markers.
    switch (byte) {
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0x20:
    case 0x8A:
    case 0xA0:
    case 0xC4: return true;
    default: return false;
    }
}

bool isHardBanned(TokenProfileFlags flags)
{
    return flags.containsAny(Flags::excluded | Flags::chatMarker) ||
           (flags.contains(Flags::invalidUTF8) && !flags.contains(Flags::stop));
}

}  // namespace

bool isWhitespaceRun(TokenProfileFlags flags, std::span<const uint8_t> bytes)
{
    return flags.contains(Flags::whitespace) && !flags.contains(Flags::wordStart) &&
           bytes.size() >= static_cast<size_t>(whitespaceRunMinimumBytes) &&
           std::all_of(bytes.begin(), bytes.end(), isWhitespaceRunByte);
}

float staticBias(TokenProfileFlags flags, int64_t displayWidth, std::span<const uint8_t> bytes)
{
    if (isHardBanned(flags)) {
        return hardBan;
    }
    if (flags.contains(Flags::stop)) {
        return 0;
    }
    float bias = flags.contains(Flags::emoji) ? emojiPenalty : 0.0f;
    if (isWhitespaceRun(flags, bytes)) {
        bias += whitespaceRunPenalty;
    }
    if (flags.contains(Flags::whitespace | Flags::wordStart)) {
        bias += spacedWordStartBonus;
    }
    if (flags.contains(Flags::sentenceEnd)) {
        bias += sentenceEndBonus;
    }
    if (displayWidth > longTokenWidth) {
        bias += longTokenPenalty;
    }
    return bias;
}

float modeBias(TokenProfileFlags flags, BiasMode mode, std::span<const uint8_t> bytes)
{
    if (isHardBanned(flags)) {
        return 0;
    }
    switch (mode) {
    case BiasMode::prose: {
        float bias = flags.contains(Flags::newline) ? proseNewlinePenalty : 0.0f;
        if (flags.contains(Flags::whitespace | Flags::wordStart)) {
            bias += proseSpacedWordStartBonus;
        }
        if (flags.contains(Flags::punctuation) && !flags.contains(Flags::sentenceEnd)) {
            bias += prosePunctuationBonus;
        }
        if (flags.contains(Flags::sentenceEnd)) {
            bias += proseSentenceEndBonus;
        }
        return bias;
    }
    case BiasMode::code: return isWhitespaceRun(flags, bytes) ? codeIndentationBonus : 0.0f;
    case BiasMode::terminal: return isWhitespaceRun(flags, bytes) ? terminalIndentationBonus : 0.0f;
    case BiasMode::emoji: return flags.contains(Flags::emoji) ? emojiModeBonus : 0.0f;
    case BiasMode::correction: return 0;
    case BiasMode::singleLine: return flags.contains(Flags::newline) ? hardBan : 0.0f;
    }
    return 0;
}

}  // namespace quillora::BiasPolicy
