#include "foundation/Text.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace quillora::foundation::text {

namespace {

void check(UErrorCode status, const char* what)
{
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU ") + what + " failed: " + u_errorName(status));
    }
}

icu::StringPiece piece(std::string_view text) { return {text.data(), static_cast<int32_t>(text.size())}; }

icu::UnicodeString unicode(std::string_view text) { return icu::UnicodeString::fromUTF8(piece(text)); }

std::string utf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAsciiByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Points a break iterator at UTF-8 text, so that its positions are byte offsets. The iterator
// keeps its own shallow clone of the UText, so the text must outlive the iteration only.
icu::BreakIterator& attach(icu::BreakIterator& iterator, std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    // On the stack: the iterator clones it, and a heap UText would cost an allocation a call.
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    check(status, "utext_openUTF8");
    iterator.setText(&ut, status);
    utext_close(&ut);
    check(status, "BreakIterator::setText");
    return iterator;
}

// Break iterators are costly to create and not safe to share, so each thread keeps its own.
icu::BreakIterator& characterIterator(std::string_view text)
{
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        check(status, "createCharacterInstance");
        return created;
    }();
    return attach(*iterator, text);
}

icu::BreakIterator& wordIterator(std::string_view text, std::string_view locale)
{
    thread_local std::map<std::string, std::unique_ptr<icu::BreakIterator>, std::less<>> iterators;
    auto found = iterators.find(locale);
    if (found == iterators.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createWordInstance(icu::Locale(std::string(locale).c_str()), status));
        check(status, "createWordInstance");
        found = iterators.emplace(std::string(locale), std::move(created)).first;
    }
    return attach(*found->second, text);
}

icu::Collator& caseInsensitiveCollator(std::string_view locale)
{
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>, std::less<>> collators;
    auto found = collators.find(locale);
    if (found == collators.end()) {
        UErrorCode status = U_ZERO_ERROR;
        // ICU tailors en_US_POSIX to code-point order (every capital before every small
        // letter), which no case-insensitive ordering wants; it sorts as the root locale.
        const std::string name = locale == "en_US_POSIX" ? std::string() : std::string(locale);
        std::unique_ptr<icu::Collator> created(icu::Collator::createInstance(icu::Locale(name.c_str()), status));
        check(status, "Collator::createInstance");
        created->setStrength(icu::Collator::SECONDARY);  // diacritics count, case does not
        found = collators.emplace(std::string(locale), std::move(created)).first;
    }
    return *found->second;
}

std::string normalize(const icu::Normalizer2* (*instance)(UErrorCode&), std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = instance(status);
    check(status, "Normalizer2 instance");
    if (normalizer->isNormalizedUTF8(piece(text), status) && U_SUCCESS(status)) {
        return std::string(text);
    }
    status = U_ZERO_ERROR;
    std::string result;
    icu::StringByteSink<std::string> sink(&result, static_cast<int32_t>(text.size()));
    normalizer->normalizeUTF8(0, piece(text), sink, nullptr, status);
    check(status, "normalizeUTF8");
    return result;
}

// Byte offset after the first n characters, or the end.
size_t offsetAfterCharacters(std::string_view text, size_t n)
{
    icu::BreakIterator& iterator = characterIterator(text);
    int32_t offset = iterator.first();
    for (size_t i = 0; i < n && offset != icu::BreakIterator::DONE; ++i) {
        offset = iterator.next();
    }
    return offset == icu::BreakIterator::DONE ? text.size() : static_cast<size_t>(offset);
}

// Byte offset before the last n characters, or the start.
size_t offsetBeforeCharacters(std::string_view text, size_t n)
{
    icu::BreakIterator& iterator = characterIterator(text);
    int32_t offset = iterator.last();
    for (size_t i = 0; i < n && offset != icu::BreakIterator::DONE; ++i) {
        offset = iterator.previous();
    }
    return offset == icu::BreakIterator::DONE ? 0 : static_cast<size_t>(offset);
}

bool isTurkic(std::string_view locale)
{
    const std::string language = icu::Locale(std::string(locale).c_str()).getLanguage();
    return language == "tr" || language == "az";
}

