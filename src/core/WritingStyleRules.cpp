#include "core/WritingStyleRules.h"

#include <algorithm>

#include "foundation/Text.h"
#include "text/SecretRedaction.h"

namespace quillora {

namespace text = foundation::text;

namespace {

// The rule sanitized but not cut; empty when nothing is left.
std::string uncutWritingStyleRule(std::string_view rule)
{
    const std::string redacted = redactingSecrets(rule, kPromptCredentialPlaceholder);

    const auto pieces = text::split(
        redacted, [](std::string_view character) { return text::isWhitespaceOrNewline(*text::firstScalar(character)); },
        /*omittingEmpty=*/true);
    std::string joined;
    for (const std::string& piece : pieces) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += piece;
    }

    return text::trim(joined, text::scalarSet(U"- "));
}

}  // namespace

std::optional<std::string> sanitizedWritingStyleRule(std::string_view rule)
{
    std::string trimmed = uncutWritingStyleRule(rule);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    if (text::characterCount(trimmed) <= kMaxWritingStyleRuleCharacters) {
        return trimmed;
    }
    return text::trim(text::prefix(trimmed, kMaxWritingStyleRuleCharacters));
}

size_t writingStyleRuleCharacterCount(std::string_view rule)
{
    return text::characterCount(uncutWritingStyleRule(rule));
}

std::optional<std::string> writingStyleRuleProblem(std::string_view rule, const std::vector<std::string>& rules)
{
    const std::optional<std::string> sanitized = sanitizedWritingStyleRule(rule);
    if (!sanitized) {
        return std::nullopt;
    }
    const size_t characters = writingStyleRuleCharacterCount(rule);
    if (characters > kMaxWritingStyleRuleCharacters) {
        return "A rule can have at most " + std::to_string(kMaxWritingStyleRuleCharacters) +
               " characters; this one has " + std::to_string(characters) + ". Shorten it to add it.";
    }
    const std::vector<std::string> kept = sanitizedWritingStyleRules(rules);
    const std::string lowercased = text::toNFC(text::lowercased(*sanitized));
    const bool stored = std::ranges::any_of(
        kept, [&](const std::string& existing) { return text::toNFC(text::lowercased(existing)) == lowercased; });
    if (!stored && kept.size() >= kMaxWritingStyleRules) {
        return "There are " + std::to_string(kMaxWritingStyleRules) +
               " rules already, the most there can be. Remove one to add another.";
    }
    return std::nullopt;
}

std::vector<std::string> sanitizedWritingStyleRules(const std::vector<std::string>& rules)
{
    std::vector<std::string> kept;
    std::vector<std::string> keptLowercased;
    for (const std::string& rule : rules) {
        if (kept.size() >= kMaxWritingStyleRules) {
            break;
        }
        auto sanitized = sanitizedWritingStyleRule(rule);
        if (!sanitized) {
            continue;
        }
        // Compared under canonical equivalence, as text equality is everywhere.
        std::string lowercased = text::toNFC(text::lowercased(*sanitized));
        if (std::find(keptLowercased.begin(), keptLowercased.end(), lowercased) != keptLowercased.end()) {
            continue;
        }
        kept.push_back(std::move(*sanitized));
        keptLowercased.push_back(std::move(lowercased));
    }
    return kept;
}

}  // namespace quillora
