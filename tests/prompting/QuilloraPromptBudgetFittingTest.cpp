// The budget passes of QuilloraPromptBuilder::build: allocation, enforcement and the caret reserve.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/Locale.h"
#include "prompting/ApproximateQuilloraPromptTokenCounter.h"
#include "prompting/QuilloraPromptBuilder.h"

namespace quillora {
namespace {

using TruncationMode = QuilloraPromptTruncationMode;

// n words of one token each: "w0 w1 w2 ...", with the given stem.
std::string words(int n, std::string_view stem = "w")
{
    std::string result;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            result += ' ';
        }
        result += std::string(stem) + std::to_string(i % 10);
    }
    return result;
}

QuilloraPromptSection promptSection(std::string name, std::string content, int64_t priority = 50,
                                    int64_t maxBudget = 4096, TruncationMode mode = TruncationMode::hard)
{
    return {std::move(name), std::move(content), priority, 0, maxBudget, mode};
}

QuilloraPromptInputs inputs(std::string prefix, std::string suffix, int64_t maxPromptTokens)
{
    QuilloraPromptInputs result;
    result.prefixText = std::move(prefix);
    result.suffixText = std::move(suffix);
    result.applicationName = "Notes";
    result.completionLengthInstruction = "Return only the next 7 to 12 words.";
    result.maxPromptTokens = maxPromptTokens;
    return result;
}

const QuilloraPromptSection& named(const std::vector<QuilloraPromptSection>& sections, std::string_view name)
{
    for (const QuilloraPromptSection& candidate : sections) {
        if (candidate.name == name) {
            return candidate;
        }
    }
    throw std::runtime_error("no section " + std::string(name));
}

// The request policies name the English variant of the current locale: fixed here.
class QuilloraPromptBudgetFittingTest : public ::testing::Test {
    const platform::Locale::Override locale_{platform::Locale("en_GB")};
};

TEST_F(QuilloraPromptBudgetFittingTest, NoBudgetGivesTheEmptyPrompt)
{
    QuilloraPromptInputs full = inputs("Some text before", "and after", 0);
    full.clipboardContext = "clipboard";
    full.userName = "Bo";
    for (const auto& [requested, builderMaximum] : {std::pair{0, 4096}, {-10, 4096}, {4096, 0}, {4096, -1}}) {
        full.maxPromptTokens = requested;
        const auto result = QuilloraPromptBuilder(builderMaximum).build(full);
        EXPECT_EQ(result.prompt, "") << requested << " " << builderMaximum;
        EXPECT_EQ(result.tokenCount, 0);
        for (const QuilloraPromptSection& fitted : result.sections) {
            EXPECT_EQ(fitted.content, "") << fitted.name;
        }
    }
}

TEST_F(QuilloraPromptBudgetFittingTest, AllocationCapsSectionsAtTheirMaximumEvenWhenEverythingFits)
{
    QuilloraPromptInputs large = inputs("Dear team,", "", 4096);
    large.clipboardContext = words(600, "c");
    const QuilloraPromptBuilder builder(4096);
    const auto result = builder.build(large);

    EXPECT_EQ(named(result.sections, "clipboard").content, truncatePreservingStart(*large.clipboardContext, 384));
    const auto created = builder.promptSections(large);
    // Mode none keeps the instruction blocks whole although they count more than a small budget's maxima.
    EXPECT_EQ(named(result.sections, "completionInstructions").content,
              named(created, "completionInstructions").content);
    EXPECT_EQ(named(result.sections, "requestPolicies").content, named(created, "requestPolicies").content);
    EXPECT_TRUE(result.prompt.ends_with("\n\nDear team,"));
    EXPECT_LE(result.tokenCount, 4096);
}