// The caseless-match key of one character: NFD(casefold(NFC(character))). Folding the composed
// form keeps the Turkic mapping of U+0130 (capital I with dot) to a plain i.
std::string foldedKey(std::string_view character, bool turkic)
{
    if (character.size() == 1 && !(turkic && character[0] == 'I')) {
        const char c = character[0];
        return std::string(1, c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    check(status, "Normalizer2 instance");
    icu::UnicodeString folded = nfc->normalize(unicode(character), status);
    folded.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString key = nfd->normalize(folded, status);
    check(status, "case folding");
    return utf8(key);
}

std::string asciiMapped(std::string_view text, char from, char to, int shift)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= from && c <= to) {
            c = static_cast<char>(c + shift);
        }
    }
    return result;
}

}  // namespace

// --- Characters ----------------------------------------------------------------------------

std::vector<size_t> characterBoundaries(std::string_view text)
{
    std::vector<size_t> boundaries{0};
    if (isAscii(text)) {
        for (size_t i = 1; i <= text.size(); ++i) {
            if (i == text.size() || !(text[i - 1] == '\r' && text[i] == '\n')) {
                boundaries.push_back(i);
            }
        }
        return boundaries;
    }
    icu::BreakIterator& iterator = characterIterator(text);
    iterator.first();
    for (int32_t offset = iterator.next(); offset != icu::BreakIterator::DONE; offset = iterator.next()) {
        boundaries.push_back(static_cast<size_t>(offset));
    }
    return boundaries;
}

std::vector<std::string_view> characters(std::string_view text)
{
    const std::vector<size_t> boundaries = characterBoundaries(text);
    std::vector<std::string_view> result;
    result.reserve(boundaries.size() - 1);
    for (size_t i = 1; i < boundaries.size(); ++i) {
        result.push_back(text.substr(boundaries[i - 1], boundaries[i] - boundaries[i - 1]));
    }
    return result;
}

size_t characterCount(std::string_view text)
{
    // Between two scalars of the grapheme-break classes Other, Control, CR and LF there is a
    // boundary unless they are CR LF: text made only of such scalars (nearly all text that is
    // not combining marks, Hangul jamo, joined emoji or flags) is counted without an iterator.
    size_t count = 0;
    bool afterCR = false;
    for (size_t offset = 0; offset < text.size();) {
        UChar32 scalar = 0;
        U8_NEXT(text.data(), offset, text.size(), scalar);
        if (scalar < 0) {
            return characterBoundaries(text).size() - 1;
        }
        if (scalar >= 0x80) {
            const auto kind =
                static_cast<UGraphemeClusterBreak>(u_getIntPropertyValue(scalar, UCHAR_GRAPHEME_CLUSTER_BREAK));
            if (kind != U_GCB_OTHER && kind != U_GCB_CONTROL) {
                return characterBoundaries(text).size() - 1;
            }
        }
        count += afterCR && scalar == '\n' ? 0 : 1;
        afterCR = scalar == '\r';
    }
    return count;
}

bool isCharacterBoundary(std::string_view text, size_t byteOffset)
{
    if (byteOffset == 0 || byteOffset == text.size()) {
        return true;
    }
    if (byteOffset > text.size() || U8_IS_TRAIL(static_cast<uint8_t>(text[byteOffset]))) {
        return false;
    }
    if (isAsciiByte(text[byteOffset - 1]) && isAsciiByte(text[byteOffset])) {
        return !(text[byteOffset - 1] == '\r' && text[byteOffset] == '\n');
    }
    return characterIterator(text).isBoundary(static_cast<int32_t>(byteOffset));
}

std::string prefix(std::string_view text, size_t n)
{
    return std::string(text.substr(0, offsetAfterCharacters(text, n)));
}

std::string suffix(std::string_view text, size_t n)
{
    return std::string(text.substr(offsetBeforeCharacters(text, n)));
}

std::string dropFirst(std::string_view text, size_t n)
{
    return std::string(text.substr(offsetAfterCharacters(text, n)));
}

std::string dropLast(std::string_view text, size_t n)
{
    return std::string(text.substr(0, offsetBeforeCharacters(text, n)));
}

bool isWhitespaceCharacter(std::string_view character)
{
    const auto scalar = firstScalar(character);
    return scalar && isWhiteSpace(*scalar);
}

bool isNewlineCharacter(std::string_view character)
{
    const auto scalar = firstScalar(character);
    return scalar && isLineBreak(*scalar);
}

bool isLetterCharacter(std::string_view character)
{
    const auto scalar = firstScalar(character);
    return scalar && isAlphabetic(*scalar);
}

bool isNumericCharacter(std::string_view character)
{
    const auto scalar = firstScalar(character);
    return scalar && hasNumericType(*scalar);
}

