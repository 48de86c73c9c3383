#pragma once

// The deterministic inline assists that need no model: an emoji for the shortcode being
// typed (":rocket") and the correction of the word just finished ("teh " becomes "the ").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/InlineAssistSuggestion.h"
#include "core/SuggestionContextMode.h"

namespace quillora {

// The base provider offers no assist: it finds no shortcode token, allows no assist and has
// no emoji or correction to give. The members are virtual so that a provider with the emoji
// table and the spelling corrections can take its place, and so that tests can script it.
// Main thread only.
class InlineAssistSuggestionProvider {
public:
    // The shortcode being typed: the token as it stands before the caret (":thumbs_up") and
    // its shortcode without the leading colon ("thumbs_up").
    struct ShortcodeToken {
        std::string token;
        std::string shortcode;

        bool operator==(const ShortcodeToken&) const = default;
    };

    InlineAssistSuggestionProvider() = default;
    virtual ~InlineAssistSuggestionProvider() = default;
    InlineAssistSuggestionProvider(const InlineAssistSuggestionProvider&) = delete;
    InlineAssistSuggestionProvider& operator=(const InlineAssistSuggestionProvider&) = delete;

    // The provider the application uses.
    static const InlineAssistSuggestionProvider& shared();

    // The emoji shortcode token at the end of the text before the caret, or none.
    virtual std::optional<ShortcodeToken> currentToken(std::string_view textBeforeCaret) const;
    // Whether an assist may replace the token in this text, application and mode (never in a
    // terminal, a URL, a path, an e-mail address, sensitive text, a shell command or an open
    // code fence).
    virtual bool isAssistAllowed(std::string_view textBeforeCaret, std::string_view token,
                                 std::string_view bundleIdentifier, SuggestionContextMode contextMode) const;
    // The emoji for a normalised shortcode, preferring the recent selections (newest first).
    virtual std::optional<std::string> emojiSuggestion(std::string_view query,
                                                       const std::vector<std::string>& recentEmojiSelections) const;
    // The correction of the word just finished, with the punctuation and blanks typed after it.
    virtual std::optional<InlineAssistSuggestion> autocorrectSuggestion(std::string_view textBeforeCaret,
                                                                        std::string_view bundleIdentifier,
                                                                        SuggestionContextMode contextMode) const;

    // A shortcode as the emoji table spells its aliases: trimmed of whitespace, newlines and
    // ":" at both ends; "_", then "::", then ":" replaced by "-"; lower-cased.
    static std::string normalizedShortcode(std::string_view shortcode);
};

// True when a code fence is open at the end of the text: of its lines (split at line feeds),
// an odd number begin, after whitespace, with "```" or "~~~".
bool isInsideCodeFence(std::string_view text);

}  // namespace quillora
