#include "output/ModelOutputSanitizer.h"

#include <gtest/gtest.h>

#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using Reason = SuggestionSuppressionReason;

struct CleaningCase {
    std::string_view raw;
    std::string_view expected;
};

// The field ends in a blank, so the cleaned text loses its own leading blanks.
void expectCleaned(const std::vector<CleaningCase>& cases, const SuggestionRequest& request)
{
    for (const auto& [raw, expected] : cases) {
        const SanitizedCompletion result = sanitizedCompletion(raw, request);
        EXPECT_EQ(result.text, expected) << raw;
        EXPECT_EQ(result.reason, std::nullopt) << raw;
    }
}

TEST(ModelOutputSanitizerTest, RemovesTemplateTokensAndReasoning)
{
    expectCleaned(
        {
            {"<think>plan</think>Hello there", "Hello there"},
            {"Hello <think>plan", "Hello"},
            {"<THINKING>\nsteps\n</thinking>Fine", "Fine"},
            {"<|im_end|>Thanks", "Thanks"},
            {"  \n<|eot_id|>Thanks", "Thanks"},
            {"Thanks<|eot_id|>junk", "Thanks"},
            {"</s>Hi</s>", "Hi"},
            {"<s>[INST]Hi there[/INST]", "Hi there"},
            {"<|start_header_id|>assistant<|end_header_id|>\n\nHello", "Hello"},
            {"Good <eos>idea\u2039eos\u203A", "Good idea"},
            {"Reasoning: think first\nmore\n\nanswer text", "answer text"},
        },
        testing::fieldRequest("Status update "));
}

TEST(ModelOutputSanitizerTest, RemovesLabelsDecorationsAndPreambles)
{
    expectCleaned(
        {
            {"Completion: the report", "the report"},
            {"Sure, here's the continuation: next words", "next words"},
            {"Answer:\nthe report\nText after caret: later", "the report"},
            {"Prompt: Suggestion - the plan", "the plan"},
            {"As an AI language model, I cannot. Fine.", "Fine."},
            {"Okay I think so", "I think so"},
            {"Okay then", "Okay then"},
            {"Here is a draft: see you", "see you"},
            {"I can help with that. We ship", "We ship"},
            {"**bold answer**", "bold answer"},
            {"__x__", "x"},
            {"**x", "**x"},
            {"- bullet item", "bullet item"},
            {"2) numbered item", "numbered item"},
            {"> quoted line", "quoted line"},
            {"```python\nprint(x)\n```", "print(x)"},
            {"first line\nsecond line", "first line"},
            {"\n\n  \nthird line", "third line"},
        },
        testing::fieldRequest("Status update "));
}

TEST(ModelOutputSanitizerTest, RemovesWrappingQuotesOutsideCodeContinuations)
{
    expectCleaned({{"\"quoted text\"", "quoted text"},
                   {"\u201Ccurly\u201D", "curly"},
                   {"`tick`", "tick"},
                   {"'''x'''", "x"},
                   {"\"mismatched'", "\"mismatched'"}},
                  testing::fieldRequest("Status update "));
    expectCleaned({{"\"Bob\"", "\"Bob\""}}, testing::fieldRequest("let name = "));
    expectCleaned({{"\"Bob\"", "\"Bob\""}}, testing::fieldRequest("  return "));
}

TEST(ModelOutputSanitizerTest, RemovesEchoesOfThePromptAndTheTypedText)
{
    SuggestionRequest request = testing::fieldRequest("Dear team, ");
    request.prompt = "Continue the text.";
    EXPECT_EQ(sanitizedCompletion("Continue the text.\nthanks for", request).text, "thanks for");
    EXPECT_EQ(sanitizedCompletion("Dear team, thanks for", request).text, "thanks for");
    EXPECT_EQ(sanitizedCompletion("User prompt here\nthanks for", request, {"User prompt here"}).text, "thanks for");
    // An echo is removed only at the start.
    EXPECT_EQ(sanitizedCompletion("thanks for User prompt here", request, {"User prompt here"}).text,
              "thanks for User prompt here");
}

