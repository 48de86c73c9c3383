#include "coordination/SessionAdvancement.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "foundation/Text.h"
#include "output/SuggestionTextNormalization.h"
#include "text/TextPredicates.h"

namespace quillora {

namespace text = foundation::text;

namespace {

int64_t characterCount(std::string_view value) { return static_cast<int64_t>(text::characterCount(value)); }

// Walks a text character by character; each character is a view into the text.
class CharacterCursor {
public:
    explicit CharacterCursor(std::string_view value) : text_(value), boundaries_(text::characterBoundaries(value)) {}

    bool atEnd() const { return index_ + 1 >= boundaries_.size(); }
    std::string_view character() const
    {
        return text_.substr(boundaries_[index_], boundaries_[index_ + 1] - boundaries_[index_]);
    }
    void advance() { ++index_; }
    // Byte offset of the current character (text.size() at the end).
    size_t offset() const { return boundaries_[index_]; }
    void skipWhitespace()
    {
        while (!atEnd() && text::isWhitespaceCharacter(character())) {
            advance();
        }
    }

private:
    std::string_view text_;
    std::vector<size_t> boundaries_;
    size_t index_ = 0;
};

// Punctuation other than dashes and connectors, or a symbol: what stays with the word before it.
bool isPunctuationOrSymbolBetweenWords(std::string_view character)
{
    using Category = text::GeneralCategory;
    switch (text::generalCategory(text::firstScalar(character).value_or(0))) {
    case Category::openPunctuation:
    case Category::closePunctuation:
    case Category::initialPunctuation:
    case Category::finalPunctuation:
    case Category::otherPunctuation:
    case Category::mathSymbol:
    case Category::currencySymbol:
    case Category::modifierSymbol:
    case Category::otherSymbol: return true;
    default: return false;
    }
}

}  // namespace

SuggestionSessionAdvancement SuggestionSessionAdvancement::forNewlyConsumed(int64_t newlyConsumed, bool exhausted)
{
    SuggestionSessionAdvancement advancement;
    if (exhausted) {
        advancement.stage = "session-exhausted";
        advancement.message = "The live field state caught up with the fully consumed suggestion.";
    } else {
        advancement.stage = "session-reconciled";
        advancement.message =
            "The live field state consumed " + std::to_string(newlyConsumed) + " additional suggestion characters.";
    }
    advancement.actionSummary = "Suggestion tail advanced from live editor state.";
    advancement.exhaustionStage = "session-exhausted";
    advancement.exhaustionMessage = "The live field state fully consumed the active suggestion.";
    return advancement;
}

ActiveSuggestionReconciliation reconcileActiveSuggestion(const ActiveSuggestionSession& session,
                                                         const FocusedInputContext& liveContext,
                                                         std::optional<int64_t> pendingInsertionConsumedCount)
{
    using Valid = ActiveSuggestionReconciliation::Valid;
    using Invalid = ActiveSuggestionReconciliation::Invalid;
    const FocusedInputContext& base = session.baseContext;
    const int64_t consumed = session.consumedCharacterCount;
    // An accepted chunk is on its way to the field, which may not show it yet.
    const bool tolerant = pendingInsertionConsumedCount == consumed;
    const ActiveSuggestionReconciliation unchanged{Valid{session, std::nullopt, pendingInsertionConsumedCount}};
    const auto unlessTolerant = [&](std::string reason) {
        return tolerant ? unchanged : ActiveSuggestionReconciliation{Invalid{std::move(reason)}};
    };

    if (liveContext.processIdentifier != base.processIdentifier ||
        liveContext.focusChangeSequence != base.focusChangeSequence) {
        return {Invalid{"Overlay hidden because the focused field changed."}};
    }
    if (liveContext.selection.length != 0) {
        return {Invalid{"Overlay hidden because text is selected."}};
    }
    if (!text::canonicallyEqual(liveContext.trailingText, base.trailingText)) {
        if (tolerant && text::hasPrefix(liveContext.precedingText, base.precedingText)) {
            return unchanged;
        }
        return {Invalid{"Overlay hidden because text after the caret changed."}};
    }

    std::string anchor = base.precedingText;
    if (session.prefixReplacementCharacterCount >= 1) {
        if (consumed == 0 && text::canonicallyEqual(liveContext.precedingText, base.precedingText)) {
            return unchanged;
        }
        anchor = text::dropLast(base.precedingText, static_cast<size_t>(session.prefixReplacementCharacterCount));
    }
    if (!text::hasPrefix(liveContext.precedingText, anchor)) {
        return unlessTolerant("Overlay hidden because text before the caret no longer matches the suggestion anchor.");
    }
    const std::string typed = text::dropFirst(liveContext.precedingText, text::characterCount(anchor));
    if (!text::hasPrefix(session.fullText, typed)) {
        return unlessTolerant("Overlay hidden because typed text diverged from the active suggestion.");
    }

    const int64_t typedLength = characterCount(typed);
    // The pending insertion has landed once the field shows at least the consumed characters.
    const std::optional<int64_t> pending = typedLength >= consumed ? std::nullopt : pendingInsertionConsumedCount;
    if (typedLength < consumed) {
        return unlessTolerant("Overlay hidden because the active suggestion was partially undone.");
    }
    ActiveSuggestionSession remade = session.withConsumedCharacterCount(typedLength);
    if (typedLength == consumed) {
        return {Valid{std::move(remade), std::nullopt, pending}};
    }
    auto advancement = SuggestionSessionAdvancement::forNewlyConsumed(typedLength - consumed, remade.isExhausted());
    return {Valid{std::move(remade), std::move(advancement), pending}};
}

std::optional<ActiveSuggestionSession> advanceSessionByTypedText(std::string_view typed,
                                                                 const ActiveSuggestionSession& session)
{
    if (session.prefixReplacementCharacterCount != 0 || typed.empty() || containsControlCharacter(typed) ||
        !text::hasPrefix(session.remainingText(), typed)) {
        return std::nullopt;
    }
    return session.advanced(characterCount(typed));
}

std::string acceptanceChunk(const ActiveSuggestionSession& session, ShortcutType shortcut)
{
    if (session.prefixReplacementCharacterCount >= 1 && session.consumedCharacterCount == 0) {
        return session.fullText;
    }
    const std::string remaining = session.remainingText();
    switch (shortcut) {
    case ShortcutType::word: return wordChunk(remaining);
    case ShortcutType::phrase: return phraseChunk(remaining);
    case ShortcutType::full: return trimmingTrailingWhitespace(remaining);
    }
    return {};
}

bool containsNoSpaceScriptScalar(std::string_view value)
{
    static constexpr std::array<std::pair<char32_t, char32_t>, 7> ranges{{
        {0x2E80, 0x2EFF},
        {0x3000, 0x303F},
        {0x3040, 0x30FF},
        {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},
        {0xF900, 0xFAFF},
        {0x0E00, 0x0E7F},
    }};
    for (const std::string_view character : text::characters(value)) {
        const char32_t scalar = text::firstScalar(character).value_or(0);
        if (std::any_of(ranges.begin(), ranges.end(),
                        [scalar](const auto& range) { return scalar >= range.first && scalar <= range.second; })) {
            return true;
        }
    }
    return false;
}

std::string whitespaceDelimitedFirstWord(std::string_view value)
{
    CharacterCursor cursor(value);
    cursor.skipWhitespace();
    while (!cursor.atEnd() && !text::isWhitespaceCharacter(cursor.character())) {
        cursor.advance();
    }
    return std::string(value.substr(0, cursor.offset()));
}

std::string enumeratedFirstWord(std::string_view value)
{
    std::vector<text::ByteRange> wordRanges;
    for (const text::WordSegment& segment : text::wordSegments(value)) {
        if (segment.isWord) {
            wordRanges.push_back(segment.range);
            if (wordRanges.size() == 2) {
                break;
            }
        }
    }
    if (wordRanges.empty()) {
        return whitespaceDelimitedFirstWord(value);
    }
    const size_t limit = wordRanges.size() == 2 ? wordRanges[1].begin : value.size();
    CharacterCursor cursor(value);
    while (!cursor.atEnd() && cursor.offset() < wordRanges[0].end) {
        cursor.advance();
    }
    while (!cursor.atEnd() && cursor.offset() < limit &&
           (text::isWhitespaceCharacter(cursor.character()) || isPunctuationOrSymbolBetweenWords(cursor.character()))) {
        cursor.advance();
    }
    return std::string(value.substr(0, cursor.offset()));
}

std::string wordChunk(std::string_view value)
{
    if (value.empty()) {
        return {};
    }
    std::string candidate = containsNoSpaceScriptScalar(value) ? enumeratedFirstWord(value)
                                                               : whitespaceDelimitedFirstWord(value);
    return normalizedSuggestionText(candidate).empty() ? std::string() : candidate;
}

std::string phraseChunk(std::string_view value)
{
    static constexpr std::array<std::string_view, 5> sentenceEnds{".", "!", "?", ";", ":"};
    CharacterCursor cursor(value);
    cursor.skipWhitespace();
    if (cursor.atEnd()) {
        return trimmingTrailingWhitespace(value);
    }
    for (int wordCount = 1;; ++wordCount) {
        while (!cursor.atEnd() && !text::isWhitespaceCharacter(cursor.character())) {
            const std::string_view character = cursor.character();
            cursor.advance();
            if (std::find(sentenceEnds.begin(), sentenceEnds.end(), character) != sentenceEnds.end()) {
                return std::string(value.substr(0, cursor.offset()));
            }
        }
        const size_t wordEnd = cursor.offset();
        if (cursor.atEnd() || wordCount == 3) {
            return std::string(value.substr(0, wordEnd));
        }
        while (!cursor.atEnd() && text::isWhitespaceCharacter(cursor.character())) {
            if (text::isNewlineCharacter(cursor.character())) {
                return trimmingTrailingWhitespace(value.substr(0, cursor.offset()));
            }
            cursor.advance();
        }
        if (cursor.atEnd()) {
            return std::string(value.substr(0, wordEnd));
        }
    }
}

}  // namespace quillora
