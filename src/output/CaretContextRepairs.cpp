#include "output/CaretContextRepairs.h"

#include <algorithm>
#include <vector>

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "output/LocalGenerationTextRules.h"
#include "prompting/PrecedingContextWindow.h"
#include "text/TextDirection.h"
#include "text/TextPredicates.h"

namespace quillora {

namespace text = foundation::text;

namespace {

// Characters that close a phrase and that the text after the caret may already supply.
constexpr std::u32string_view kClosingScalars = U",.;:!?)]}\"'\u201D\u2019`";
constexpr std::u32string_view kDoubledPunctuation = U".,!?;:";

// Whether a character is exactly one of the listed scalars.
bool isOneOf(std::string_view character, std::u32string_view set)
{
    const std::u32string scalars = text::scalars(character);
    return scalars.size() == 1 && set.find(scalars.front()) != std::u32string_view::npos;
}

// Letters, marks, decimal digits, "_" and the two apostrophes make words; the caret-word
// tests below see everything else as a separator.
bool isWordCharacter(std::string_view character)
{
    const std::u32string scalars = text::scalars(character);
    return !scalars.empty() && std::all_of(scalars.begin(), scalars.end(), [](char32_t scalar) {
        return text::isLetter(scalar) || text::isMark(scalar) ||
               text::generalCategory(scalar) == text::GeneralCategory::decimalNumber || scalar == U'_' ||
               scalar == U'\'' || scalar == U'\u2019';
    });
}

// The number of word characters at the start (or, with fromEnd, at the end) of the characters.
size_t wordCharacterRun(const std::vector<std::string_view>& characters, bool fromEnd)
{
    const auto isWord = [](std::string_view character) { return isWordCharacter(character); };
    return fromEnd ? static_cast<size_t>(std::find_if_not(characters.rbegin(), characters.rend(), isWord) -
                                         characters.rbegin())
                   : static_cast<size_t>(std::find_if_not(characters.begin(), characters.end(), isWord) -
                                         characters.begin());
}

struct WordEntry {
    text::ByteRange range;
    // The word without surrounding punctuation and backticks, lower-cased.
    std::string normalized;
};

std::vector<WordEntry> wordEntries(std::string_view value, bool droppingEmpty)
{
    std::vector<WordEntry> entries;
    for (const text::ByteRange& range : wordRanges(value)) {
        std::string normalized =
            text::lowercased(text::trim(value.substr(range.begin, range.size()),
                                        [](char32_t scalar) { return text::isPunctuation(scalar) || scalar == U'`'; }));
        if (!droppingEmpty || !normalized.empty()) {
            entries.push_back({range, std::move(normalized)});
        }
    }
    return entries;
}

// Whether count entries of a from aStart equal count entries of b from bStart.
bool sameWords(const std::vector<WordEntry>& a, size_t aStart, const std::vector<WordEntry>& b, size_t bStart,
               size_t count)
{
    for (size_t offset = 0; offset < count; ++offset) {
        if (a[aStart + offset].normalized != b[bStart + offset].normalized) {
            return false;
        }
    }
    return true;
}

std::string droppingLeadingWhitespace(std::string_view value)
{
    size_t start = 0;
    for (const std::string_view character : text::characters(value)) {
        if (!text::isWhitespaceCharacter(character)) {
            break;
        }
        start += character.size();
    }
    return std::string(value.substr(start));
}

// A closing character that the text after the caret opens with is not repeated at the end
// of the text.
std::string removingDoubledCloser(std::string_view value, std::string_view trailingText)
{
    const std::string trimmedTrailing = text::trim(trailingText);
    const std::vector<std::string_view> trailing = text::characters(trimmedTrailing);
    const std::vector<std::string_view> characters = text::characters(value);
    if (trailing.empty() || characters.empty() || !isOneOf(trailing.front(), kClosingScalars) ||
        characters.back() != trailing.front()) {
        return std::string(value);
    }
    return trimmingTrailingWhitespace(value.substr(0, value.size() - characters.back().size()));
}

// The text cut at a byte offset, its end fitted to the text after the caret: trailing
// whitespace goes unless a closing character follows the caret directly.
std::string cutBeforeRepeat(std::string_view value, size_t end, std::string_view trailingText)
{
    std::string cut(value.substr(0, end));
    const std::string trimmedTrailing = text::trim(trailingText, text::isLineBreak);
    const std::vector<std::string_view> trailing = text::characters(trimmedTrailing);
    const bool keepsSpace = !trailing.empty() && !text::isWhitespaceCharacter(trailing.front()) &&
                            isOneOf(trailing.front(), kClosingScalars);
    if (!keepsSpace) {
        cut = trimmingTrailingWhitespace(cut);
    }
    return removingDoubledCloser(cut, trailingText);
}

bool isCodeOrPromptMode(SuggestionContextMode mode)
{
    return isCodeLikeContextMode(mode) || mode == SuggestionContextMode::aiPrompt ||
           mode == SuggestionContextMode::multilingualCodeSwitching;
}

}  // namespace

std::optional<std::string> wordInfixAcrossCaret(std::string_view value, std::string_view precedingText,
                                                std::string_view trailingText)
{
    const std::vector<std::string_view> before = text::characters(precedingText);
    const std::vector<std::string_view> after = text::characters(trailingText);
    if (before.empty() || after.empty() || !isWordCharacter(before.back()) || !isWordCharacter(after.front())) {
        return std::nullopt;
    }
    const std::string tail = text::suffix(precedingText, wordCharacterRun(before, true));
    const std::string head = text::prefix(trailingText, wordCharacterRun(after, false));
    const std::string trimmed = text::trim(value);
    const std::vector<std::string_view> candidate = text::characters(trimmed);
    const size_t wordLength = wordCharacterRun(candidate, false);
    const std::string word = text::prefix(trimmed, wordLength);
    const size_t tailLength = text::characterCount(tail);
    const size_t headLength = text::characterCount(head);
    const std::u32string wordScalars = text::scalars(word);
    if (wordLength == 0 || std::none_of(wordScalars.begin(), wordScalars.end(), text::isLetter) ||
        tailLength + headLength > wordLength ||
        text::lowercased(text::prefix(word, tailLength)) != text::lowercased(tail) ||
        text::lowercased(text::suffix(word, headLength)) != text::lowercased(head)) {
        return std::nullopt;
    }
    return text::dropLast(text::dropFirst(word, tailLength), headLength);
}

std::string removingTrailingTextRepeat(std::string_view value, std::string_view trailingText)
{
    std::string result = removingDoubledCloser(value, trailingText);
    const std::string trimmedTrailing = text::trim(trailingText);
    if (result.empty() || trimmedTrailing.empty()) {
        return result;
    }
    const std::string trimmed = text::trim(result);
    if (result.starts_with(trailingText) || (!trimmed.empty() && text::hasPrefix(trimmedTrailing, trimmed))) {
        return {};
    }
    const std::vector<WordEntry> ours = wordEntries(result, true);
    const std::vector<WordEntry> theirs = wordEntries(trailingText, true);
    if (ours.empty() || theirs.empty()) {
        return result;
    }
    const size_t longest = std::min({ours.size(), theirs.size(), size_t{8}});
    const size_t shortest = text::characterCount(theirs.front().normalized) >= 8 ? 1 : 2;
    for (size_t length = longest; length >= shortest; --length) {
        for (size_t start = 0; start + length <= ours.size(); ++start) {
            if (sameWords(ours, start, theirs, 0, length)) {
                return cutBeforeRepeat(result, ours[start].range.begin, trailingText);
            }
        }
    }
    for (size_t overlap = longest; overlap >= 1; --overlap) {
        if (sameWords(ours, ours.size() - overlap, theirs, 0, overlap)) {
            return cutBeforeRepeat(result, ours[ours.size() - overlap].range.begin, trailingText);
        }
    }
    return result;
}

std::string removingPrecedingTextRepeat(std::string_view value, std::string_view precedingText)
{
    const std::vector<WordEntry> ours = wordEntries(value, false);
    const std::vector<WordEntry> typed = wordEntries(precedingText, false);
    if (ours.empty() || typed.empty()) {
        return std::string(value);
    }
    for (size_t repeat = std::min({typed.size(), size_t{15}, ours.size()}); repeat >= 1; --repeat) {
        if (sameWords(typed, typed.size() - repeat, ours, 0, repeat)) {
            return repeat == ours.size() ? std::string() : std::string(value.substr(ours[repeat - 1].range.end));
        }
    }
    return std::string(value);
}

std::string collapsingDuplicatedWords(std::string_view value)
{
    static const foundation::Regex doubledWord("(?i)\\b([\\p{L}\\p{M}][\\p{L}\\p{M}'\u2019\\-]*)\\s+\\1\\b");
    std::string result(value);
    for (int pass = 0; pass < 4; ++pass) {
        std::string collapsed = doubledWord.replaceAll(result, "$1");
        if (collapsed == result) {
            break;
        }
        result = std::move(collapsed);
    }
    return result;
}

std::string removingDoubledPunctuation(std::string_view value, std::string_view precedingText)
{
    const std::vector<std::string_view> before = text::characters(precedingText);
    const auto last = std::find_if_not(before.rbegin(), before.rend(), text::isWhitespaceCharacter);
    const std::vector<std::string_view> characters = text::characters(value);
    const auto first = std::find_if_not(characters.begin(), characters.end(), text::isWhitespaceCharacter);
    if (last == before.rend() || first == characters.end() || !isOneOf(*last, kDoubledPunctuation) || *first != *last) {
        return std::string(value);
    }
    const size_t afterMark = static_cast<size_t>(first->data() - value.data()) + first->size();
    if (first == characters.begin()) {
        return std::string(value.substr(afterMark));
    }
    const std::string rest = droppingLeadingWhitespace(value.substr(afterMark));
    return rest.empty() ? std::string() : " " + rest;
}

std::string restoringWordSpace(std::string_view value, std::string_view precedingText)
{
    const auto first = text::firstScalar(value);
    const auto last = text::lastScalar(precedingText);
    if (first && last && text::isAlphanumeric(*first) && text::isAlphanumeric(*last)) {
        return " " + std::string(value);
    }
    return std::string(value);
}

std::string cappingWordCount(std::string_view value, const SuggestionRequest& request)
{
    const auto cap = static_cast<size_t>(std::clamp<int64_t>(request.maxPredictionTokens + 2, 4, 24));
    const std::vector<text::ByteRange> words = wordRanges(value);
    return words.size() > cap ? std::string(value.substr(0, words[cap - 1].end)) : std::string(value);
}

std::string trimmingLeadingSpaceAfterSpace(std::string_view value, std::string_view precedingText)
{
    const auto last = text::lastScalar(precedingText);
    return last && text::isBlank(*last) ? droppingLeadingWhitespace(value) : std::string(value);
}

std::string trimmingTrailingSpaceBeforeSpace(std::string_view value, std::string_view trailingText)
{
    const auto next = text::firstScalar(text::trim(trailingText, text::isLineBreak));
    if (!value.empty() && (!next || text::isBlank(*next))) {
        return trimmingTrailingWhitespace(value);
    }
    return std::string(value);
}

int64_t suggestionDisplayWidth(std::string_view value)
{
    static constexpr std::pair<char32_t, char32_t> wideRanges[] = {
        {0x1100, 0x115F}, {0x2329, 0x232A}, {0x2E80, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
        {0xFE10, 0xFE19}, {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1FAFF},
    };
    int64_t width = 0;
    for (const char32_t scalar : text::scalars(value)) {
        if (text::isMark(scalar)) {
            continue;
        }
        const bool wide = std::any_of(std::begin(wideRanges), std::end(wideRanges), [scalar](const auto& range) {
            return scalar >= range.first && scalar <= range.second;
        });
        width += wide ? 2 : 1;
    }
    return width;
}

bool scriptDirectionMismatches(std::string_view value, const SuggestionRequest& request)
{
    if (request.writingLanguagePreference != SuggestionLanguagePreference::automatic ||
        isCodeOrPromptMode(request.contextMode)) {
        return false;
    }
    const TextDirection typed = trailingTextDirection(text::suffix(request.context.precedingText, 160));
    if (typed == TextDirection::none) {
        return false;
    }
    const TextDirection suggested = trailingTextDirection(value);
    return suggested != TextDirection::none && suggested != typed;
}

bool repeatsTrailingText(std::string_view value, std::string_view trailingText)
{
    const std::string ours = lowercasedAlphanumericFold(value);
    const std::string theirs = lowercasedAlphanumericFold(trailingText);
    if (ours.empty() || theirs.empty()) {
        return false;
    }
    if (theirs.starts_with(ours) || ours.starts_with(theirs)) {
        return true;
    }
    return text::characterCount(ours) >= 8 && text::characterCount(theirs) >= 8 &&
           ours.find(text::prefix(theirs, 32)) != std::string::npos;
}

bool containsUnsafeInlineScalar(std::string_view value, bool allowsLineBreaks)
{
    for (const char32_t scalar : text::scalars(value)) {
        if (allowsLineBreaks && (scalar == U'\n' || scalar == U'\t')) {
            continue;
        }
        if (scalar == text::kReplacementCharacter || text::isControlOrFormat(scalar)) {
            return true;
        }
    }
    return false;
}

std::optional<SuggestionSuppressionReason> finalSuppressionReason(std::string_view value,
                                                                  const SuggestionRequest& request)
{
    using Reason = SuggestionSuppressionReason;
    const std::string& precedingText = request.context.precedingText;
    if (text::trim(value).empty()) {
        return Reason::emptyAfterNormalization;
    }
    if (containsUnsafeInlineScalar(value, request.allowsMultilineSuggestion)) {
        return Reason::unsafeInlineScalar;
    }
    if (!containsAlphanumeric(value)) {
        return Reason::punctuationOnly;
    }
    if (suggestionDisplayWidth(value) >
        std::clamp<int64_t>(6 * std::max<int64_t>(request.maxPredictionTokens, 1), 72, 140)) {
        return Reason::displayWidthExceeded;
    }
    if (scriptDirectionMismatches(value, request)) {
        return Reason::scriptDirectionMismatch;
    }
    if (startsLatinAfterCJKText(value, precedingText, request.contextMode)) {
        return Reason::scriptMismatch;
    }
    if (joinsWordAcrossApostropheOrHyphen(value, precedingText, request.contextMode)) {
        return Reason::insertionUnsafe;
    }
    if (repeatsTrailingText(value, request.context.trailingText)) {
        return Reason::duplicatesTrailingText;
    }
    return std::nullopt;
}

}  // namespace quillora