TEST(ModelOutputSanitizerTest, FitsTheTextToTheCaret)
{
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
        // text before, text after, raw, cleaned
        {"Hello wor", "d!", "world", "l"},
        {"I think ", "the meeting is", "we should cancel the meeting", "we should cancel"},
        {"see you at the", "", "at the station", " station"},
        {"Hello.", "", ". How are you", " How are you"},
        {"It ", "", "is is fine", "is fine"},
        {"Count: ", "", "one two three four five six seven eight nine ten eleven twelve",
         "one two three four five six seven eight nine"},
        {"Hello", "", "Sure, here is the reply: there", " there"},
        {"Hello", "", "Okay I think so", " I think so"},
    };
    for (const auto& [before, after, raw, cleaned] : cases) {
        const SanitizedCompletion result = sanitizedCompletion(raw, testing::fieldRequest(before, after));
        EXPECT_EQ(result.text, cleaned) << raw;
        EXPECT_EQ(result.reason, std::nullopt) << raw;
    }
}

TEST(ModelOutputSanitizerTest, GivesAReasonAndAnEmptyTextWhenNothingShowableRemains)
{
    const std::vector<std::tuple<std::string, std::string, std::string, Reason>> cases = {
        {"Hello wor", "ld!", "world peace", Reason::emptyAfterNormalization},
        {"Note ", "", "Reasoning: plan\nmore steps", Reason::emptyAfterNormalization},
        {"Note ", "", "<|eot_id|>", Reason::emptyAfterNormalization},
        {"Note ", "the meeting is", "the meeting", Reason::emptyAfterNormalization},
        {"Note ", "", "...", Reason::punctuationOnly},
        {"Note ", "", "bad \uFFFD text", Reason::unsafeInlineScalar},
        {"Note ", "", "zero\u200Dwidth", Reason::unsafeInlineScalar},
        {"Note ", "e-mail me", "email", Reason::duplicatesTrailingText},
        {"\u05E9\u05DC\u05D5\u05DD ", "", "hello there", Reason::scriptDirectionMismatch},
        {"\u65E5\u672C\u8A9E", "", "hello", Reason::scriptMismatch},
        {"Note ", "", "wait.... what", Reason::insertionUnsafe},
        {"Note ", "", std::string(73, 'a'), Reason::displayWidthExceeded},
    };
    for (const auto& [before, after, raw, reason] : cases) {
        const SanitizedCompletion result = sanitizedCompletion(raw, testing::fieldRequest(before, after));
        EXPECT_EQ(result, (SanitizedCompletion{.text = "", .reason = reason})) << raw;
    }
}

TEST(ModelOutputSanitizerTest, KeepsLineBreaksOnlyWhenMultiLineSuggestionsAreAllowed)
{
    SuggestionRequest request = testing::fieldRequest("func main() {\n");
    request.contextMode = SuggestionContextMode::codeEditor;
    request.allowsMultilineSuggestion = true;
    EXPECT_EQ(sanitizedCompletion("let x = 1\n\treturn x", request),
              (SanitizedCompletion{.text = "let x = 1\n\treturn x"}));
    request.allowsMultilineSuggestion = false;
    EXPECT_EQ(sanitizedCompletion("let\tx = 1", request).reason, Reason::unsafeInlineScalar);
    EXPECT_EQ(sanitizedCompletion("let x = 1\nreturn x", request), (SanitizedCompletion{.text = "let x = 1"}));
}

TEST(ModelOutputSanitizerTest, AssistantPreambleTest)
{
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"As an AI, I think", true},
        {"  I'm an assistant", true},
        {"Sure, here you go", true},
        {"Here's a draft", true},
        {"I can definitely help", true},
        {"Okay here it is", false},  // "okay" is removed from output but does not mark a branch
        {"Sure thing", false},
        {"Here is the plan", false},
        {"", false},
        {" \n", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(startsWithAssistantPreamble(text), expected) << text;
    }
}

}  // namespace
}  // namespace quillora
