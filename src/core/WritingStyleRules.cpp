#include "core/WritingStyleRules.h"

#include <algorithm>

#include "foundation/Text.h"
#include "text/SecretRedaction.h"

namespace quillora {

namespace text = foundation::text;

std::optional<std::string> sanitizedWritingStyleRule(std::string_view rule)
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

    std::string trimmed = text::trim(joined, text::scalarSet(U"- "));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    if (text::characterCount(trimmed) <= kMaxWritingStyleRuleCharacters) {
        return trimmed;
    }
    return text::trim(text::prefix(trimmed, kMaxWritingStyleRuleCharacters));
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
