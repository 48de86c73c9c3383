#include "profile/TokenClassifier.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "foundation/Text.h"
#include "foundation/Utf8.h"

namespace quillora::TokenClassifier {
namespace text = foundation::text;

namespace {

constexpr std::string_view byteLevelSpaceMarker = "\u0120";  // Ġ
constexpr std::string_view byteLevelNewlineMarker = "\u010A";  // Ċ
constexpr std::string_view sentencePieceSpaceMarker = "\u2581";  // ▁

constexpr std::array<std::string_view, 12> chatMarkerPatternSources{
    R"(^<\|[^|>]+\|>$)",
    R"(<start_of_turn>)",
    R"(<end_of_turn>)",
    R"(<\|im_start\|>)",
    R"(<\|im_end\|>)",
    R"(<\|endoftext\|>)",
    R"(<\|fim_(?:prefix|suffix|middle)\|>)",
    R"(###\s*(?:Response|Instruction|Input|Output)\s*:?)",
    "[\u2039<]eos[\u203A>]",
    R"(</s>)",
    R"(^\[EOS\]$)",
    R"(^\(eos\)$)",
};

constexpr std::array<char32_t, 28> sentenceEndScalars{
    U'!',      U'"',      U'\'',     U')',      U'.',      U'?',      U']',      U'\u037E', U'\u0589', U'\u061F',
    U'\u06D4', U'\u0964', U'\u0965', U'\u104A', U'\u104B', U'\u1362', U'\u2019', U'\u201D', U'\u2026', U'\u3002',
    U'\u300D', U'\u300F', U'\uFF01', U'\uFF09', U'\uFF0E', U'\uFF1F', U'\uFF3D', U'\uFF61',
};

constexpr int64_t maximumDisplayWidth = 65535;

bool isWordScalar(char32_t scalar) { return text::isAlphabetic(scalar) || text::isNumber(scalar); }

// Walks the scalars in place: a vocabulary is classified token by token, and a copy of each
// token's scalars would be an allocation per call.
template <typename Predicate>
std::optional<char32_t> findScalar(std::string_view value, Predicate predicate)
{
    for (size_t offset = 0; offset < value.size();) {
        const text::DecodedScalar decoded = *text::scalarAt(value, offset);
        if (predicate(decoded.scalar)) {
            return decoded.scalar;
        }
        offset = decoded.next;
    }
    return std::nullopt;
}

bool anyScalar(std::string_view value, bool (*predicate)(char32_t)) { return findScalar(value, predicate).has_value(); }

}  // namespace

const std::vector<foundation::Regex>& chatMarkerPatterns()
{
    static const std::vector<foundation::Regex> patterns = [] {
        std::vector<foundation::Regex> compiled;
        for (std::string_view source : chatMarkerPatternSources) {
            try {
                compiled.emplace_back(source);
            } catch (const foundation::RegexError&) {
                // A pattern that does not compile recognises nothing; the others still apply.
            }
        }
        return compiled;
    }();
    return patterns;
}

StrippedSpaceMarkers stripSpaceMarkers(std::string_view value)
{
    StrippedSpaceMarkers stripped;
    std::string_view rest = value;
    // A character is a marker when it starts with the marker's scalar and ends right after it
    // (a combining mark after the scalar makes another character).
    const auto startsWithMarker = [&rest](std::string_view marker) {
        return rest.starts_with(marker) && text::isCharacterBoundary(rest, marker.size());
    };
    while (true) {
        if (startsWithMarker(byteLevelSpaceMarker)) {
            stripped.leadingSpace = true;
            rest.remove_prefix(byteLevelSpaceMarker.size());
        } else if (startsWithMarker(sentencePieceSpaceMarker)) {
            stripped.leadingSpace = true;
            rest.remove_prefix(sentencePieceSpaceMarker.size());
        } else if (startsWithMarker(byteLevelNewlineMarker)) {
            stripped.leadingNewline = true;
            rest.remove_prefix(byteLevelNewlineMarker.size());
        } else {
            break;
        }
    }
    stripped.core = rest;
    const std::optional<char32_t> first = text::firstScalar(stripped.core);
    stripped.firstIsWhitespace = first && text::isWhiteSpace(*first);
    return stripped;
}

bool isChatMarker(std::string_view value)
{
    // Every pattern needs "<", "###" or "eos" in some letter case ("[EOS]"): a token without
    // any of them, nearly every token of a vocabulary, matches none and runs no expression.
    if (value.empty() || (value.find('<') == std::string_view::npos && value.find("###") == std::string_view::npos &&
                          value.find("eos") == std::string_view::npos && value.find("EOS") == std::string_view::npos)) {
        return false;
    }
    const auto& patterns = chatMarkerPatterns();
    return std::any_of(patterns.begin(), patterns.end(),
                       [value](const foundation::Regex& pattern) { return pattern.hasMatch(value); });
}

bool containsSentenceEnd(std::string_view value)
{
    return anyScalar(value, [](char32_t scalar) {
        return std::find(sentenceEndScalars.begin(), sentenceEndScalars.end(), scalar) != sentenceEndScalars.end();
    });
}

bool containsEmojiPresentation(std::string_view value)
{
    return anyScalar(value, [](char32_t scalar) { return text::isEmoji(scalar) && text::isEmojiPresentation(scalar); });
}

std::optional<char32_t> firstNonWhitespaceScalar(std::string_view value)
{
    return findScalar(value, [](char32_t scalar) { return !text::isWhiteSpace(scalar); });
}

TokenProfileClassification classify(const TokenizerProbe& probe)
{
    using Flags = TokenProfileFlags;
    TokenProfileClassification result;
    result.decodedText = text::decodeUtf8(probe.bytes);
    result.tokenType = static_cast<uint16_t>(probe.attr.rawValue & 0xFFFF);

    const std::string_view decoded = result.decodedText ? std::string_view(*result.decodedText) : std::string_view();
    const StrippedSpaceMarkers stripped = stripSpaceMarkers(decoded);

    const bool chatMarker = isChatMarker(decoded);
    const bool endsSequence = probe.role == TokenRole::eos || probe.role == TokenRole::eot;
    const bool special =
        probe.attr.containsAny(TokenAttr::unknown | TokenAttr::unused | TokenAttr::control | TokenAttr::userDefined) ||
        probe.isControl || probe.role.has_value() || chatMarker;
    const bool stop = probe.isEOG || endsSequence;
    const bool invalidUTF8 = !result.decodedText.has_value();
    const bool excluded = (special && !endsSequence) || chatMarker ||
                          probe.attr.containsAny(TokenAttr::unknown | TokenAttr::unused) || (invalidUTF8 && !stop);

    Flags& flags = result.flags;
    const std::pair<bool, Flags> kinds[] = {
        {special, Flags::special},       {excluded, Flags::excluded},       {stop, Flags::stop},
        {chatMarker, Flags::chatMarker}, {invalidUTF8, Flags::invalidUTF8},
    };
    for (const auto& [holds, flag] : kinds) {
        if (holds) {
            flags.insert(flag);
        }
    }

    if (stripped.core.empty()) {
        if (stripped.leadingSpace || stripped.leadingNewline) {
            flags.insert(Flags::whitespace);
        }
        if (stripped.leadingNewline) {
            flags.insert(Flags::newline);
        }
    } else {
        const std::string_view core = stripped.core;
        const bool startsWithBreak = stripped.leadingSpace || stripped.leadingNewline || stripped.firstIsWhitespace;
        const bool newline = stripped.leadingNewline ||
                             anyScalar(core, [](char32_t scalar) { return scalar == U'\n' || scalar == U'\r'; });
        if (stripped.leadingSpace || stripped.firstIsWhitespace || newline) {
            flags.insert(Flags::whitespace);
        }
        if (newline) {
            flags.insert(Flags::newline);
        }
        if (text::isPunctuation(*text::firstScalar(core))) {
            flags.insert(Flags::punctuation);
        }
        if (containsSentenceEnd(core)) {
            flags.insert(Flags::sentenceEnd);
        }
        if (containsEmojiPresentation(core)) {
            flags.insert(Flags::emoji);
        }
        const std::optional<char32_t> wordScalar = firstNonWhitespaceScalar(core);
        if (wordScalar && isWordScalar(*wordScalar)) {
            flags.insert(startsWithBreak ? Flags::wordStart : Flags::wordContinuation);
        }
    }

    const size_t width = result.decodedText ? text::characterCount(decoded) : probe.bytes.size();
    result.displayWidth = std::min<int64_t>(static_cast<int64_t>(width), maximumDisplayWidth);
    return result;
}

}  // namespace quillora::TokenClassifier
