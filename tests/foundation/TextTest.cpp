#include "foundation/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace quillora::foundation::text {
namespace {

TEST(TextCharacters, CountsUserPerceivedCharacters)
{
    struct Case {
        const char* label;
        std::string text;
        size_t count;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"ascii", "hello", 5},
        {"carriage return and line feed are one character", "a\r\nb", 3},
        {"thumbs up with a skin-tone modifier", "\U0001F44D\U0001F3FD", 1},
        {"flag of France (two regional indicators)", "\U0001F1EB\U0001F1F7", 1},
        {"two flags", "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 2},
        {"family joined by zero-width joiners", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},
        {"e with a combining acute accent", "e\u0301", 1},
        {"Hangul syllable from jamo", "\u1100\u1161\u11A8", 1},
        {"mixed", "a\U0001F44D\U0001F3FD\U0001F1EB\U0001F1F7b", 4},
        {"ideographs and a Latin letter", "\u65E5\u672C\u00E9", 3},
        {"carriage return and line feed between non-ASCII letters", "\u00E9\r\n\u00FC", 3},
        {"next-line control between letters", "\u00E9\u0085\u00FC", 3},
        {"ideograph with a combining mark", "\u65E5\u0301", 1},
        {"Devanagari consonant with a spacing vowel sign", "\u0915\u093F", 1},
        {"Arabic number sign prepended to a digit", "\u0600\u0661", 1},
        {"ill-formed byte", "\xC3(\u00E9", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(characterCount(c.text), c.count) << c.label;
        const auto pieces = characters(c.text);
        EXPECT_EQ(pieces.size(), c.count) << c.label;
        std::string joined;
        for (const std::string_view piece : pieces) {
            joined += piece;
        }
        EXPECT_EQ(joined, c.text) << c.label;
    }
}

TEST(TextCharacters, PrefixSuffixAndDropWorkOnWholeCharacters)
{
    const std::string thumb = "\U0001F44D\U0001F3FD";
    const std::string flag = "\U0001F1EB\U0001F1F7";
    const std::string text = "a" + thumb + flag + "e\u0301";

    EXPECT_EQ(prefix(text, 2), "a" + thumb);
    EXPECT_EQ(suffix(text, 2), flag + "e\u0301");
    EXPECT_EQ(dropFirst(text, 1), thumb + flag + "e\u0301");
    EXPECT_EQ(dropLast(text, 3), "a");
    EXPECT_EQ(prefix(text, 0), "");
    EXPECT_EQ(prefix(text, 99), text);
    EXPECT_EQ(suffix(text, 99), text);
    EXPECT_EQ(dropFirst(text, 99), "");
    EXPECT_EQ(dropLast(text, 99), "");
    EXPECT_EQ(dropLast("x\r\n", 1), "x");
}

TEST(TextCharacters, BoundariesNeverSplitACharacter)
{
    const std::string text = "e\u0301\r\nz";
    EXPECT_EQ(characterBoundaries(text), (std::vector<size_t>{0, 3, 5, 6}));
    EXPECT_EQ(characterBoundaries(""), std::vector<size_t>{0});
    EXPECT_TRUE(isCharacterBoundary(text, 3));
    EXPECT_FALSE(isCharacterBoundary(text, 1));  // between e and its accent
    EXPECT_FALSE(isCharacterBoundary(text, 2));  // inside the accent's bytes
    EXPECT_FALSE(isCharacterBoundary(text, 4));  // between CR and LF
    EXPECT_FALSE(isCharacterBoundary(text, 7));
}

TEST(TextCanonicalEquivalence, ComposedAndDecomposedFormsAreEqual)
{
    const std::string composed = "caf\u00E9";
    const std::string decomposed = "cafe\u0301";
    EXPECT_NE(composed, decomposed);
    EXPECT_TRUE(canonicallyEqual(composed, decomposed));
    EXPECT_FALSE(canonicallyEqual("cafe", decomposed));
    EXPECT_EQ(toNFC(decomposed), composed);
    EXPECT_EQ(toNFD(composed), decomposed);
}

TEST(TextCanonicalEquivalence, PrefixAndSuffixTests)
{
    struct Case {
        std::string text;
        std::string affix;
        bool isPrefix;
        bool isSuffix;
    };
    const Case cases[] = {
        {"caf\u00E9 au lait", "cafe\u0301", true, false},
        {"cafe\u0301 au lait", "caf\u00E9", true, false},
        {"au lait caf\u00E9", "cafe\u0301", false, true},
        {"au lait cafe\u0301", "caf\u00E9", false, true},
        {"cafe\u0301", "cafe", false, false},  // would cut a character in two
        {"e\u20DD", "e", false, false},  // a mark with no composed form
        {"\U0001F44D\U0001F3FD", "\U0001F44D", false, false},
        {"abc", "", true, true},
        {"", "", true, true},
        {"ab", "abc", false, false},
        {"a\r\nb", "a\r", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasPrefix(c.text, c.affix), c.isPrefix) << c.text << " / " << c.affix;
        EXPECT_EQ(hasSuffix(c.text, c.affix), c.isSuffix) << c.text << " / " << c.affix;
    }
}

TEST(TextUtf16, OffsetsAroundANonBmpEmojiConvertBothWays)
{
    const std::string text = "a\U0001F600b";  // a, one scalar of two UTF-16 units, b
    ASSERT_EQ(text.size(), 6u);
    EXPECT_EQ(utf16Length(text), 4u);

    struct Units {
        size_t utf16;
        std::optional<size_t> byte;
    };
    const Units byUtf16[] = {{0, 0}, {1, 1}, {2, 1}, {3, 5}, {4, 6}, {5, std::nullopt}};
    for (const Units& u : byUtf16) {
        EXPECT_EQ(byteOffsetFromUtf16(text, u.utf16), u.byte) << "UTF-16 offset " << u.utf16;
    }
    struct ByteOffset {
        size_t byte;
        std::optional<size_t> utf16;
    };
    const ByteOffset byByte[] = {{0, 0}, {1, 1}, {3, 1}, {5, 3}, {6, 4}, {7, std::nullopt}};
    for (const ByteOffset& b : byByte) {
        EXPECT_EQ(utf16OffsetFromByte(text, b.byte), b.utf16) << "byte offset " << b.byte;
    }

    EXPECT_EQ(byteRangeFromUtf16(text, 1, 2), (ByteRange{1, 5}));
    EXPECT_EQ(byteRangeFromUtf16(text, 3, 2), std::nullopt);
    EXPECT_EQ(byteRangeFromUtf16(text, 1, SIZE_MAX), std::nullopt);

    // A prefix cut between the halves of the pair leaves the pair out; counts are clamped.
    EXPECT_EQ(utf16Prefix(text, 2), "a");
    EXPECT_EQ(utf16Prefix(text, 3), "a\U0001F600");
    EXPECT_EQ(utf16Prefix(text, -1), "");
    EXPECT_EQ(utf16Prefix(text, 99), text);

    const std::u16string units = toUtf16(text);
    EXPECT_EQ(units, u"a\U0001F600b");
    EXPECT_EQ(fromUtf16(units), text);
    EXPECT_EQ(fromUtf16(u"x\xD83Dy"), "x\uFFFDy");  // an unpaired high surrogate
}

TEST(TextUtf8, InvalidInputIsReportedNotGuessed)
{
    struct Case {
        const char* label;
        std::string bytes;
        std::optional<size_t> firstInvalid;
        std::string lossy;
    };
    const Case cases[] = {
        {"valid", "a\u20AC\U0001F600", std::nullopt, "a\u20AC\U0001F600"},
        {"stray continuation byte", "ab\x80", 2, "ab\uFFFD"},
        {"invalid byte", "abc\xFF", 3, "abc\uFFFD"},
        {"lead without trail", "\xC3(", 0, "\uFFFD("},
        {"overlong slash", "\xC0\xAF", 0, "\uFFFD\uFFFD"},
        {"encoded surrogate", "x\xED\xA0\x80", 1, "x\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated sequence is one replacement", "\xE2\x82x", 0, "\uFFFDx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstInvalidUtf8Offset(c.bytes), c.firstInvalid) << c.label;
        EXPECT_EQ(isValidUtf8(c.bytes), !c.firstInvalid) << c.label;
        const Bytes bytes = utf8Bytes(c.bytes);
        EXPECT_EQ(decodeUtf8(bytes).has_value(), !c.firstInvalid) << c.label;
        EXPECT_EQ(decodeUtf8Lossy(bytes), c.lossy) << c.label;
    }
}

TEST(TextUtf8, ScalarsDecodeAndEncode)
{
    const std::string text = "a\u00E9\u20AC\U0001F600";
    EXPECT_EQ(scalars(text), U"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(fromScalars(U"a\u00E9\u20AC\U0001F600"), text);
    EXPECT_EQ(fromScalars(std::u32string{0xD800, 0x110000}), "\uFFFD\uFFFD");
    EXPECT_EQ(firstScalar(text), U'a');
    EXPECT_EQ(lastScalar(text), U'\U0001F600');
    EXPECT_EQ(lastScalar("ab\xE2\x82"), kReplacementCharacter);
    EXPECT_EQ(firstScalar(""), std::nullopt);
    EXPECT_EQ(scalarAt(text, 1)->scalar, U'\u00E9');
    EXPECT_EQ(scalarAt(text, 1)->next, 3u);
}

TEST(TextScalarProperties, CategoriesAndBinaryProperties)
{
    struct Case {
        char32_t scalar;
        GeneralCategory category;
    };
    const Case cases[] = {
        {U'A', GeneralCategory::uppercaseLetter},
        {U'\u00DF', GeneralCategory::lowercaseLetter},
        {U'\u6771', GeneralCategory::otherLetter},
        {U'5', GeneralCategory::decimalNumber},
        {U'\u0301', GeneralCategory::nonspacingMark},
        {U'_', GeneralCategory::connectorPunctuation},
        {U'-', GeneralCategory::dashPunctuation},
        {U'(', GeneralCategory::openPunctuation},
        {U'\u201C', GeneralCategory::initialPunctuation},
        {U'!', GeneralCategory::otherPunctuation},
        {U'+', GeneralCategory::mathSymbol},
        {U'$', GeneralCategory::currencySymbol},
        {U'^', GeneralCategory::modifierSymbol},
        {U'\U0001F600', GeneralCategory::otherSymbol},
        {U' ', GeneralCategory::spaceSeparator},
        {U'\u2028', GeneralCategory::lineSeparator},
        {U'\t', GeneralCategory::control},
        {U'\u200B', GeneralCategory::format},
        {U'\uE000', GeneralCategory::privateUse},
        {U'\U000E0080', GeneralCategory::unassigned},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(generalCategory(c.scalar), c.category) << std::hex << static_cast<uint32_t>(c.scalar);
    }

    EXPECT_TRUE(isWhiteSpace(U'\u00A0'));
    EXPECT_TRUE(isWhiteSpace(U'\u3000'));
    EXPECT_FALSE(isWhiteSpace(U'\u200B'));
    EXPECT_TRUE(isEmoji(U'\U0001F600'));
    EXPECT_TRUE(isEmoji(U'#'));
    EXPECT_FALSE(isEmojiPresentation(U'#'));
    EXPECT_TRUE(isEmojiPresentation(U'\U0001F600'));
    EXPECT_TRUE(isAlphabetic(U'\u00DF'));
    EXPECT_FALSE(isAlphabetic(U'5'));
    EXPECT_TRUE(isAlphanumeric(U'\u0301'));
    EXPECT_TRUE(isControlOrFormat(U'\u200B'));
    EXPECT_TRUE(isPunctuation(U'\u3002'));
    EXPECT_TRUE(isSymbol(U'|'));
    EXPECT_TRUE(isBlank(U'\t'));
    EXPECT_FALSE(isBlank(U'\n'));
    EXPECT_TRUE(isWhitespaceOrNewline(U'\u0085'));
    EXPECT_TRUE(isLineBreak(U'\u2029'));
    EXPECT_FALSE(isLineBreak(U' '));

    EXPECT_TRUE(isWhitespaceCharacter("\u3000"));
    EXPECT_TRUE(isWhitespaceCharacter("\r\n"));
    EXPECT_FALSE(isWhitespaceCharacter("x"));
    EXPECT_FALSE(isWhitespaceCharacter(""));
    EXPECT_TRUE(isNewlineCharacter("\r\n"));

    // Letters and numbers are judged by the first scalar of the character.
    EXPECT_TRUE(isLetterCharacter("e\u0301"));
    EXPECT_TRUE(isLetterCharacter("\u65E5"));
    EXPECT_FALSE(isLetterCharacter("_"));
    EXPECT_FALSE(isLetterCharacter(""));
    EXPECT_TRUE(isNumericCharacter("\u00BD"));
    EXPECT_TRUE(isNumericCharacter("\u4E09"));  // an ideograph with a numeric value
    EXPECT_FALSE(isNumericCharacter("x"));
}

TEST(TextCase, FullCaseMappingInTheRootLocale)
{
    EXPECT_EQ(uppercased("stra\u00DFe"), "STRASSE");
    EXPECT_EQ(uppercased("hello, world"), "HELLO, WORLD");
    EXPECT_EQ(lowercased("\u00C0\u00C9\u00CE Quillora"), "\u00E0\u00E9\u00EE quillora");
    EXPECT_EQ(lowercased("I"), "i");  // not the Turkish dotless i
    EXPECT_EQ(lowercased("\u0130"), "i\u0307");
}

TEST(TextCase, FoldingCaseAndDiacritics)
{
    const struct {
        const char* text;
        const char* locale;
        const char* folded;
    } cases[] = {
        {"D\u00F3tt", "en_US_POSIX", "dott"},
        {"Do\u0301tt", "en_US_POSIX", "dott"},
        {"E.G", "", "e.g"},
        {"Stra\u00DFe", "", "strasse"},
        {"\u0130stanbul", "", "istanbul"},
        {"I", "tr", "\u0131"},
        {"\u00C5ngstr\u00F6m \u0416", "", "angstrom \u0436"},
        {"\u0938\u0924\u094D\u092F", "", "\u0938\u0924\u092F"},  // the virama is a nonspacing mark
    };
    for (const auto& c : cases) {
        EXPECT_EQ(foldingCaseAndDiacritics(c.text, c.locale), c.folded) << c.text;
    }
}

TEST(TextCase, CaseInsensitiveSearchComparesWholeCharacters)
{
    struct Case {
        const char* text;
        const char* needle;
        const char* locale;
        bool found;
    };
    const Case cases[] = {
        {"Gr\u00FC\u00DFe aus K\u00F6ln", "K\u00D6LN", "", true},
        {"K\u00F6ln", "koln", "", false},  // diacritics still count
        {"STRASSE", "stra\u00DFe", "", true},
        {"caf\u00E9", "CAFE\u0301", "", true},  // canonical equivalence
        {"cafe\u0301", "cafe", "", false},  // would end inside a character
        {"D\u0130YARBAKIR", "diyarbak\u0131r", "tr", true},
        {"D\u0130YARBAKIR", "diyarbak\u0131r", "", false},
        {"anything", "", "", false},
        {"", "a", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(containsCaseInsensitive(c.text, c.needle, c.locale), c.found) << c.text << " / " << c.needle;
    }

    const std::string text = "\u00C4rger \u00FCber \u00C4RGER";
    EXPECT_EQ(findCaseInsensitive(text, "\u00E4rger"), (ByteRange{0, 6}));
    EXPECT_EQ(findCaseInsensitive(text, "\u00E4rger", {}, 1), (ByteRange{13, 19}));
    EXPECT_EQ(findCaseInsensitive(text, "\u00E4rger", {}, 14), std::nullopt);
}

TEST(TextCase, LocalizedCaseInsensitiveCompareIgnoresCaseButNotDiacritics)
{
    EXPECT_EQ(localizedCaseInsensitiveCompare("apple", "APPLE"), std::weak_ordering::equivalent);
    EXPECT_EQ(localizedCaseInsensitiveCompare("apple", "Banana"), std::weak_ordering::less);
    EXPECT_EQ(localizedCaseInsensitiveCompare("Zebra", "apple"), std::weak_ordering::greater);
    EXPECT_NE(localizedCaseInsensitiveCompare("r\u00E9sum\u00E9", "resume"), std::weak_ordering::equivalent);
    EXPECT_EQ(localizedCaseInsensitiveCompare("caf\u00E9", "CAFE\u0301"), std::weak_ordering::equivalent);
    // The POSIX locale, which a process without LANG runs in, still ignores case.
    EXPECT_EQ(localizedCaseInsensitiveCompare("a", "B", "en_US_POSIX"), std::weak_ordering::less);
    // Swedish sorts a-ring after z; the root order puts it next to a.
    EXPECT_EQ(localizedCaseInsensitiveCompare("\u00E5", "z", "sv"), std::weak_ordering::greater);
    EXPECT_EQ(localizedCaseInsensitiveCompare("\u00E5", "z"), std::weak_ordering::less);
}

TEST(TextWords, SegmentsCoverTheTextAndFlagWords)
{
    const std::string text = "Hello, world!";
    const std::vector<WordSegment> expected = {
        {{0, 5}, true}, {{5, 6}, false}, {{6, 7}, false}, {{7, 12}, true}, {{12, 13}, false}};
    EXPECT_EQ(wordSegments(text), expected);
    EXPECT_EQ(words("It's 42 degrees."), (std::vector<std::string>{"It's", "42", "degrees"}));
    EXPECT_TRUE(wordSegments("").empty());
}

TEST(TextWords, DictionariesSplitJapaneseChineseAndThai)
{
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"Japanese", "\u79C1\u306F\u65E5\u672C\u8A9E\u3092\u52C9\u5F37\u3057\u3066\u3044\u307E\u3059\u3002", {}},
        {"Chinese",
         "\u6211\u559C\u6B22\u5B66\u4E60\u4E2D\u6587",
         {"\u6211", "\u559C\u6B22", "\u5B66\u4E60", "\u4E2D\u6587"}},
        {"Thai",
         "\u0E09\u0E31\u0E19\u0E0A\u0E2D\u0E1A\u0E01\u0E34\u0E19\u0E02\u0E49\u0E32\u0E27",
         {"\u0E09\u0E31\u0E19", "\u0E0A\u0E2D\u0E1A", "\u0E01\u0E34\u0E19", "\u0E02\u0E49\u0E32\u0E27"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> found = words(c.text);
        if (!c.words.empty()) {
            EXPECT_EQ(found, c.words) << c.label;
        }
        std::string joined;
        for (const WordSegment& segment : wordSegments(c.text)) {
            joined += c.text.substr(segment.range.begin, segment.range.size());
        }
        EXPECT_EQ(joined, c.text) << c.label;
    }
    // "I am studying Japanese." The dictionary finds the multi-character words.
    const std::vector<std::string> japanese = words(cases[0].text);
    EXPECT_GE(japanese.size(), 5u);
    EXPECT_NE(std::find(japanese.begin(), japanese.end(), "\u65E5\u672C\u8A9E"), japanese.end());
    EXPECT_NE(std::find(japanese.begin(), japanese.end(), "\u52C9\u5F37"), japanese.end());
    EXPECT_EQ(std::find(japanese.begin(), japanese.end(), "\u3002"), japanese.end());
}

TEST(TextTrimming, TrimsByScalarSets)
{
    EXPECT_EQ(trim("  \t hi there \n\u00A0\u3000"), "hi there");
    EXPECT_EQ(trim(" hi\n ", isBlank), "hi\n");
    EXPECT_EQ(trim("::smile::", scalarSet(U":")), "smile");
    EXPECT_EQ(trim(" :tada: ", [](char32_t c) { return isWhitespaceOrNewline(c) || c == U':'; }), "tada");
    EXPECT_EQ(trimStart("  a  "), "a  ");
    EXPECT_EQ(trimEnd("  a  "), "  a");
    EXPECT_EQ(trim(" \n\t "), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim("\u00E9\u00E9", scalarSet(U"\u00E9")), "");
}

TEST(TextSplitting, SplitsAtLineBreaksAndPredicates)
{
    EXPECT_EQ(splitLines("a\r\nb\n\nc\u2028d"), (std::vector<std::string>{"a", "b", "", "c", "d"}));
    EXPECT_EQ(splitLines("a\r\nb\n\nc", true), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(splitLines(""), std::vector<std::string>{""});
    EXPECT_EQ(split(" one  two\tthree ", isWhitespaceCharacter, true),
              (std::vector<std::string>{"one", "two", "three"}));
}

TEST(TextSplitting, CutsAtMostTheGivenNumberOfTimes)
{
    using Pieces = std::vector<std::string>;
    const std::vector<std::tuple<std::string_view, size_t, bool, Pieces>> cases = {
        {"a--b-c", 1, true, {"a", "-b-c"}},  // the rest keeps its separators
        {"--a--b-c-d", 2, true, {"a", "b", "c-d"}},  // omitted empty pieces make no cut
        {"--a--b-c", 2, false, {"", "", "a--b-c"}},
        {"a-b", 0, true, {"a-b"}},
        {"", 0, true, {}},
        {"", 0, false, {""}},
        {"a-", 5, false, {"a", ""}},
    };
    const auto isDash = [](std::string_view character) { return character == "-"; };
    for (const auto& [value, maxSplits, omittingEmpty, pieces] : cases) {
        EXPECT_EQ(split(value, isDash, omittingEmpty, maxSplits), pieces) << value << " " << maxSplits;
    }
    EXPECT_EQ(splitOnWhitespaceAndNewlines(" one\r\ntwo\u2029\u000Bthree\u0085four\u00A0five\t"),
              (Pieces{"one", "two", "three", "four", "five"}));
    EXPECT_EQ(splitOnWhitespaceAndNewlines(" \n "), Pieces{});
}

}  // namespace
}  // namespace quillora::foundation::text
