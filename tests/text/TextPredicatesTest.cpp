#include "text/TextPredicates.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(TextPredicates, ScalarTests)
{
    using Test = bool (*)(std::string_view);
    const struct {
        const char* label;
        Test test;
        std::string text;
        bool expected;
    } cases[] = {
        {"ASCII letter", containsASCIILetter, "12 a", true},
        {"accented letters are not ASCII", containsASCIILetter, "\u00e9\u00e9", false},
        {"no ASCII letter in digits", containsASCIILetter, "123", false},
        {"Arabic", containsArabicScalar, "say \u0645\u0631\u062d\u0628\u0627", true},
        {"Arabic supplement", containsArabicScalar, "\u0750", true},
        {"Arabic extended-A", containsArabicScalar, "\u08A0", true},
        {"no Arabic in Latin", containsArabicScalar, "hello", false},
        {"Hebrew", containsHebrewScalar, "\u05e9\u05dc\u05d5\u05dd", true},
        {"no Hebrew in Arabic", containsHebrewScalar, "\u0645", false},
        {"Devanagari", containsDevanagariScalar, "\u0928\u092e\u0938\u094d\u0924\u0947", true},
        {"no Devanagari in Latin", containsDevanagariScalar, "namaste", false},
        {"alphanumeric digit", containsAlphanumeric, "...7", true},
        {"alphanumeric mark", containsAlphanumeric, "\u0301", true},
        {"punctuation only", containsAlphanumeric, "?!...", false},
        {"emoji is not alphanumeric", containsAlphanumeric, "\U0001F44D", false},
        {"shortcode body", containsNonTokenCharacter, "thumbs_up+1-a:b", false},
        {"shortcode with a blank", containsNonTokenCharacter, "thumbs up", true},
        {"shortcode with a period", containsNonTokenCharacter, "thumbs.up", true},
        {"only sentence punctuation", containsNonPunctuationCharacter, ".,!?;:", false},
        {"punctuation and a letter", containsNonPunctuationCharacter, "..a", true},
        {"punctuation and a blank", containsNonPunctuationCharacter, ". ", true},
        {"ellipsis character is not in the set", containsNonPunctuationCharacter, "\u2026", true},
        {"tab", containsControlCharacter, "a\tb", true},
        {"line feed", containsControlCharacter, "a\n", true},
        {"zero-width space", containsControlCharacter, "a\u200Bb", true},
        {"plain text", containsControlCharacter, "plain text", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.test(c.text), c.expected) << c.label;
    }
    for (const Test test :
         {containsASCIILetter, containsArabicScalar, containsHebrewScalar, containsDevanagariScalar,
          containsAlphanumeric, containsNonTokenCharacter, containsNonPunctuationCharacter, containsControlCharacter}) {
        EXPECT_FALSE(test(""));
    }
}

TEST(TextPredicates, TrimmingTrailingWhitespaceKeepsLeadingWhitespace)
{
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"  word \t\r\n \n", "  word"}, {"word", "word"},       {"", ""}, {" \n\t", ""}, {"a\u00a0\u2028", "a"},
        {"e\u0301 ", "e\u0301"},        {"mid dle", "mid dle"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmingTrailingWhitespace(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace quillora
