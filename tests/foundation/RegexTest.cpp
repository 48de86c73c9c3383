#include "foundation/Regex.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillora::foundation {
namespace {

std::vector<std::string> matchedTexts(const Regex& regex, std::string_view text)
{
    std::vector<std::string> result;
    for (const RegexMatch& match : regex.allMatches(text)) {
        result.push_back(match.text());
    }
    return result;
}

TEST(Regex, LookbehindAndUnicodeClasses)
{
    const Regex price("(?<=\\$)\\d+");
    const auto match = price.firstMatch("cost \u20AC7 or $42");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->text(), "42");
    EXPECT_EQ(match->range(), (text::ByteRange{14, 16}));

    EXPECT_EQ(matchedTexts(Regex("\\p{L}+"), "na\u00EFve, caf\u00E9 \u6771\u4EAC 42"),
              (std::vector<std::string>{"na\u00EFve", "caf\u00E9", "\u6771\u4EAC"}));
    EXPECT_TRUE(Regex("^\\p{Lu}").hasMatch("\u00C9cole"));
    EXPECT_FALSE(Regex("^\\p{Lu}").hasMatch("\u00E9cole"));
}

TEST(Regex, OffsetsAreBytesIntoTheUtf8Input)
{
    const std::string input = "\U0001F600 r\u00E9sum\u00E9: Jos\u00E9 <jose@example.com>";
    const Regex regex("(\\p{L}+)\\s+<([^@>]+)@([^>]+)>");
    const auto match = regex.firstMatch(input);
    ASSERT_TRUE(match);
    ASSERT_EQ(match->captures.size(), 4u);
    for (const auto& capture : match->captures) {
        ASSERT_TRUE(capture);
        EXPECT_EQ(input.substr(capture->range.begin, capture->range.size()), capture->text);
    }
    EXPECT_EQ(match->group(1)->text, "Jos\u00E9");
    EXPECT_EQ(match->group(1)->range.begin, input.find("Jos"));
    EXPECT_EQ(match->group(3)->text, "example.com");
    EXPECT_EQ(regex.groupCount(), 3u);

    // Searching from a byte offset past the first match finds the next one.
    const Regex word("\\p{L}+");
    const auto next = word.firstMatch(input, match->group(1)->range.end);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text(), "jose");
    EXPECT_FALSE(word.firstMatch(input, input.size() + 1));
}

TEST(Regex, GroupsThatTakeNoPartAreNone)
{
    const auto match = Regex("(a)|(b)").firstMatch("xb");
    ASSERT_TRUE(match);
    EXPECT_FALSE(match->group(1));
    EXPECT_EQ(match->group(2)->text, "b");
    EXPECT_EQ(match->group(2)->range, (text::ByteRange{1, 2}));
}

TEST(Regex, Options)
{
    EXPECT_FALSE(Regex("\u00E9cole").hasMatch("\u00C9COLE"));
    EXPECT_TRUE(Regex("\u00E9cole", {.caseInsensitive = true}).hasMatch("\u00C9COLE"));
    EXPECT_TRUE(Regex("(?i)\u00E9cole").hasMatch("\u00C9COLE"));

    const std::string lines = "first\nsecond";
    EXPECT_FALSE(Regex("^second$").hasMatch(lines));
    EXPECT_TRUE(Regex("^second$", {.multiline = true}).hasMatch(lines));

    EXPECT_FALSE(Regex("first.second").hasMatch(lines));
    EXPECT_TRUE(Regex("first.second", {.dotMatchesAll = true}).hasMatch(lines));
}

TEST(Regex, ReplaceWithGroupReferences)
{
    const Regex email("(\\w+)@(\\w+)\\.com");
    const std::string input = "write to j\u00FCrgen@example.com or ana@test.com";
    EXPECT_EQ(email.replaceAll(input, "$2 at $1"), "write to example at j\u00FCrgen or test at ana");
    EXPECT_EQ(email.replaceFirst(input, "[$0]"), "write to [j\u00FCrgen@example.com] or ana@test.com");
    EXPECT_EQ(email.removeFirstMatch(input), "write to  or ana@test.com");
    EXPECT_EQ(email.replaceAll(input, "\\$1"), "write to $1 or $1");
    EXPECT_EQ(email.replaceAll("nothing here", "x"), "nothing here");

    // A repeated word, the back-reference matching case-insensitively.
    const Regex repeated("(?i)\\b([\\p{L}\\p{M}][\\p{L}\\p{M}'\u2019\\-]*)\\s+\\1\\b");
    EXPECT_EQ(repeated.replaceAll("The the \u00FCber \u00DCber end", "$1"), "The \u00FCber end");
}

TEST(Regex, ErrorsNameThePatternOrTemplate)
{
    try {
        Regex("(unclosed");
        FAIL() << "expected RegexError";
    } catch (const RegexError& error) {
        EXPECT_NE(error.message().find("(unclosed"), std::string::npos) << error.message();
    }
    EXPECT_THROW(Regex("a{2,1}"), RegexError);
    EXPECT_THROW(Regex("bad\xFFutf8"), RegexError);
    EXPECT_THROW(Regex("(a)").replaceAll("a", "$2"), RegexError);
}

TEST(Regex, EmptyMatchesAdvance)
{
    const auto matches = Regex("x*").allMatches("a\u00E9");
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[1].range(), (text::ByteRange{1, 1}));
    EXPECT_EQ(matches[2].range(), (text::ByteRange{3, 3}));
}

TEST(Regex, OnePatternServesManyThreadsAtOnce)
{
    const Regex regex("(?<=id=)(\\d+)-(\\p{L}+)");
    const Regex copy = regex;  // copies share the compiled pattern
    constexpr int kThreads = 8;
    constexpr int kIterations = 300;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const Regex& shared = t % 2 == 0 ? regex : copy;
            for (int i = 0; i < kIterations; ++i) {
                const std::string number = std::to_string(t * kIterations + i);
                const std::string input = "\u00E9t\u00E9 id=" + number + "-\u00E0bc" + std::to_string(t);
                const auto match = shared.firstMatch(input);
                const bool ok = match && match->group(1)->text == number && match->group(2)->text == "\u00E0bc" &&
                                shared.replaceAll(input, "$2") == "\u00E9t\u00E9 id=\u00E0bc" + std::to_string(t);
                failures[static_cast<size_t>(t)] += ok ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace quillora::foundation
