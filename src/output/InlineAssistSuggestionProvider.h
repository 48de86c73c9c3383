#pragma once

// The deterministic inline assists that need no model: an emoji for the shortcode being
// typed (":rocket") and the correction of the word just finished ("teh " becomes "the ").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FocusedInputContext.h"
#include "core/InlineAssistSuggestion.h"
#include "core/SuggestionConfiguration.h"
#include "core/SuggestionContextMode.h"
#include "core/SuggestionRequest.h"
#include "core/SuggestionSettingsSnapshot.h"
#include "foundation/Polymorphic.h"

namespace quillora {

// One searchable emoji alias.
struct EmojiAliasCandidate {
    std::string emoji;
    std::string normalizedAlias;
    // The normalised alias without "-".
    std::string compactAlias;
    // Characters of the normalised alias.
    size_t aliasLength = 0;
    // Position of the alias's row in the emoji table.
    size_t entryIndex = 0;

    bool operator==(const EmojiAliasCandidate&) const = default;
};

// The assists are refused in terminal applications, inside URLs, paths, e-mail addresses,
// environment assignments, sensitive text, shell commands, times, Markdown links or inline
// code, open code fences, and in code editors outside comment lines. Every refusal is a
// plain "none"; nothing is thrown.
//
// The members are virtual so that tests of the callers can script the answers; shared() is
// the provider the application uses. The spell checker is the platform's shared one, asked
// with one document tag for the whole process. Main thread only.
class InlineAssistSuggestionProvider : public foundation::Polymorphic {
public:
    // The shortcode being typed: the token as it stands before the caret (":thumbs_up") and
    // its shortcode without the leading colon ("thumbs_up").
    struct ShortcodeToken {
        std::string token;
        std::string shortcode;

        bool operator==(const ShortcodeToken&) const = default;
    };

    // The text before the caret around the word just typed.
    struct CorrectionTarget {
        std::string word;
        // Characters of ".,!?;:" typed after the word.
        std::string trailingPunctuation;
        // Spaces and tabs typed after those.
        std::string trailingWhitespace;
        std::string prefixBeforeWord;

        bool operator==(const CorrectionTarget&) const = default;
    };

    // The provider the application uses.
    static const InlineAssistSuggestionProvider& shared();

    // The assist for the text before the caret, when the application's profile or else the
    // settings switch it on: the emoji for the shortcode being typed (replacing the whole
    // token, colon included), else the correction of the word just finished; none otherwise.
    std::optional<InlineAssistSuggestion> suggestion(std::string_view textBeforeCaret,
                                                     const std::string& bundleIdentifier,
                                                     SuggestionContextMode contextMode,
                                                     const SuggestionSettingsSnapshot& settings) const;

    // The emoji shortcode token at the end of the text before the caret: the last
    // whitespace-separated piece when it begins with ":", has at least 3 characters and holds
    // only alphanumerics, "+", "-", ":" and "_"; none when the text ends in whitespace.
    virtual std::optional<ShortcodeToken> currentToken(std::string_view textBeforeCaret) const;
    // Whether an assist may replace the token at the end of this text in this application
    // and mode.
    virtual bool isAssistAllowed(std::string_view textBeforeCaret, std::string_view token,
                                 std::string_view bundleIdentifier, SuggestionContextMode contextMode) const;
    // The best emoji for a shortcode, preferring the recent selections (newest first); none
    // when no alias matches well enough.
    virtual std::optional<std::string> emojiSuggestion(std::string_view query,
                                                       const std::vector<std::string>& recentEmojiSelections) const;
    // The correction of the word just finished, with the punctuation and blanks typed after it.
    virtual std::optional<InlineAssistSuggestion> autocorrectSuggestion(std::string_view textBeforeCaret,
                                                                        std::string_view bundleIdentifier,
                                                                        SuggestionContextMode contextMode) const;

    // A shortcode as the emoji table spells its aliases: trimmed of whitespace, newlines and
    // ":" at both ends; "_", then "::", then ":" replaced by "-"; lower-cased.
    static std::string normalizedShortcode(std::string_view shortcode);
    // Every alias of the emoji table in row order, the first of equal normalised aliases kept.
    // Built once on first use.
    static const std::vector<EmojiAliasCandidate>& emojiAliasCandidates();
    // The word right before the caret with the punctuation and blanks typed after it; none
    // when there is no such word or it is glued to "@", "/", ".", "\", "_" or "-".
    static std::optional<CorrectionTarget> correctionTarget(std::string_view textBeforeCaret);
    // The correction's case fitted to the word: all capitals, a capital first letter, or as
    // stored.
    static std::string applyingWordCase(std::string_view word, std::string_view correction);
};

// The entry point of the coordinator: the assist for the focused field, in the context mode
// of its application profile, else of the settings, else inferred from the text around the
// caret.
std::optional<InlineAssistSuggestion> inlineAssistSuggestion(
    const FocusedInputContext& context, const SuggestionSettingsSnapshot& settings,
    const SuggestionConfiguration& configuration,
    const InlineAssistSuggestionProvider& assists = InlineAssistSuggestionProvider::shared());

// The optimal string alignment distance between the characters of a and b (an adjacent swap
// costs 1), or limit + 1 as soon as it is known to exceed the limit.
size_t boundedEditDistance(std::string_view a, std::string_view b, size_t limit);
// True when the characters of a occur in b in the same order; true for an empty a.
bool isCharacterSubsequence(std::string_view a, std::string_view b);

namespace SuggestionRequestFactory {

// The deterministic assist for a built request, when the profile's override or else the
// settings switch it on: an emoji for the shortcode being typed (looked up normalised, and
// replacing the whole token), else the correction of the word just finished; none
// otherwise. Main thread.
std::optional<InlineAssistSuggestion> inlineAssistSuggestionAtRequestTime(
    const SuggestionRequest& request, const SuggestionSettingsSnapshot& settings,
    const InlineAssistSuggestionProvider& assists = InlineAssistSuggestionProvider::shared());

}  // namespace SuggestionRequestFactory

}  // namespace quillora
