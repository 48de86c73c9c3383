#include "output/CaretContextRepairs.h"

#include <gtest/gtest.h>

#include "support/FocusedFieldFixtures.h"
#include "text/TextDirection.h"

namespace quillora {
namespace {

using Reason = SuggestionSuppressionReason;

// text, the text around the caret, expected
struct PassCase {
    std::string text;
    std::string context;
    std::string expected;
};

std::string repeated(std::string_view piece, int count)
{
    std::string result;
    for (int index = 0; index < count; ++index) {
        result += piece;
    }
    return result;
}

void expectPass(std::string (*pass)(std::string_view, std::string_view), const std::vector<PassCase>& cases)
{
    for (const auto& [text, context, expected] : cases) {
        EXPECT_EQ(pass(text, context), expected) << "'" << text << "' with '" << context << "'";
    }
}

TEST(CaretContextRepairsTest, WordInfixKeepsOnlyTheMissingMiddleOfAWordAcrossTheCaret)
{
    const std::vector<std::tuple<std::string, std::string, std::string, std::optional<std::string>>> cases = {
        {"world peace", "Hello wor", "ld!", ""},
        {"world", "Hello wor", "d!", "l"},
        {"  WORLD is", "Hello wor", "d", "L"},
        {"world", "Hello ", "ld", std::nullopt},  // caret not inside a word
        {"world", "Hello wor", " ld", std::nullopt},
        {"word", "Hello wor", "ld", std::nullopt},  // the halves overlap in the model's word
        {"planet", "Hello wor", "ld", std::nullopt},
        {"123", "ab1", "3", std::nullopt},  // no letter
    };
    for (const auto& [text, before, after, expected] : cases) {
        EXPECT_EQ(wordInfixAcrossCaret(text, before, after), expected) << text << " / " << before << "|" << after;
    }
}

TEST(CaretContextRepairsTest, TrailingRepeatIsCutBeforeWhatFollowsTheCaret)
{
    expectPass(removingTrailingTextRepeat,
               {
                   {"we should cancel the meeting", "the meeting is", "we should cancel"},
                   {"great!", "! Thanks", "great"},
                   {"the meeting is", "the meeting is over", ""},
                   {"the meeting", "  the meeting is", ""},
                   {"see you at the", "the office", "see you at"},  // edge overlap
                   {"we will see you tomorrow", "tomorrow morning", "we will see you"},  // one long word
                   {"we will see the dog", "the cat", "we will see the dog"},  // one short word
                   {"call me, ok", "ok)", "call me,"},
                   {"hello (world", ") and more", "hello (world"},
                   {"anything", "   \n", "anything"},
               });
}

TEST(CaretContextRepairsTest, PrecedingRepeatDropsWordsAlreadyTyped)
{
    expectPass(removingPrecedingTextRepeat, {
                                                {"at the station", "see you at the", " station"},
                                                {"the", "see you at the", ""},
                                                {"The, end", "see you at the", " end"},
                                                {"station", "see you at the", "station"},
                                                {"at the", "", "at the"},
                                            });
}

TEST(CaretContextRepairsTest, DuplicatedWordsAndPunctuationCollapse)
{
    const std::vector<std::pair<std::string_view, std::string_view>> words = {
        {"is is fine", "is fine"},    {"don't don't", "don't"},
        {"The the end", "The end"},   {"very very very good", "very good"},
        {"this is it", "this is it"},
    };
    for (const auto& [text, expected] : words) {
        EXPECT_EQ(collapsingDuplicatedWords(text), expected) << text;
    }
    expectPass(removingDoubledPunctuation, {
                                               {". How are you", "Hello.", " How are you"},
                                               {".Next", "Hello.", "Next"},
                                               {"  .  Next", "Hello. ", " Next"},
                                               {" . ", "Hello.", ""},
                                               {". Next", "Hello", ". Next"},
                                               {"- Next", "Hello-", "- Next"},
                                           });
}

TEST(CaretContextRepairsTest, EdgeSpacesFitTheTextAroundTheCaret)
{
    expectPass(restoringWordSpace, {{"there", "Hello", " there"}, {"there", "Hello ", "there"}, {"!", "Hello", "!"}});
    expectPass(trimmingLeadingSpaceAfterSpace,
               {{" next", "Hello ", "next"}, {"\n next", "Hello\t", "next"}, {" next", "Hello", " next"}});
    expectPass(
        trimmingTrailingSpaceBeforeSpace,
        {{"word ", " after", "word"}, {"word \n", "\n", "word"}, {"word ", "", "word"}, {"word ", "after", "word "}});
}

TEST(CaretContextRepairsTest, WordCapFollowsThePredictionBudget)
{
    const std::string twelve = "a b c d e f g h i j k l";
    const std::string thirty = twelve + " m n o p q r s t u v w x y z A B C D";
    const std::vector<std::tuple<int64_t, std::string, std::string>> cases = {
        {7, twelve, "a b c d e f g h i"},
        {1, twelve, "a b c d"},
        {30, thirty, "a b c d e f g h i j k l m n o p q r s t u v w x"},
        {7, "short text ", "short text "},
    };
    for (const auto& [tokens, text, expected] : cases) {
        SuggestionRequest request = testing::fieldRequest("");
        request.maxPredictionTokens = tokens;
        EXPECT_EQ(cappingWordCount(text, request), expected) << tokens;
    }
}

TEST(CaretContextRepairsTest, DisplayWidthAndDirection)
{
    EXPECT_EQ(suggestionDisplayWidth("abc"), 3);
    EXPECT_EQ(suggestionDisplayWidth("e\u0301"), 1);
    EXPECT_EQ(suggestionDisplayWidth("\u65E5\u672C"), 4);
    EXPECT_EQ(suggestionDisplayWidth("\U0001F600!"), 3);

    const std::vector<std::pair<std::string_view, TextDirection>> directions = {
        {"abc", TextDirection::leftToRight},
        {"abc \u05E9\u05DC\u05D5\u05DD 12!", TextDirection::rightToLeft},
        {"\u05E9 abc", TextDirection::leftToRight},
        {"\u0645\u0631\u062D\u0628\u0627", TextDirection::rightToLeft},
        {"\u4E2D", TextDirection::leftToRight},
        // Kana, Hangul syllables and the ideographs of Extension A carry no direction.
        {"\u304B\u306A", TextDirection::none},
        {"\uD55C", TextDirection::none},
        {"\u3400", TextDirection::none},
        {"\u05E9 \u304B", TextDirection::rightToLeft},
        {"123 !?", TextDirection::none},
        {"", TextDirection::none},
    };
    for (const auto& [text, direction] : directions) {
        EXPECT_EQ(trailingTextDirection(text), direction) << text;
    }
}

TEST(CaretContextRepairsTest, FinalReasonTestsInOrder)
{
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD ";
    const std::vector<std::tuple<std::string, std::string, std::string, std::optional<Reason>>> cases = {
        {" \n", "Note ", "", Reason::emptyAfterNormalization},
        {"a\uFFFD", "Note ", "", Reason::unsafeInlineScalar},
        {"tab\there", "Note ", "", Reason::unsafeInlineScalar},
        {"...", "Note ", "", Reason::punctuationOnly},
        {std::string(72, 'a'), "Note ", "", std::nullopt},
        {std::string(73, 'a'), "Note ", "", Reason::displayWidthExceeded},
        {repeated("\u4E2D", 36), "Note ", "", std::nullopt},  // 72 columns
        {repeated("\u4E2D", 37), "Note ", "", Reason::displayWidthExceeded},
        {"hello", hebrew, "", Reason::scriptDirectionMismatch},
        {"\u05E9\u05DC\u05D5\u05DD", "Hello ", "", Reason::scriptDirectionMismatch},
        {"hello", "\u65E5\u672C\u8A9E", "", Reason::scriptMismatch},
        {"hello", "\u65E5\u672C\u8A9E ", "", std::nullopt},
        {"ld@home", "Hello wor", "", Reason::insertionUnsafe},
        {"ld, then", "Hello wor", "", std::nullopt},
        {"no!!!! way", "Note ", "", Reason::insertionUnsafe},
        {"email", "Note ", "e-mail me", Reason::duplicatesTrailingText},
        {"see the big one", "Note ", "the big picture", std::nullopt},
        {"we see the big picture now", "Note ", "the big picture", Reason::duplicatesTrailingText},
        {"fine", "Note ", "", std::nullopt},
    };
    for (const auto& [text, before, after, reason] : cases) {
        EXPECT_EQ(finalSuppressionReason(text, testing::fieldRequest(before, after)), reason) << text;
    }
}

TEST(CaretContextRepairsTest, ScriptTestsAreOffWhereMixingIsExpected)
{
    SuggestionRequest request = testing::fieldRequest("\u05E9\u05DC\u05D5\u05DD ");
    request.writingLanguagePreference = SuggestionLanguagePreference::english;
    EXPECT_EQ(finalSuppressionReason("hello", request), std::nullopt);
    request.writingLanguagePreference = SuggestionLanguagePreference::automatic;
    request.contextMode = SuggestionContextMode::codeEditor;
    EXPECT_EQ(finalSuppressionReason("hello", request), std::nullopt);

    request = testing::fieldRequest("\u65E5\u672C\u8A9E");
    request.contextMode = SuggestionContextMode::multilingualCodeSwitching;
    EXPECT_EQ(finalSuppressionReason("hello", request), std::nullopt);
}

}  // namespace
}  // namespace quillora
