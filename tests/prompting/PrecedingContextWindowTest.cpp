#include "prompting/PrecedingContextWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora {
namespace {

SuggestionConfiguration limits(int64_t words, int64_t characters)
{
    SuggestionConfiguration configuration;
    configuration.maxPrefixWords = words;
    configuration.maxPrefixCharacters = characters;
    return configuration;
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    for (const auto& range : wordRanges(text)) {
        words.push_back(text.substr(range.begin, range.size()));
    }
    return words;
}

TEST(PrecedingContextWindow, WordRangesAreRunsWithoutWhitespace)
{
    EXPECT_EQ(wordsOf("  one\ttwo\n\u00A0three, "), (std::vector<std::string>{"one", "two", "three,"}));
    EXPECT_TRUE(wordRanges("").empty());
    EXPECT_TRUE(wordRanges(" \n ").empty());
}

TEST(PrecedingContextWindow, KeepsTheLastWordsThenTheLastCharacters)
{
    const struct {
        std::string text;
        int64_t words;
        int64_t characters;
        std::string expected;
    } cases[] = {
        {"one two three four five", 3, 1000, "three four five"},
        {"one two three", 3, 1000, "one two three"},
        {"one  two three", 2, 1000, "two three"},
        // Indentation before the first kept word stays when only it separates it from a line break.
        {"func a() {\n    let x = 1\n    return", 5, 1000, "    let x = 1\n    return"},
        {"x = [\n\t\titem,\n\t\tother", 2, 1000, "\t\titem,\n\t\tother"},
        // Characters are user-perceived characters.
        {"héllo wörld", 50, 5, "wörld"},
        {"alpha beta gamma", 0, 8, "ta gamma"},
        {"alpha beta gamma", 1, 8, "gamma"},
        {"alpha beta gamma", 50, 0, ""},
        {"", 50, 1000, ""},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(precedingContextWindow(testCase.text, limits(testCase.words, testCase.characters)), testCase.expected)
            << testCase.text;
    }
}

TEST(PrecedingContextWindow, DefaultConfigurationKeepsFiftyWords)
{
    std::string text;
    for (int index = 0; index < 60; ++index) {
        text += "w" + std::to_string(index) + " ";
    }
    const std::string window = precedingContextWindow(text, SuggestionConfiguration{});
    EXPECT_EQ(wordRanges(window).size(), 50u);
    EXPECT_TRUE(window.starts_with("w10 "));
}

}  // namespace
}  // namespace quillora