TEST_F(QuilloraPromptBudgetFittingTest, AllocationServesTheLeastImportantFirst)
{
    const QuilloraPromptBuilder builder(4096);
    QuilloraPromptInputs tight = inputs(words(50, "b"), words(20, "a"), 300);
    tight.clipboardContext = words(600, "c");
    tight.personalizationContext = "Terms: Quillora";
    tight.userName = "Bo";
    tight.visualContextSummary = "Subject: Offsite";
    const auto created = builder.promptSections(tight);
    const auto allocated = builder.allocateSections(created, 300);

    // The clipboard (priority 40) takes all 300 tokens; every later section is left empty
    // but the two that are never cut in allocation.
    EXPECT_EQ(named(allocated, "clipboard").content, truncatePreservingStart(*tight.clipboardContext, 300));
    for (const QuilloraPromptSection& fitted : allocated) {
        if (fitted.name == "completionInstructions" || fitted.name == "requestPolicies") {
            EXPECT_EQ(fitted.content, named(created, fitted.name).content);
        } else if (fitted.name != "clipboard") {
            EXPECT_EQ(fitted.content, "") << fitted.name;
        }
    }
    std::vector<size_t> order;
    for (const QuilloraPromptSection& fitted : allocated) {
        order.push_back(QuilloraPromptBuilder::renderOrderIndex(fitted.name));
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    // The whole build refills only the caret texts and fits the budget.
    const auto result = builder.build(tight);
    EXPECT_LE(result.tokenCount, 300);
    EXPECT_EQ(named(result.sections, "userProfile").content, "");
    EXPECT_EQ(named(result.sections, "personalization").content, "");
    EXPECT_NE(named(result.sections, "beforeCursor").content, "");
}

TEST_F(QuilloraPromptBudgetFittingTest, BlocksAreChargedTheirFullContentInAllocation)
{
    const QuilloraPromptBuilder builder(4096);
    const auto allocated = builder.allocateSections({promptSection("writingStyleRules", words(300), 80, 384),
                                                     promptSection("compatibilityInstructions", words(10), 85, 256)},
                                                    400);
    ASSERT_EQ(allocated.size(), 2u);
    // Render order puts the compatibility instructions first.
    EXPECT_EQ(allocated[0].name, "compatibilityInstructions");
    EXPECT_EQ(allocated[0].content, "");
    EXPECT_EQ(estimatedTokenCount(allocated[1].content), 100);
    EXPECT_TRUE(words(300).starts_with(allocated[1].content));
}

TEST_F(QuilloraPromptBudgetFittingTest, AllocationOrdersEqualPrioritiesByNameAndCaretSectionsLast)
{
    const QuilloraPromptBuilder builder(4096);
    // "beta" and "alpha" share a priority: alpha is served first and, charged twice, takes
    // the whole budget.
    const auto allocated =
        builder.allocateSections({promptSection("beforeCursor", words(5), 100, 2048, TruncationMode::preserveEnd),
                                  promptSection("beta", words(5), 10), promptSection("alpha", words(5), 10)},
                                 10);
    EXPECT_EQ(named(allocated, "alpha").content, words(5));
    EXPECT_EQ(named(allocated, "beta").content, "");
    EXPECT_EQ(named(allocated, "beforeCursor").content, "");
}

TEST_F(QuilloraPromptBudgetFittingTest, EnforcementCutsByAscendingPriorityAndTheCaretTextsLast)
{
    const QuilloraPromptBuilder builder(4096);
    std::vector<QuilloraPromptSection> sections{
        promptSection("requestPolicies", words(10), 95, 128, TruncationMode::none),
        promptSection("clipboard", words(10), 40),
        promptSection("afterCursor", words(10, "a"), 90),
        promptSection("finalInstruction", words(10), 98),
        promptSection("beforeCursor", words(10, "b"), 100),
    };
    const std::string rendered = QuilloraPromptBuilder::renderPrompt(sections);
    ASSERT_EQ(estimatedTokenCount(rendered), 7 + 50);  // the two labels count 7

    // Clipboard, then the request policies (mode none is cut here too), then the final instruction.
    auto cut = sections;
    std::string prompt = builder.enforceBudget(rendered, cut, 32, false);
    EXPECT_EQ(estimatedTokenCount(prompt), 32);
    EXPECT_EQ(prompt, QuilloraPromptBuilder::renderPrompt(cut));
    EXPECT_EQ(named(cut, "clipboard").content, "");
    EXPECT_EQ(named(cut, "requestPolicies").content, "");
    EXPECT_EQ(named(cut, "finalInstruction").content, truncatePreservingStart(words(10), 9));

    // With nothing else left, the text after the caret goes before the text before it, whose end stays.
    cut = sections;
    prompt = builder.enforceBudget(rendered, cut, 8, false);
    EXPECT_EQ(estimatedTokenCount(prompt), 8);
    EXPECT_EQ(named(cut, "afterCursor").content, "");
    EXPECT_EQ(named(cut, "beforeCursor").content, truncatePreservingEnd(words(10, "b"), 8));

    // Protected caret texts are never cut, even when the budget stays exceeded.
    cut = sections;
    prompt = builder.enforceBudget(rendered, cut, 8, true);
    EXPECT_EQ(named(cut, "afterCursor").content, words(10, "a"));
    EXPECT_EQ(named(cut, "beforeCursor").content, words(10, "b"));
    EXPECT_EQ(estimatedTokenCount(prompt), 3 + 20);

    // A fitting prompt is returned untouched.
    cut = sections;
    EXPECT_EQ(builder.enforceBudget("anything", cut, 100, false), "anything");
    EXPECT_EQ(cut, sections);
}

TEST_F(QuilloraPromptBudgetFittingTest, CaretReserveTrimsTheOtherSectionsThenSharesWhatIsLeft)
{
    const QuilloraPromptBuilder builder(4096);
    const struct {
        int64_t budget;
        int64_t clipboardTokens;
        int64_t trimmedClipboardTokens;
    } cases[] = {
        // Reserves 48 and 24 leave 78 tokens for the user profile (40), the label "On the
        // clipboard: " (4) and the clipboard: 100 -> 80 -> 64 -> 52 -> 42 -> 34.
        {150, 100, 34},
        // Reserves 1024 and 512 leave 2560 tokens: 3000 -> 2400.
        {4096, 3000, 2400},
    };
    for (const auto& c : cases) {
        std::vector<QuilloraPromptSection> sections{
            promptSection("userProfile", words(40), 75),
            promptSection("clipboard", words(static_cast<int>(c.clipboardTokens), "c"), 40),
            promptSection("afterCursor", "", 90),
            promptSection("beforeCursor", "", 100),
        };
        const auto caretInputs = inputs(words(5000, "b") + " \n", words(2000, "a"), c.budget);
        builder.reserveCaretBudget(sections, caretInputs, c.budget);

        // The user profile is never trimmed; the clipboard keeps its start.
        EXPECT_EQ(named(sections, "userProfile").content, words(40)) << c.budget;
        const std::string& clipboard = named(sections, "clipboard").content;
        EXPECT_EQ(estimatedTokenCount(clipboard), c.trimmedClipboardTokens) << c.budget;
        EXPECT_TRUE(words(static_cast<int>(c.clipboardTokens), "c").starts_with(clipboard));

        // Two thirds of what is left go before the caret, the rest after it.
        const int64_t left = c.budget - (40 + 4 + c.trimmedClipboardTokens);
        const int64_t beforeTokens = 2 * left / 3;
        EXPECT_EQ(named(sections, "beforeCursor").content, truncatePreservingEnd(words(5000, "b"), beforeTokens))
            << c.budget;
        EXPECT_EQ(named(sections, "afterCursor").content,
                  truncatePreservingStart(words(2000, "a"), left - beforeTokens))
            << c.budget;
    }
}

TEST_F(QuilloraPromptBudgetFittingTest, CaretReserveNeedsABeforeCursorSection)
{
    const QuilloraPromptBuilder builder(4096);
    std::vector<QuilloraPromptSection> sections{promptSection("clipboard", words(500), 40)};
    const auto original = sections;
    builder.reserveCaretBudget(sections, inputs("before", "after", 10), 10);
    EXPECT_EQ(sections, original);
}

TEST_F(QuilloraPromptBudgetFittingTest, TrimmingTakesAFifthOfTheLargestTrimmableSection)
{
    const QuilloraPromptBuilder builder(4096);
    std::vector<QuilloraPromptSection> sections{
        promptSection("userProfile", words(100), 75),   promptSection("previousUserInputs", words(100), 72),
        promptSection("beforeCursor", words(100), 100), promptSection("personalization", words(50, "p"), 70),
        promptSection("clipboard", words(50, "c"), 40),
    };
    // Equal counts: the first in the list.
    ASSERT_TRUE(builder.trimLargestSection(sections));
    EXPECT_EQ(sections[3].content, words(40, "p") + " ");
    EXPECT_EQ(sections[4].content, words(50, "c"));
    ASSERT_TRUE(builder.trimLargestSection(sections));
    EXPECT_EQ(sections[4].content, words(40, "c") + " ");
    // Below 40 tokens a trim takes 8.
    ASSERT_TRUE(builder.trimLargestSection(sections));
    EXPECT_EQ(sections[3].content, words(32, "p") + " ");

    std::vector<QuilloraPromptSection> small{promptSection("finalInstruction", words(8), 98)};
    ASSERT_TRUE(builder.trimLargestSection(small));
    EXPECT_EQ(small[0].content, "");
    EXPECT_FALSE(builder.trimLargestSection(small));

    std::vector<QuilloraPromptSection> untrimmable{promptSection("userProfile", words(100), 75),
                                                   promptSection("afterCursor", words(100), 90)};
    EXPECT_FALSE(builder.trimLargestSection(untrimmable));
}

TEST_F(QuilloraPromptBudgetFittingTest, LongTextBeforeTheCaretPassesItsMaximumWhenThereIsRoom)
{
    const std::string before = words(3000, "b");
    const auto result = QuilloraPromptBuilder(8000).build(inputs(before, "", 8000));
    EXPECT_TRUE(result.prompt.ends_with("\n\n" + before));
    EXPECT_EQ(named(result.sections, "beforeCursor").content, before);
    EXPECT_LE(result.tokenCount, 8000);
}

TEST_F(QuilloraPromptBudgetFittingTest, TheBuilderMaximumBoundsTheBudget)
{
    const auto result = QuilloraPromptBuilder(200).build(inputs(words(3000, "b"), "", 4096));
    EXPECT_LE(result.tokenCount, 200);
    EXPECT_TRUE(result.prompt.ends_with("b8 b9"));
}

TEST_F(QuilloraPromptBudgetFittingTest, TheFinalPassLeavesTheCaretTextsAboveTheBudget)
{
    // Every other section ends up empty, but the label "After the caret: " still counts 3.
    const auto result = QuilloraPromptBuilder(4096).build(inputs("a b c d e f g h i j k l", "m n o p q r", 10));
    // Cuts keep the blanks at their edges.
    EXPECT_EQ(result.prompt, "After the caret: m n o p \n\n g h i j k l");
    EXPECT_EQ(result.tokenCount, 13);
    for (const QuilloraPromptSection& fitted : result.sections) {
        if (fitted.name != "beforeCursor" && fitted.name != "afterCursor") {
            EXPECT_EQ(fitted.content, "") << fitted.name;
        }
    }
}

}  // namespace
}  // namespace quillora
