#include "text/ContextTextSanitizer.h"

#include <gtest/gtest.h>

#include <string>

namespace quillora {
namespace {

struct SanitizerCase {
    const char* label;
    std::string input;
    std::optional<size_t> limit;
    std::string expected;
};

TEST(ContextTextSanitizer, ContextTextKeepsWordsAndCollapsesLines)
{
    const SanitizerCase cases[] = {
        {"punctuation becomes blanks", "Hello, world!", std::nullopt, "Hello world"},
        {"apostrophes split words", "don't stop", std::nullopt, "don t stop"},
        {"addresses keep @ and .", "write to a.b@example.com now", std::nullopt, "write to a.b@example.com now"},
        {"lines are collapsed, trimmed and empty ones dropped", "  first \t line  \n\n   \n second line \n",
         std::nullopt, "first line\nsecond line"},
        {"carriage returns end lines", "one\r\ntwo\rthree", std::nullopt, "one\ntwo\nthree"},
        {"escape sequences become blanks", "\x1B[1;31mred\x1B[0mtext", std::nullopt, "red text"},
        {"symbols and emoji become blanks", "caf\u00E9 \u2014 \u6771\u4EAC\U0001F600ok", std::nullopt,
         "caf\u00E9 \u6771\u4EAC ok"},
        {"combining marks stay", "cafe\u0301", std::nullopt, "cafe\u0301"},
        {"control characters become blanks",
         "a\x01"
         "b\x7F"
         "c",
         std::nullopt, "a b c"},
        {"invalid UTF-8 becomes a blank",
         "ab\xFF"
         "cd",
         std::nullopt, "ab cd"},
        {"secrets are redacted", "my password = hunter2hunter2", std::nullopt, "my redacted credential"},
        {"card numbers are redacted", "pay 4111 1111 1111 1111, thanks", std::nullopt,
         "pay redacted credential thanks"},
        {"card numbers hidden by other separators are redacted after cleaning",
         "pay 4111\u00A01111\u00A01111\u00A01111 or 4111,1111,1111,1111 now", std::nullopt,
         "pay redacted credential or redacted credential now"},
        {"tokens hidden by punctuation are redacted after cleaning", "Bearer, " + std::string(16, 'x') + "1",
         std::nullopt, "redacted credential"},
        {"nothing survives", " ,;! \n --- ", std::nullopt, ""},
        {"empty", "", std::nullopt, ""},
        {"limit keeps the start", "abcdefgh", 5, "abcde"},
        {"limit longer than the text", "abcdefgh", 50, "abcdefgh"},
        {"limit of zero", "abcdefgh", 0, ""},
        {"limit counts characters, not bytes", "e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301"},
        {"cut text is trimmed", "ab cd", 3, "ab"},
    };
    for (const SanitizerCase& c : cases) {
        EXPECT_EQ(sanitizedContextText(c.input, c.limit), c.expected) << c.label;
    }
}

TEST(ContextTextSanitizer, ScreenTextKeepsWordLikeLinesWithPriorityTopicsFirst)
{
    const SanitizerCase cases[] = {
        {"punctuation becomes blanks", "Hello, world!", std::nullopt, "Hello world"},
        {"screen punctuation stays", "see docs/setup_notes.md #12 (draft) [v2] at 10:30", std::nullopt,
         "see docs/setup_notes.md #12 (draft) [v2] at 10:30"},
        {"symbol-only lines go", "first line here\n*** !!! ???\nlast line here", std::nullopt,
         "first line here\nlast line here"},
        {"short lines pass the noise test with one letter", "x@y", std::nullopt, "x@y"},
        {"long lines of mostly symbols are noise", "a~~~~~~~~~\nkept words", std::nullopt, "kept words"},
        {"between the bounds too few letters are noise", "ab..~~~~~~\nkept words", std::nullopt, "kept words"},
        {"between the bounds enough letters pass", "abc.~~~~~~", std::nullopt, "abc."},
        {"replacement characters drop the line", "bad \uFFFD line\ngood line", std::nullopt, "good line"},
        {"numbers and short tokens go, then the line", "Q3 2024 12 45\nI am in", std::nullopt, "I am in"},
        {"common short words stay, others go", "OK id it No", std::nullopt, "it No"},
        {"a line keeping fewer than half its tokens goes", "Total 12 34 56", std::nullopt, ""},
        {"a line keeping half its tokens stays", "Total 12 34 sum", std::nullopt, "Total sum"},
        {"serial-number lines go", "SN AB12CD34 XY56ZW78 serial\nplain words here", std::nullopt, "plain words here"},
        {"one mixed token among many stays", "order AB12CD34 shipped today", std::nullopt,
         "order AB12CD34 shipped today"},
        {"priority topics come first in input order",
         "first line here\nVisit our GitHub page\nthird line here\nJoin the beta today", std::nullopt,
         "Visit our GitHub page\nJoin the beta today\nfirst line here\nthird line here"},
        {"escape sequences become blanks", "\x1B[32mgreen\x1B[0m text", std::nullopt, "green text"},
        {"secrets are redacted", "my password = hunter2hunter2", std::nullopt, "my redacted credential"},
        {"a card number joined by dropping the tokens between its parts is redacted", "ref x4222222 12 222222y",
         std::nullopt, "ref xredacted credentialy"},
        {"limit keeps the start", "alpha beta gamma", 8, "alpha be"},
        {"limit of zero", "alpha beta gamma", 0, ""},
        {"empty", "", std::nullopt, ""},
    };
    for (const SanitizerCase& c : cases) {
        EXPECT_EQ(sanitizedScreenText(c.input, c.limit), c.expected) << c.label;
    }
}

}  // namespace
}  // namespace quillora
