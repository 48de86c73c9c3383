#include "prompting/SuggestionEligibility.h"

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "text/SecretRedaction.h"
#include "text/TextShapePredicates.h"

namespace quillora {

namespace text = foundation::text;
using foundation::Regex;

namespace {

constexpr foundation::RegexOptions kIgnoringCase{.caseInsensitive = true};

// Built once on first use (safely under concurrent first use) and never changed.
struct EligibilityPatterns {
    // A name holding a credential word, ":" or "=", and the value being typed up to the end.
    Regex secretAssignment{R"((?:^|\s)(?:export\s+)?)"
                           R"((?:[A-Za-z_][A-Za-z0-9_.-]*)?)"
                           R"((?:api[_-]?key|key|secret|token|password|passphrase|license|authorization|auth))"
                           R"((?:[A-Za-z0-9_.-]*)?\s*[:=]\s*)"
                           R"((?:"[^"]*"?|'[^']*'?|\S+)$)",
                           kIgnoringCase};
    // An hour followed by what looks like a shortcode ("9:am"), and a time followed by one.
    Regex hourThenShortcode{R"((?:^|\s)\d{1,2}:[A-Za-z_+\-][A-Za-z0-9_+\-]*:?$)"};
    Regex timeThenShortcode{R"((?:^|\s)\d{1,2}:\d{2}(?::\d{2})?\s+:[A-Za-z_+\-][A-Za-z0-9_+\-]*:?$)"};
    // A "[" not closed by a "]" (which covers the alt text of an image, "!["), or a link
    // target "](" not closed by a ")".
    Regex openMarkdownBracket{R"(\[[^\]]*$|\]\([^)]*$)"};
    Regex memberAccess{R"((?:^|[^A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*)\.$)"};
};

const EligibilityPatterns& patterns()
{
    static const EligibilityPatterns built;
    return built;
}

constexpr std::array<std::string_view, 15> kMemberAccessCodeCues{
    "let ",   "var ", "const ", "func ", "function ", "class ", "struct ", "return ",
    "await ", "=",    "(",      "{",     "[",         ";",      "->",
};

bool isSentenceTerminator(char32_t scalar) { return scalar == U'.' || scalar == U'!' || scalar == U'?'; }

bool endsWithSentenceTerminator(std::string_view value)
{
    const auto last = text::lastScalar(value);
    return last && isSentenceTerminator(*last);
}

// The text without one trailing ":".
std::string_view withoutClosingColon(std::string_view value)
{
    return value.ends_with(':') ? value.substr(0, value.size() - 1) : value;
}

bool isShortcodeCharacter(std::string_view character)
{
    if (character == "_" || character == "-" || character == "+") {
        return true;
    }
    const auto scalar = text::firstScalar(character);
    return scalar && (text::isLetter(*scalar) || text::isNumber(*scalar));
}

// A ":" followed by at least 2 letters, numbers, "_", "-" or "+" at the end (one closing
// ":" allowed).
bool looksLikeEmojiShortcode(std::string_view value)
{
    const std::string_view body = withoutClosingColon(value);
    const size_t colon = body.rfind(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const auto name = text::characters(body.substr(colon + 1));
    return name.size() >= 2 && std::all_of(name.begin(), name.end(), isShortcodeCharacter);
}

bool looksLikeTimeToken(std::string_view value)
{
    const EligibilityPatterns& built = patterns();
    return looksLikeTime(value) || built.hourThenShortcode.hasMatch(value) || built.timeThenShortcode.hasMatch(value);
}

bool endsInsideMarkdownConstruct(std::string_view value)
{
    const bool opensInlineCode = std::count(value.begin(), value.end(), '`') % 2 == 1;
    return opensInlineCode || patterns().openMarkdownBracket.hasMatch(value);
}

bool isIneligibleCandidate(std::string_view candidate)
{
    const EligibilityPatterns& built = patterns();
    return looksLikeURL(candidate) || looksLikePath(candidate) || built.secretAssignment.hasMatch(candidate) ||
           containsSecretToken(candidate) || containsCardOrCodeContent(candidate) || looksLikeShellCommand(candidate) ||
           looksLikeTimeToken(candidate) || endsInsideMarkdownConstruct(candidate);
}

// The last line, and for a line that ends in a shortcode also the text before the shortcode,
// so that a shortcode cannot hide what precedes it.
std::vector<std::string> eligibilityCandidates(const std::string& line)
{
    std::vector<std::string> candidates{line};
    if (looksLikeEmojiShortcode(line)) {
        const std::string_view body = withoutClosingColon(line);
        std::string before = text::trim(body.substr(0, body.rfind(':')), text::isBlank);
        if (!before.empty()) {
            candidates.push_back(std::move(before));
        }
    }
    return candidates;
}

bool isIneligibleTypingContext(std::string_view trimmed)
{
    if (isInsideCodeFence(trimmed)) {
        return true;
    }
    const std::string lastLine = text::trim(text::splitLines(trimmed).back(), text::isBlank);
    if (lastLine.empty()) {
        return false;
    }
    const auto candidates = eligibilityCandidates(lastLine);
    return std::any_of(candidates.begin(), candidates.end(),
                       [](const std::string& candidate) { return isIneligibleCandidate(candidate); });
}

// An identifier followed by "." in text that reads as code.
bool endsWithMemberAccess(std::string_view trimmed)
{
    if (!patterns().memberAccess.hasMatch(trimmed)) {
        return false;
    }
    const std::string recent = text::lowercased(text::suffix(trimmed, 120));
    return std::any_of(kMemberAccessCodeCues.begin(), kMemberAccessCodeCues.end(),
                       [&](std::string_view cue) { return recent.find(cue) != std::string::npos; });
}

bool hasWhitespaceAfterTerminator(std::string_view value)
{
    const auto last = text::lastScalar(value);
    return last && text::isWhiteSpace(*last);
}

}  // namespace

bool isEligibleForSuggestion(std::string_view textBeforeCaret)
{
    const std::string trimmed = text::trim(textBeforeCaret);
    if (trimmed.empty() || isIneligibleTypingContext(trimmed)) {
        return false;
    }
    if (looksLikeEmojiShortcode(trimmed)) {
        return true;
    }
    if (text::scalars(alphanumericsOnly(trimmed)).size() < 2) {
        return false;
    }
    if (endsWithMemberAccess(trimmed) || !endsWithSentenceTerminator(trimmed)) {
        return true;
    }
    // A sentence end is completed only once the user has typed a blank after it.
    return hasWhitespaceAfterTerminator(textBeforeCaret);
}

bool qualifiesAfterTrailingTerminator(std::string_view textBeforeCaret)
{
    if (isEligibleForSuggestion(textBeforeCaret)) {
        return false;
    }
    const std::string trimmed = text::trim(textBeforeCaret);
    if (!endsWithSentenceTerminator(trimmed)) {
        return false;
    }
    return isEligibleForSuggestion(text::trimEnd(trimmed, isSentenceTerminator));
}

std::string alphanumericsOnly(std::string_view value)
{
    std::string result;
    for (const char32_t scalar : text::scalars(value)) {
        if (text::isAlphanumeric(scalar)) {
            text::appendScalar(result, scalar);
        }
    }
    return result;
}

}  // namespace quillora
