#include "context/OCRTextHygiene.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using OCRTextHygiene::Line;

std::vector<std::string> usable(const std::vector<Line>& lines, const std::optional<std::string>& fieldText = {})
{
    return OCRTextHygiene::usableLineTexts(lines, fieldText, 4, 0.4f, 0.2, 0.5);
}

TEST(OCRTextHygiene, NormalizesWhitespaceAndDropsEmptyWeakAndDamagedLines)
{
    EXPECT_EQ(usable({{"  Hello\t\tworld  ", 0.9f},
                      {"   ", 0.9f},
                      {"Low confidence", 0.39f},
                      {"Just enough", 0.4f},
                      {"Good text \uFFFD here", 0.99f},
                      {"run e2e tests", 0.9f},
                      {"Total: $45.00", 0.9f}}),
              (std::vector<std::string>{"Hello world", "Just enough", "Total: $45.00"}));
}

TEST(OCRTextHygiene, JunkTokensNeedALowercaseCharacterBeforeANumberAndALetterAfterIt)
{
    struct Case {
        const char* token;
        bool junk;
    };
    const Case cases[] = {
        {"rn0m", true},     {"e2e", true},    {"H2O", false},  {"iPhone15", false}, {"4ever", false},
        {"COVID19", false}, {"beta2", false}, {"word", false}, {"a½b", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OCRTextHygiene::isJunkToken(c.token), c.junk) << c.token;
    }
    // Full stops separate tokens: beta2 and 1, neither junk.
    EXPECT_EQ(usable({{"Version beta2.1", 0.9f}}), std::vector<std::string>{"Version beta2.1"});
}

TEST(OCRTextHygiene, CharacterMixWeighsAlphanumericsAgainstJunk)
{
    struct Case {
        const char* text;
        bool passes;
    };
    const Case cases[] = {
        {"Total: $45.00", true},
        {"----------", false},  // nothing alphanumeric
        {"abcde\u2192\u2192\u2192fghij", false},  // 3 arrows of 13 is above the junk share
        {"ab,.cd!?", true},  // exactly half alphanumeric
        {"  \t ", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OCRTextHygiene::hasTextLikeCharacterMix(c.text, 0.2, 0.5), c.passes) << c.text;
    }
}

TEST(OCRTextHygiene, DropsLinesThatEchoTheFieldText)
{
    const std::vector<Line> lines{{"DEAR  JOHN,", 0.9f}, {"Hi", 0.9f}, {"Dear Joan", 0.9f}};
    EXPECT_EQ(usable(lines, std::string("Dear John, thanks for the update")),
              (std::vector<std::string>{"Hi", "Dear Joan"}));
    for (const std::optional<std::string>& field : {std::optional<std::string>{}, std::optional<std::string>{"   "}}) {
        EXPECT_EQ(usable(lines, field).size(), 3u);
    }
}

}  // namespace
}  // namespace quillora