// --- Canonical equivalence -----------------------------------------------------------------

std::string toNFC(std::string_view text) { return normalize(&icu::Normalizer2::getNFCInstance, text); }

std::string toNFD(std::string_view text) { return normalize(&icu::Normalizer2::getNFDInstance, text); }

bool canonicallyEqual(std::string_view a, std::string_view b) { return a == b || toNFC(a) == toNFC(b); }

bool hasPrefix(std::string_view text, std::string_view prefix)
{
    if (text.starts_with(prefix) && isCharacterBoundary(text, prefix.size())) {
        return true;
    }
    const std::string normalizedText = toNFC(text);
    const std::string normalizedPrefix = toNFC(prefix);
    return std::string_view(normalizedText).starts_with(normalizedPrefix) &&
           isCharacterBoundary(normalizedText, normalizedPrefix.size());
}

bool hasSuffix(std::string_view text, std::string_view suffix)
{
    if (text.ends_with(suffix) && isCharacterBoundary(text, text.size() - suffix.size())) {
        return true;
    }
    const std::string normalizedText = toNFC(text);
    const std::string normalizedSuffix = toNFC(suffix);
    return std::string_view(normalizedText).ends_with(normalizedSuffix) &&
           isCharacterBoundary(normalizedText, normalizedText.size() - normalizedSuffix.size());
}

// --- Case ----------------------------------------------------------------------------------

