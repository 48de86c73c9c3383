#include "text/SecretRedaction.h"

#include <gtest/gtest.h>

#include <string>

namespace quillora {
namespace {

// Token-shaped test values are assembled at run time so that no secret-shaped literal sits
// in the source.
std::string repeatedText(std::string_view piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

struct RedactionCase {
    const char* label;
    std::string input;
    std::string expected;
};

TEST(SecretRedaction, ReplacesEachKindOfSecretWithThePlaceholder)
{
    const std::string alnum = "aB3dE6gH9k";  // ten letters and digits
    const RedactionCase cases[] = {
        // Card numbers and codes.
        {"card keyword takes keyword and number together", "card number: 4111 1111 1111 1111", "[R]"},
        {"Luhn-valid number with blanks", "pay with 4111 1111 1111 1111 today", "pay with [R] today"},
        {"Luhn-valid number with dashes", "pay with 4111-1111-1111-1111 today", "pay with [R] today"},
        {"Luhn-valid number without separators", "4111111111111111", "[R]"},
        {"wrong check digit stays", "pay with 4111 1111 1111 1112 today", "pay with 4111 1111 1111 1112 today"},
        {"thirteen equal digits stay", "0000000000000", "0000000000000"},
        {"twenty digits are no card number", "12345678901234567890", "12345678901234567890"},
        {"lone code line", "  123456  \nnext line", "[R]\nnext line"},
        {"otp keyword and code", "otp 123456", "[R]"},
        {"code is no keyword", "code 123456 word", "code 123456 word"},
        {"pan with two digits", "pan 12", "[R]"},
        {"pan inside a word stays", "japan 12", "japan 12"},
        // Credentials and tokens.
        {"authorization header", "Authorization: Bearer " + alnum + alnum, "[R]"},
        {"secret assignment", "password = hunter2hunter2", "[R]"},
        {"api key assignment keeps the prose", "my api_key=" + alnum + " please", "my [R] please"},
        {"key identifier", "use key_abcdefghijklmnop here", "use [R] here"},
        {"bearer value", "send Bearer " + alnum + alnum + " now", "send [R] now"},
        {"GitHub fine-grained token", "see github_pat_" + repeatedText(alnum, 3) + " now", "see [R] now"},
        {"GitHub personal token",
         "see gh"
         "p_" +
             repeatedText(alnum, 4) + " now",
         "see [R] now"},
        {"GitHub OAuth token",
         "see gh"
         "o_" +
             repeatedText(alnum, 4) + " now",
         "see [R] now"},
        {"Stripe secret key", "see sk_live_" + repeatedText(alnum, 3) + " now", "see [R] now"},
        {"Stripe publishable key", "see pk_test_" + repeatedText(alnum, 3) + " now", "see [R] now"},
        {"Slack bot token", "see xoxb-" + alnum + "-" + alnum + " now", "see [R] now"},
        {"Slack app-level token", "see xapp-1-" + repeatedText(alnum, 2) + " now", "see [R] now"},
        {"AWS access key id",
         "see AKIA"
         "IOSFODNN7EXAMPLE now",
         "see [R] now"},
        {"AWS prefix is case-sensitive",
         "see akia"
         "iosfodnn7example now",
         "see akiaiosfodnn7example now"},
        {"Google API key", "see AIza" + repeatedText(alnum, 3) + "_-xyz now", "see [R] now"},
        {"Google OAuth token", "see ya29." + repeatedText(alnum, 3) + " now", "see [R] now"},
        {"dotted three-part token",
         "see " + repeatedText(alnum, 2) + "." + repeatedText(alnum, 2) + "." + alnum + "xy now", "see [R] now"},
        {"whole private-key block",
         "before\n-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJBAK\nabcdef\n-----END RSA PRIVATE KEY-----\nafter",
         "before\n[R]\nafter"},
        {"lone private-key begin marker", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn", "[R]\nb3Blbn"},
        // Nothing to redact.
        {"plain prose", "Plain prose stays as it is, 42 times.", "Plain prose stays as it is, 42 times."},
        {"short numbers stay", "Meet at 10:30 in room 12", "Meet at 10:30 in room 12"},
        {"empty text", "", ""},
    };
    for (const RedactionCase& c : cases) {
        EXPECT_EQ(redactingSecrets(c.input, "[R]"), c.expected) << c.label;
        EXPECT_EQ(containsSensitiveContent(c.input), c.expected != c.input) << c.label;
    }
}

TEST(SecretRedaction, EveryNewlineCharacterComesOutAsALineFeed)
{
    EXPECT_EQ(redactingSecrets("one\r\ntwo\rthree\u2028four", "[R]"), "one\n\ntwo\nthree\nfour");
    EXPECT_EQ(redactingSecrets("one\r\n123456\r\n", "[R]"), "one\n\n[R]\n\n");
}

TEST(SecretRedaction, PlaceholderIsInsertedLiterally)
{
    EXPECT_EQ(redactingSecrets("otp 123456", "$1 \\ <redacted>"), "$1 \\ <redacted>");
}

TEST(SecretRedaction, CardOrCodeContentJudgesTheWholeTextButSensitiveContentEachLine)
{
    EXPECT_TRUE(containsCardOrCodeContent("123456"));
    EXPECT_TRUE(containsCardOrCodeContent(" 123456\n"));
    EXPECT_FALSE(containsCardOrCodeContent("your code:\n123456"));
    EXPECT_TRUE(containsSensitiveContent("your code:\n123456"));
    EXPECT_FALSE(containsCardOrCodeContent("123456 word"));
    EXPECT_FALSE(containsSensitiveContent("123456 word"));
    EXPECT_EQ(redactingSecrets("123456 word", "[R]"), "123456 word");
    EXPECT_TRUE(containsCardOrCodeContent("CVV: 123"));
    EXPECT_TRUE(containsCardOrCodeContent("my card 4111 1111 1111 1111"));
}

TEST(SecretRedaction, LuhnCheckNeedsThirteenToNineteenVariedDigits)
{
    const struct {
        const char* digits;
        bool passes;
    } cases[] = {
        {"4111111111111111", true},      {"4111111111111112", false}, {"378282246310005", true},
        {"4222222222222", true},         {"0000000000000", false},    {"411111111111", false},
        {"41111111111111111111", false}, {"4111a11111111111", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passesLuhnCheck(c.digits), c.passes) << c.digits;
    }
    EXPECT_TRUE(containsLuhnValidCardNumber("first 4111 1111 1111 1112, then 4111-1111-1111-1111"));
    EXPECT_FALSE(containsLuhnValidCardNumber("only 4111 1111 1111 1112"));
}

}  // namespace
}  // namespace quillora
