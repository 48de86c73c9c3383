#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics/SuggestionDebugLogger.h"
#include "foundation/ProcessInfo.h"
#include "foundation/VirtualTimeExecutor.h"
#include "support/RecordingDiagnostics.h"

namespace quillora {
namespace {

using foundation::ProcessInfo;
using DumpKind = SuggestionDebugLogger::DumpKind;

const std::string red(SuggestionDebugLogger::redColour);
const std::string reset(SuggestionDebugLogger::resetColour);

// A debug run outside the test harness, with colours unless `environment` says otherwise.
ProcessInfo debugRun(std::vector<std::string> extraArguments = {}, std::map<std::string, std::string> environment = {})
{
    std::vector<std::string> arguments{"quillora", "-quillora-debug"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    return ProcessInfo(std::move(environment), std::move(arguments));
}

class SuggestionDebugLoggerTest : public ::testing::Test {
protected:
    foundation::VirtualTimeExecutor executor;
    testing::RecordingDebugOutput output;
};

TEST_F(SuggestionDebugLoggerTest, RepeatedMessagesAreWrittenOnce)
{
    using Call = std::pair<std::string, std::optional<std::string>>;
    const std::pair<std::vector<Call>, std::vector<std::string>> cases[] = {
        {{{"A", std::nullopt}, {"A", std::nullopt}}, {"A\n"}},
        {{{"A", std::nullopt}, {"B", std::nullopt}, {"A", std::nullopt}}, {"A\n", "B\n", "A\n"}},
        {{{"A", red}, {"A", std::nullopt}}, {red + "A" + reset + "\n"}},
        {{{"A", std::nullopt}, {"A", red}}, {"A\n"}},
    };
    const ProcessInfo::Override process(debugRun());
    for (const auto& [calls, writes] : cases) {
        testing::RecordingDebugOutput recording;
        SuggestionDebugLogger logger(recording.output());
        for (const auto& [message, colour] : calls) {
            logger.log(message, colour);
        }
        EXPECT_EQ(recording.writes(), writes) << calls.size();
        EXPECT_EQ(logger.lastLoggedMessage(), calls.back().first);
    }

    // An event's line is written each time: two accept keys that did the same are two lines.
    testing::RecordingDebugOutput recording;
    SuggestionDebugLogger logger(recording.output());
    logger.logEvent("E");
    logger.logEvent("E");
    logger.log("E");
    EXPECT_EQ(recording.writes(), (std::vector<std::string>{"E\n", "E\n"}));
}

TEST_F(SuggestionDebugLoggerTest, NoColorTurnsColoursOffEvenWhenEmpty)
{
    const ProcessInfo::Override process(debugRun({}, {{"NO_COLOR", ""}}));
    SuggestionDebugLogger logger(output.output());
    EXPECT_FALSE(logger.colorizedOutput());
    logger.log("A", red);
    logger.dumpBlock(DumpKind::rawOutput, "s", 1, 2, "");
    EXPECT_EQ(output.writes(), (std::vector<std::string>{
                                   "A\n",
                                   "[Suggestion raw-output] stage=s work=1 generation=2\n"
                                   "----- BEGIN RAW MODEL OUTPUT -----\n<empty>\n----- END RAW MODEL OUTPUT -----\n",
                               }));
}

TEST_F(SuggestionDebugLoggerTest, NothingIsWrittenWithoutTheDebugArgumentOrUnderTheTestHarness)
{
    const ProcessInfo cases[] = {
        ProcessInfo({}, {"quillora"}),
        ProcessInfo({}, {"quillora", "-quillora-debug=1"}),
        ProcessInfo({{"QUILLORA_TEST_HARNESS", ""}}, {"quillora", "-quillora-debug"}),
        ProcessInfo({}, {"quillora", "-quillora-debug", "Tests.xctest"}),
    };
    for (const ProcessInfo& info : cases) {
        const ProcessInfo::Override process(info);
        SuggestionDebugLogger logger(output.output());
        logger.log("A", red);
        logger.log("B");
        logger.dumpBlock(DumpKind::promptInput, "generating", 3, std::nullopt, "text");
        EXPECT_EQ(logger.lastLoggedMessage(), "B");
    }
    EXPECT_TRUE(output.writes().empty());
}

TEST_F(SuggestionDebugLoggerTest, DumpsFrameTheBodyInTheKindsColour)
{
    struct Case {
        DumpKind kind;
        std::string colour;
        std::string name;
        std::string title;
    };
    const Case cases[] = {
        {DumpKind::promptInput, "\x1b[36m", "prompt-input", "RAW PROMPT INPUT"},
        {DumpKind::rawOutput, "\x1b[33m", "raw-output", "RAW MODEL OUTPUT"},
        {DumpKind::normalizedOutput, "\x1b[32m", "normalized-output", "NORMALIZED MODEL OUTPUT"},
    };
    const ProcessInfo::Override process(debugRun());
    for (const Case& dump : cases) {
        testing::RecordingDebugOutput recording;
        SuggestionDebugLogger logger(recording.output());
        logger.dumpBlock(dump.kind, "generating", 7, std::nullopt, "a b\nc");
        logger.dumpBlock(dump.kind, "generating", 7, std::nullopt, "a b\nc");
        const std::string expected = dump.colour + "[Suggestion " + dump.name +
                                     "] stage=generating work=7 generation=n/a" + reset + "\n" + dump.colour +
                                     "----- BEGIN " + dump.title + " -----" + reset + "\n" +
                                     "<redacted private text: 5 chars, 3 words, 2 lines>\n" + dump.colour +
                                     "----- END " + dump.title + " -----" + reset + "\n";
        EXPECT_EQ(recording.writes(), (std::vector<std::string>{expected, expected})) << dump.name;
        EXPECT_EQ(logger.lastLoggedMessage(), std::nullopt);
    }
}

TEST_F(SuggestionDebugLoggerTest, PrivateDiagnosticsShowTheDumpedText)
{
    const ProcessInfo::Override process(debugRun({"-quillora-private-diagnostics"}, {{"NO_COLOR", "1"}}));
    SuggestionDebugLogger logger(output.output());
    logger.dumpBlock(DumpKind::normalizedOutput, "normalized", 12, 4, "see you\nsoon");
    EXPECT_EQ(output.writes(), (std::vector<std::string>{
                                   "[Suggestion normalized-output] stage=normalized work=12 generation=4\n"
                                   "----- BEGIN NORMALIZED MODEL OUTPUT -----\nsee you\nsoon\n"
                                   "----- END NORMALIZED MODEL OUTPUT -----\n",
                               }));
}

TEST_F(SuggestionDebugLoggerTest, Preview)
{
    const std::string text158(158, 'x');
    const std::string text159(159, 'y');
    const std::pair<std::string, std::string> privateCases[] = {
        {"", "<empty>"},
        {text158, "\"" + text158 + "\""},
        {text159, "\"" + text159 + "..."},
        {"say \"hi\"\t\\ it's\r\n", R"("say \"hi\"\t\\ it\'s\r\n")"},
        {"esc\x1b\x7f", R"("esc\u{1B}\u{7F}")"},
        {"caf\u00e9 \U0001F600", "\"caf\u00e9 \U0001F600\""},
    };
    {
        const ProcessInfo::Override process(debugRun({"-quillora-private-diagnostics"}));
        for (const auto& [text, preview] : privateCases) {
            EXPECT_EQ(SuggestionDebugLogger::preview(text), preview) << text;
        }
    }
    const ProcessInfo::Override process(debugRun());
    EXPECT_EQ(SuggestionDebugLogger::preview(""), "<empty>");
    EXPECT_EQ(SuggestionDebugLogger::preview("a b\nc"), "<redacted private text: 5 chars, 3 words, 2 lines>");
}

}  // namespace
}  // namespace quillora