std::string lowercased(std::string_view text)
{
    if (isAscii(text)) {
        return asciiMapped(text, 'A', 'Z', 'a' - 'A');
    }
    return utf8(unicode(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text)
{
    if (isAscii(text)) {
        return asciiMapped(text, 'a', 'z', 'A' - 'a');
    }
    return utf8(unicode(text).toUpper(icu::Locale::getRoot()));
}

std::string capitalized(std::string_view text)
{
    // A null break iterator is ICU's word break iterator.
    return utf8(unicode(text).toTitle(nullptr, icu::Locale::getRoot()));
}

std::string foldingCaseAndDiacritics(std::string_view text, std::string_view locale)
{
    // Only a name that begins like "tr" or "az" can be Turkic; others skip building a locale.
    const auto startsWith = [&](std::string_view language) {
        return locale.size() >= 2 && asciiMapped(locale.substr(0, 2), 'A', 'Z', 'a' - 'A') == language;
    };
    const bool turkic = (startsWith("tr") || startsWith("az")) && isTurkic(locale);
    if (isAscii(text) && !turkic) {
        return asciiMapped(text, 'A', 'Z', 'a' - 'A');
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    check(status, "Normalizer2 instance");
    const icu::UnicodeString decomposed = nfd->normalize(unicode(text), status);
    check(status, "decomposition");
    icu::UnicodeString folded;
    for (int32_t index = 0; index < decomposed.length();) {
        const UChar32 scalar = decomposed.char32At(index);
        if (u_charType(scalar) != U_NON_SPACING_MARK) {
            folded.append(scalar);
        }
        index += U16_LENGTH(scalar);
    }
    folded.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString composed = nfc->normalize(folded, status);
    check(status, "composition");
    return utf8(composed);
}

std::weak_ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, std::string_view locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = caseInsensitiveCollator(locale).compareUTF8(piece(a), piece(b), status);
    check(status, "Collator::compareUTF8");
    return result == UCOL_LESS      ? std::weak_ordering::less
           : result == UCOL_GREATER ? std::weak_ordering::greater
                                    : std::weak_ordering::equivalent;
}

std::optional<ByteRange> findCaseInsensitive(std::string_view text, std::string_view needle, std::string_view locale,
                                             size_t from)
{
    const bool turkic = isTurkic(locale);
    std::string needleKey;
    for (const std::string_view character : characters(needle)) {
        needleKey += foldedKey(character, turkic);
    }
    if (needleKey.empty()) {
        return std::nullopt;
    }
    // The folded text, and where each character's key starts in it.
    const std::vector<size_t> boundaries = characterBoundaries(text);
    std::string folded;
    std::vector<size_t> keyStarts;
    keyStarts.reserve(boundaries.size());
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
        keyStarts.push_back(folded.size());
        folded += foldedKey(text.substr(boundaries[i], boundaries[i + 1] - boundaries[i]), turkic);
    }
    keyStarts.push_back(folded.size());

    for (size_t first = 0; first + 1 < keyStarts.size(); ++first) {
        if (boundaries[first] < from || folded.compare(keyStarts[first], needleKey.size(), needleKey) != 0) {
            continue;
        }
        // The match must end where a character's key ends.
        const size_t matchEnd = keyStarts[first] + needleKey.size();
        const auto last =
            std::lower_bound(keyStarts.begin() + static_cast<std::ptrdiff_t>(first), keyStarts.end(), matchEnd);
        if (last != keyStarts.end() && *last == matchEnd) {
            return ByteRange{boundaries[first], boundaries[static_cast<size_t>(last - keyStarts.begin())]};
        }
    }
    return std::nullopt;
}

bool containsCaseInsensitive(std::string_view text, std::string_view needle, std::string_view locale)
{
    return findCaseInsensitive(text, needle, locale).has_value();
}

// --- Words ---------------------------------------------------------------------------------

std::vector<WordSegment> wordSegments(std::string_view text, std::string_view locale)
{
    std::vector<WordSegment> segments;
    icu::BreakIterator& iterator = wordIterator(text, locale);
    int32_t start = iterator.first();
    for (int32_t end = iterator.next(); end != icu::BreakIterator::DONE; start = end, end = iterator.next()) {
        // The rule status of a boundary describes the segment that ends there.
        const bool isWord = iterator.getRuleStatus() >= UBRK_WORD_NONE_LIMIT;
        segments.push_back({{static_cast<size_t>(start), static_cast<size_t>(end)}, isWord});
    }
    return segments;
}

std::vector<std::string> words(std::string_view text, std::string_view locale)
{
    std::vector<std::string> result;
    for (const WordSegment& segment : wordSegments(text, locale)) {
        if (segment.isWord) {
            result.emplace_back(text.substr(segment.range.begin, segment.range.size()));
        }
    }
    return result;
}

// --- Trimming and splitting ----------------------------------------------------------------

ScalarPredicate scalarSet(std::u32string_view scalars)
{
    return [set = std::u32string(scalars)](char32_t scalar) { return set.find(scalar) != std::u32string::npos; };
}

std::string trimStart(std::string_view text, const ScalarPredicate& set)
{
    size_t start = 0;
    while (const auto decoded = scalarAt(text, start)) {
        if (!set(decoded->scalar)) {
            break;
        }
        start = decoded->next;
    }
    return std::string(text.substr(start));
}

std::string trimEnd(std::string_view text, const ScalarPredicate& set)
{
    size_t end = 0;
    for (auto decoded = scalarAt(text, 0); decoded; decoded = scalarAt(text, decoded->next)) {
        if (!set(decoded->scalar)) {
            end = decoded->next;
        }
    }
    return std::string(text.substr(0, end));
}

std::string trim(std::string_view text, const ScalarPredicate& set) { return trimEnd(trimStart(text, set), set); }

std::vector<std::string> split(std::string_view text, const CharacterPredicate& isSeparator, bool omittingEmpty)
{
    return split(text, isSeparator, omittingEmpty, std::numeric_limits<size_t>::max());
}

std::vector<std::string> split(std::string_view text, const CharacterPredicate& isSeparator, bool omittingEmpty,
                               size_t maxSplits)
{
    std::vector<std::string> pieces;
    size_t pieceStart = 0;
    size_t cuts = 0;
    if (maxSplits > 0) {
        for (const std::string_view character : characters(text)) {
            if (!isSeparator(character)) {
                continue;
            }
            const auto separatorStart = static_cast<size_t>(character.data() - text.data());
            if (!omittingEmpty || separatorStart > pieceStart) {
                pieces.emplace_back(text.substr(pieceStart, separatorStart - pieceStart));
                ++cuts;
            }
            pieceStart = separatorStart + character.size();
            if (cuts == maxSplits) {
                break;
            }
        }
    }
    if (!omittingEmpty || pieceStart < text.size()) {
        pieces.emplace_back(text.substr(pieceStart));
    }
    return pieces;
}

std::vector<std::string> splitOnWhitespaceAndNewlines(std::string_view text, size_t maxSplits, bool omittingEmpty)
{
    // Every line break is White_Space too.
    return split(text, isWhitespaceCharacter, omittingEmpty, maxSplits);
}

std::vector<std::string> splitLines(std::string_view text, bool omittingEmpty)
{
    return split(text, isNewlineCharacter, omittingEmpty);
}

}  // namespace quillora::foundation::text
