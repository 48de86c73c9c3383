#include "output/InlineAssistSuggestionProvider.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>

#include "core/TerminalApplicationBundleIdentifiers.h"
#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "output/EmojiAliasTable.h"
#include "output/MisspellingTable.h"
#include "platform/SpellChecker.h"
#include "prompting/ContextModeInference.h"
#include "prompting/PrecedingContextWindow.h"
#include "text/SecretRedaction.h"
#include "text/TextPredicates.h"
#include "text/TextShapePredicates.h"

namespace quillora {

namespace text = foundation::text;
using platform::SpellChecker;

namespace {

constexpr std::string_view kSentencePunctuation = ".,!?;:";

const std::unordered_map<std::string_view, std::string_view>& misspellings()
{
    static const std::unordered_map<std::string_view, std::string_view> dictionary(misspellingTable().begin(),
                                                                                   misspellingTable().end());
    return dictionary;
}

// One tag for every spell-checker call of the assists, obtained on first use.
SpellChecker::DocumentTag spellDocumentTag()
{
    static const SpellChecker::DocumentTag tag = SpellChecker::shared().uniqueSpellDocumentTag();
    return tag;
}

std::string withoutHyphens(std::string value)
{
    std::erase(value, '-');
    return value;
}

std::string replacingAll(std::string value, std::string_view target, std::string_view replacement)
{
    for (size_t found = value.find(target); found != std::string::npos;
         found = value.find(target, found + replacement.size())) {
        value.replace(found, target.size(), replacement);
    }
    return value;
}

bool isWhitespaceCharacter(std::string_view character)
{
    const auto scalar = text::firstScalar(character);
    return scalar && text::isWhiteSpace(*scalar);
}

bool isLetterCharacter(std::string_view character)
{
    const auto scalar = text::firstScalar(character);
    return scalar && (text::isLetter(*scalar) || text::isMark(*scalar));
}

// Text glued to what follows: an address, a path, a member access or an identifier.
bool endsWithGlueCharacter(std::string_view value, std::string_view glue)
{
    return !value.empty() &&
           (glue.find(value.back()) != std::string_view::npos || value.ends_with('_') || value.ends_with('-'));
}

// The tests shared by both assists, on the text before what the assist replaces.
bool isContextAllowed(std::string_view before, std::string_view bundleIdentifier, SuggestionContextMode contextMode)
{
    if (terminalApplicationBundleIdentifiers().contains(bundleIdentifier)) {
        return false;
    }
    const std::string line = lastLine(before);
    if (looksLikeURL(line) || looksLikePath(line) || endsWithEnvironmentAssignment(line) ||
        containsSensitiveContent(line) || looksLikeShellCommand(line) || looksLikeTime(line) ||
        endsInsideMarkdownLinkOrCode(line) || isInsideCodeFence(before)) {
        return false;
    }
    return contextMode != SuggestionContextMode::codeEditor || isCommentLine(line);
}

bool isLatinLetter(char32_t scalar)
{
    return (scalar >= U'A' && scalar <= U'Z') || (scalar >= U'a' && scalar <= U'z') ||
           (scalar >= 0x00C0 && scalar <= 0x024F) || (scalar >= 0x1E00 && scalar <= 0x1EFF);
}

// Latin letters and apostrophes with at least one letter, in all capitals or with no capital
// after the first letter (mixed case such as "iPhone" or "McDonald" is left alone).
bool isCorrectableWord(std::string_view word)
{
    const std::u32string scalars = text::scalars(word);
    const bool latinOnly = std::ranges::all_of(scalars, [](char32_t s) { return s == U'\'' || isLatinLetter(s); });
    if (!latinOnly || std::ranges::all_of(scalars, [](char32_t s) { return s == U'\''; })) {
        return false;
    }
    if (text::uppercased(word) == word) {
        return true;
    }
    return std::none_of(scalars.begin() + 1, scalars.end(),
                        [](char32_t s) { return text::generalCategory(s) == text::GeneralCategory::uppercaseLetter; });
}

bool isPlausibleCorrection(std::string_view word, std::string_view candidate)
{
    const std::string lowerWord = text::lowercased(word);
    const std::string lowerCandidate = text::lowercased(candidate);
    if (text::prefix(lowerWord, 1) != text::prefix(lowerCandidate, 1)) {
        return false;
    }
    const size_t limit = text::characterCount(lowerWord) < 7 ? 2 : 3;
    return boundedEditDistance(lowerWord, lowerCandidate, limit) <= limit;
}

// The table's correction, else the spell checker's when it is long and close enough.
std::optional<std::string> correctionForWord(std::string_view word)
{
    if (const auto found = misspellings().find(text::lowercased(word)); found != misspellings().end()) {
        return std::string(found->second);
    }
    SpellChecker& checker = SpellChecker::shared();
    const std::string language = checker.language();
    const SpellChecker::Range wholeWord{0, text::utf16Length(word)};
    if (wholeWord.length == 0 || checker.checkSpelling(word, 0, language, spellDocumentTag()) != wholeWord) {
        return std::nullopt;
    }
    std::optional<std::string> correction = checker.correction(wholeWord, word, language, spellDocumentTag());
    if (!correction || text::characterCount(*correction) < 3 || !isPlausibleCorrection(word, *correction)) {
        return std::nullopt;
    }
    return correction;
}

bool isUppercaseCharacter(std::string_view character)
{
    return text::uppercased(character) == character && text::lowercased(character) != character;
}

}  // namespace

const InlineAssistSuggestionProvider& InlineAssistSuggestionProvider::shared()
{
    static const InlineAssistSuggestionProvider provider;
    return provider;
}

std::optional<InlineAssistSuggestion> InlineAssistSuggestionProvider::suggestion(
    std::string_view textBeforeCaret, const std::string& bundleIdentifier, SuggestionContextMode contextMode,
    const SuggestionSettingsSnapshot& settings) const
{
    const ApplicationProfileRule* profile = settings.applicationProfile(bundleIdentifier);
    const auto switchedOn = [&](std::optional<bool> ApplicationProfileRule::*override, bool setting) {
        return profile && (profile->*override) ? *(profile->*override) : setting;
    };

    if (switchedOn(&ApplicationProfileRule::emojiSuggestionsEnabledOverride, settings.areEmojiSuggestionsEnabled)) {
        if (const auto token = currentToken(textBeforeCaret)) {
            const std::string query = normalizedShortcode(token->shortcode);
            if (text::characterCount(query) >= 2 &&
                isAssistAllowed(textBeforeCaret, token->token, bundleIdentifier, contextMode)) {
                if (auto emoji = emojiSuggestion(query, settings.recentEmojiSelections)) {
                    return InlineAssistSuggestion{
                        .text = std::move(*emoji),
                        .prefixReplacementCharacterCount = static_cast<int64_t>(text::characterCount(token->token)),
                        .source = InlineAssistSuggestion::Source::emoji,
                    };
                }
            }
        }
    }
    if (switchedOn(&ApplicationProfileRule::autocorrectEnabledOverride, settings.isAutocorrectEnabled)) {
        return autocorrectSuggestion(textBeforeCaret, bundleIdentifier, contextMode);
    }
    return std::nullopt;
}

std::optional<InlineAssistSuggestionProvider::ShortcodeToken> InlineAssistSuggestionProvider::currentToken(
    std::string_view textBeforeCaret) const
{
    const std::vector<std::string_view> characters = text::characters(textBeforeCaret);
    if (characters.empty() || isWhitespaceCharacter(characters.back())) {
        return std::nullopt;
    }
    std::string token = text::split(textBeforeCaret, isWhitespaceCharacter, true).back();
    if (!token.starts_with(':') || text::characterCount(token) < 3 || containsNonTokenCharacter(token)) {
        return std::nullopt;
    }
    std::string shortcode = token.substr(1);
    return ShortcodeToken{std::move(token), std::move(shortcode)};
}

bool InlineAssistSuggestionProvider::isAssistAllowed(std::string_view textBeforeCaret, std::string_view token,
                                                     std::string_view bundleIdentifier,
                                                     SuggestionContextMode contextMode) const
{
    const std::string_view before = textBeforeCaret.ends_with(token)
                                        ? textBeforeCaret.substr(0, textBeforeCaret.size() - token.size())
                                        : textBeforeCaret;
    return !endsWithGlueCharacter(before, "@/.:") && isContextAllowed(before, bundleIdentifier, contextMode);
}

std::optional<std::string> InlineAssistSuggestionProvider::emojiSuggestion(
    std::string_view query, const std::vector<std::string>& recentEmojiSelections) const
{
    const std::string q = normalizedShortcode(query);
    const std::string qc = withoutHyphens(q);
    // A query of hyphens only would be a prefix of every alias.
    if (qc.empty()) {
        return std::nullopt;
    }
    const size_t queryLength = text::characterCount(q);
    const size_t editLimit = text::characterCount(qc) < 5 ? 1 : 2;

    const auto scoreOf = [&](const EmojiAliasCandidate& candidate) -> std::optional<int> {
        const int length = static_cast<int>(candidate.aliasLength);
        if (candidate.normalizedAlias == q || candidate.compactAlias == qc) {
            return 1000;
        }
        if (candidate.normalizedAlias.starts_with(q) || candidate.compactAlias.starts_with(qc)) {
            return 900 - length;
        }
        if (queryLength < 3) {
            return std::nullopt;
        }
        if (candidate.normalizedAlias.find(q) != std::string::npos ||
            candidate.compactAlias.find(qc) != std::string::npos) {
            return 700 - length;
        }
        // A distance beyond the limit is no match, whatever its value.
        const size_t distance = boundedEditDistance(qc, candidate.compactAlias, editLimit);
        if (distance <= editLimit) {
            return (distance <= 1 ? 820 : 650) - length;
        }
        if (isCharacterSubsequence(qc, candidate.compactAlias)) {
            return 560 - length;
        }
        return std::nullopt;
    };

    constexpr size_t kNotRecent = std::numeric_limits<size_t>::max();
    const auto recentRank = [&](const std::string& emoji) {
        const auto found = std::ranges::find(recentEmojiSelections, emoji);
        return found == recentEmojiSelections.end() ? kNotRecent
                                                    : static_cast<size_t>(found - recentEmojiSelections.begin());
    };

    // Ordered so that the smaller key wins: higher score, shorter alias, more recent, earlier row.
    using RankKey = std::tuple<int, size_t, size_t, size_t>;
    std::optional<RankKey> bestKey;
    const EmojiAliasCandidate* best = nullptr;
    for (const EmojiAliasCandidate& candidate : emojiAliasCandidates()) {
        std::optional<int> score = scoreOf(candidate);
        if (!score) {
            continue;
        }
        const size_t rank = recentRank(candidate.emoji);
        if (rank != kNotRecent) {
            *score += 48 - 3 * static_cast<int>(std::min<size_t>(rank, 12));
        }
        const RankKey key{-*score, candidate.aliasLength, rank, candidate.entryIndex};
        if (!bestKey || key < *bestKey) {
            bestKey = key;
            best = &candidate;
        }
    }
    return best ? std::optional<std::string>(best->emoji) : std::nullopt;
}

std::optional<InlineAssistSuggestion> InlineAssistSuggestionProvider::autocorrectSuggestion(
    std::string_view textBeforeCaret, std::string_view bundleIdentifier, SuggestionContextMode contextMode) const
{
    const std::optional<CorrectionTarget> target = correctionTarget(textBeforeCaret);
    if (!target) {
        return std::nullopt;
    }
    const std::string& word = target->word;
    const bool inTable = misspellings().contains(text::lowercased(word));
    if (!isContextAllowed(target->prefixBeforeWord, bundleIdentifier, contextMode)) {
        return std::nullopt;
    }
    if (text::characterCount(word) < 3 && !inTable) {
        return std::nullopt;
    }
    const bool holdsNumberOrAt = std::ranges::any_of(text::characters(word), [](std::string_view character) {
        const auto scalar = text::firstScalar(character);
        return character == "@" || (scalar && text::isNumber(*scalar));
    });
    if (holdsNumberOrAt || !isCorrectableWord(word)) {
        return std::nullopt;
    }
    const std::optional<std::string> correction = correctionForWord(word);
    if (!correction || text::localizedCaseInsensitiveCompare(*correction, word) == std::weak_ordering::equivalent) {
        return std::nullopt;
    }
    const std::string& punctuation = target->trailingPunctuation;
    const std::string& whitespace = target->trailingWhitespace;
    return InlineAssistSuggestion{
        .text = applyingWordCase(word, *correction) + punctuation + whitespace,
        .prefixReplacementCharacterCount = static_cast<int64_t>(
            text::characterCount(word) + text::characterCount(punctuation) + text::characterCount(whitespace)),
        .source = InlineAssistSuggestion::Source::autocorrect,
    };
}

std::string InlineAssistSuggestionProvider::normalizedShortcode(std::string_view shortcode)
{
    std::string normalized =
        text::trim(shortcode, [](char32_t scalar) { return scalar == U':' || text::isWhitespaceOrNewline(scalar); });
    normalized = replacingAll(std::move(normalized), "_", "-");
    normalized = replacingAll(std::move(normalized), "::", "-");
    normalized = replacingAll(std::move(normalized), ":", "-");
    return text::lowercased(normalized);
}

const std::vector<EmojiAliasCandidate>& InlineAssistSuggestionProvider::emojiAliasCandidates()
{
    static const std::vector<EmojiAliasCandidate> candidates = [] {
        std::vector<EmojiAliasCandidate> built;
        std::set<std::string, std::less<>> seen;
        const std::vector<EmojiAliasRow>& table = emojiAliasTable();
        for (size_t row = 0; row < table.size(); ++row) {
            for (const std::string_view alias : table[row].aliases) {
                std::string normalized = normalizedShortcode(alias);
                if (!seen.insert(normalized).second) {
                    continue;
                }
                const size_t length = text::characterCount(normalized);
                std::string compact = withoutHyphens(normalized);
                built.push_back(
                    {std::string(table[row].emoji), std::move(normalized), std::move(compact), length, row});
            }
        }
        return built;
    }();
    return candidates;
}

std::optional<InlineAssistSuggestionProvider::CorrectionTarget> InlineAssistSuggestionProvider::correctionTarget(
    std::string_view textBeforeCaret)
{
    const size_t restEnd = textBeforeCaret.find_last_not_of(" \t") + 1;  // npos + 1 == 0
    const std::string_view rest = textBeforeCaret.substr(0, restEnd);
    if (rest.empty() || rest.ends_with('\n')) {
        return std::nullopt;
    }
    const size_t wordEnd = rest.find_last_not_of(kSentencePunctuation) + 1;
    const std::string_view beforePunctuation = rest.substr(0, wordEnd);

    const std::vector<size_t> boundaries = text::characterBoundaries(beforePunctuation);
    size_t first = boundaries.size() - 1;
    while (first > 0) {
        const size_t start = boundaries[first - 1];
        const std::string_view character = beforePunctuation.substr(start, boundaries[first] - start);
        if (character != "'" && !isLetterCharacter(character)) {
            break;
        }
        --first;
    }
    const size_t wordStart = boundaries[first];
    if (wordStart == wordEnd) {
        return std::nullopt;
    }
    const std::string_view prefixBeforeWord = beforePunctuation.substr(0, wordStart);
    if (endsWithGlueCharacter(prefixBeforeWord, "@/.\\")) {
        return std::nullopt;
    }
    return CorrectionTarget{
        .word = std::string(beforePunctuation.substr(wordStart)),
        .trailingPunctuation = std::string(rest.substr(wordEnd)),
        .trailingWhitespace = std::string(textBeforeCaret.substr(restEnd)),
        .prefixBeforeWord = std::string(prefixBeforeWord),
    };
}

std::string InlineAssistSuggestionProvider::applyingWordCase(std::string_view word, std::string_view correction)
{
    if (text::uppercased(word) == word) {
        return text::uppercased(correction);
    }
    const std::vector<std::string_view> characters = text::characters(word);
    if (!characters.empty() && isUppercaseCharacter(characters.front())) {
        const std::string first = text::prefix(correction, 1);
        return text::uppercased(first) + std::string(correction.substr(first.size()));
    }
    return std::string(correction);
}

std::optional<InlineAssistSuggestion> inlineAssistSuggestion(const FocusedInputContext& context,
                                                             const SuggestionSettingsSnapshot& settings,
                                                             const SuggestionConfiguration& configuration,
                                                             const InlineAssistSuggestionProvider& assists)
{
    const ApplicationProfileRule* profile = settings.applicationProfile(context.bundleIdentifier);
    std::optional<SuggestionContextMode> contextMode = overriddenContextMode(profile, settings);
    if (!contextMode) {
        const std::string window = precedingContextWindow(context.precedingText, configuration);
        const auto suffixCharacters = static_cast<size_t>(std::max<int64_t>(configuration.maxSuffixCharacters, 0));
        contextMode = inferredContextMode(context, window, text::prefix(context.trailingText, suffixCharacters));
    }
    return assists.suggestion(context.precedingText, context.bundleIdentifier, *contextMode, settings);
}

size_t boundedEditDistance(std::string_view a, std::string_view b, size_t limit)
{
    const std::vector<std::string_view> x = text::characters(a);
    const std::vector<std::string_view> y = text::characters(b);
    const size_t exceeded = limit + 1;
    if ((x.size() > y.size() ? x.size() - y.size() : y.size() - x.size()) > limit) {
        return exceeded;
    }
    // Three rows of the table: two back (for adjacent swaps), the previous and the current.
    std::vector<size_t> twoBack(y.size() + 1);
    std::vector<size_t> previous(y.size() + 1);
    std::vector<size_t> current(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j) {
        previous[j] = j;
    }
    for (size_t i = 1; i <= x.size(); ++i) {
        current[0] = i;
        size_t rowMinimum = current[0];
        for (size_t j = 1; j <= y.size(); ++j) {
            const size_t substitution = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
                current[j] = std::min(current[j], twoBack[j - 2] + 1);
            }
            rowMinimum = std::min(rowMinimum, current[j]);
        }
        if (rowMinimum > limit) {
            return exceeded;
        }
        std::swap(twoBack, previous);
        std::swap(previous, current);
    }
    return std::min(previous[y.size()], exceeded);
}

bool isCharacterSubsequence(std::string_view a, std::string_view b)
{
    const std::vector<std::string_view> needle = text::characters(a);
    const std::vector<std::string_view> haystack = text::characters(b);
    size_t matched = 0;
    for (size_t i = 0; i < haystack.size() && matched < needle.size(); ++i) {
        if (haystack[i] == needle[matched]) {
            ++matched;
        }
    }
    return matched == needle.size();
}
}  // namespace quillora

namespace quillora::SuggestionRequestFactory {

std::optional<InlineAssistSuggestion> inlineAssistSuggestionAtRequestTime(const SuggestionRequest& request,
                                                                          const SuggestionSettingsSnapshot& settings,
                                                                          const InlineAssistSuggestionProvider& assists)
{
    foundation::assertMainThread();
    return assists.suggestion(request.context.precedingText, request.context.bundleIdentifier, request.contextMode,
                              settings);
}

}  // namespace quillora::SuggestionRequestFactory
