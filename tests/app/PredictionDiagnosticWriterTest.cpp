#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics/PredictionDiagnosticWriter.h"
#include "foundation/ProcessInfo.h"
#include "foundation/VirtualTimeExecutor.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

using foundation::ProcessInfo;
using foundation::WallTime;
using Outcome = PredictionDiagnosticRecord::Outcome;

// 2024-05-06T07:08:09Z
const WallTime sessionStart = WallTime::fromTimeIntervalSince1970(1'714'979'289.0);
const std::string sessionLine = "# Quillora prediction diagnostic log \u2014 session started 2024-05-06T07:08:09Z";

PredictionDiagnosticRecord suppressedRecord()
{
    return {
        .timestamp = sessionStart + 1.0,
        .engineLabel = "llamaOpenSource",
        .outcome = Outcome::suppressed("secure field excluded"),
        .generationMilliseconds = 42,
        .contextTailLength = 1,
        .contextTailHash = fnv1a64Hash("a"),
        .rawContextTail = "a",
    };
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

mode_t permissions(const std::filesystem::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

// The raw text of the quoted field `name="..."` of a log line, its escapes undone.
std::optional<std::string> quotedField(const std::string& line, const std::string& name)
{
    const size_t start = line.find(" " + name + "=\"");
    if (start == std::string::npos) {
        return std::nullopt;
    }
    std::string value;
    for (size_t at = start + name.size() + 3; at < line.size(); ++at) {
        if (line[at] == '"') {
            return value;
        }
        if (line[at] == '\\' && at + 1 < line.size()) {
            const char escaped = line[++at];
            value += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped == 't' ? '\t' : escaped;
        } else {
            value += line[at];
        }
    }
    return std::nullopt;
}

TEST(PredictionDiagnosticRecordTest, LogLines)
{
    PredictionDiagnosticRecord noCandidate = suppressedRecord();
    noCandidate.outcome = Outcome::noCandidate("empty  after trim");
    noCandidate.requestBuildMilliseconds = 3;
    noCandidate.rawCandidateText = "x";

    PredictionDiagnosticRecord shown = suppressedRecord();
    shown.outcome = Outcome::shown();
    shown.generationMilliseconds.reset();
    shown.rawContextTail.reset();
    shown.rawCandidateText = "hello there";
    shown.rawShownText = "";

    PredictionDiagnosticRecord quoted = shown;
    quoted.rawContextTail = "say \"hi\" \\ then\n\ttab";
    quoted.rawShownText = "a \"b\"";

    PredictionDiagnosticRecord secrets = shown;
    secrets.rawContextTail = "pay 4111 1111 1111 1111";
    secrets.rawCandidateText = "key sk-abcdefghijklmnopqrst";
    secrets.rawShownText = "4111-1111-1111-1111";

    const std::string head = "ts=2024-05-06T07:08:10Z engine=llamaOpenSource ";
    const std::string hashOfA = " context-tail-len=1 context-tail-hash=12638187200555641996";
    const std::tuple<PredictionDiagnosticRecord, bool, std::string> cases[] = {
        {suppressedRecord(), false,
         head + "outcome=suppressed reason=secure-field-excluded gen=42ms build=n/a" + hashOfA},
        {noCandidate, false, head + "outcome=no-candidate detail=empty--after-trim gen=42ms build=3ms" + hashOfA},
        {suppressedRecord(), true,
         head + "outcome=suppressed reason=secure-field-excluded gen=42ms build=n/a" + " context-tail=\"a\""},
        {shown, false, head + "outcome=shown gen=n/a build=n/a" + hashOfA},
        {shown, true, head + "outcome=shown gen=n/a build=n/a" + hashOfA + " candidate=\"hello there\""},
        {quoted, true,
         head + R"(outcome=shown gen=n/a build=n/a context-tail="say \"hi\" \\ then\n\ttab")" +
             R"( candidate="hello there" shown="a \"b\"")"},
        {secrets, true,
         head + R"(outcome=shown gen=n/a build=n/a context-tail="pay <redacted>")" +
             R"( candidate="key <redacted>" shown="<redacted>")"},
    };
    for (const auto& [record, includesRawText, line] : cases) {
        EXPECT_EQ(record.logLine(includesRawText), line);
    }
    EXPECT_EQ(quotedField(quoted.logLine(true), "context-tail"), quoted.rawContextTail);
    EXPECT_EQ(quotedField(quoted.logLine(true), "shown"), quoted.rawShownText);
}

TEST(PredictionDiagnosticRecordTest, Fnv1a64Hash)
{
    EXPECT_EQ(fnv1a64Hash(""), 14695981039346656037ULL);
    EXPECT_EQ(fnv1a64Hash("a"), 12638187200555641996ULL);
    EXPECT_EQ(fnv1a64Hash("foobar"), 0x85944171f73967e8ULL);
}

class PredictionDiagnosticWriterTest : public ::testing::Test {
protected:
    // Waits until every job queued before has run.
    void drainQueue()
    {
        queue->submit([] {}).wait();
    }
    std::filesystem::path logURL() const { return PredictionDiagnosticWriter::defaultLogURL(dataFolder.path()); }

    foundation::VirtualTimeExecutor executor{sessionStart};
    const ProcessInfo::Override process{ProcessInfo({}, {"quillora", "-quillora-debug"})};
    testing::TemporaryDirectory dataFolder;
    std::shared_ptr<foundation::SerialExecutor> queue = std::make_shared<foundation::SerialExecutor>();
};

TEST_F(PredictionDiagnosticWriterTest, ReplacesAnEarlierLogWithAPrivateFileStartingWithTheSessionLine)
{
    EXPECT_EQ(logURL(), dataFolder.path() / "Quillora/Logs/predictions.log");
    std::filesystem::create_directories(logURL().parent_path());
    std::ofstream(logURL()) << "an earlier run\n";
    std::filesystem::permissions(logURL(), std::filesystem::perms(0644));

    const PredictionDiagnosticWriter writer(dataFolder.path(), queue);

    EXPECT_TRUE(writer.hasFile());
    EXPECT_FALSE(writer.includesRawText());
    EXPECT_EQ(readFile(logURL()), sessionLine + "\n");
    EXPECT_EQ(permissions(logURL()), 0600);
}

TEST_F(PredictionDiagnosticWriterTest, WritesLinesInCallOrder)
{
    PredictionDiagnosticWriter writer(dataFolder.path(), queue);
    std::string expected = sessionLine + "\n";
    for (int64_t milliseconds = 1; milliseconds <= 50; ++milliseconds) {
        PredictionDiagnosticRecord record = suppressedRecord();
        record.generationMilliseconds = milliseconds;
        writer.write(record);
        expected += record.logLine(false) + "\n";
    }
    drainQueue();
    EXPECT_EQ(readFile(logURL()), expected);
}

TEST_F(PredictionDiagnosticWriterTest, RawTextOnlyWithPrivateDiagnosticsAtCreation)
{
    std::optional<PredictionDiagnosticWriter> writer;
    {
        const ProcessInfo::Override privateRun(
            ProcessInfo({}, {"quillora", "-quillora-debug", "-quillora-private-diagnostics"}));
        writer.emplace(dataFolder.path(), queue);
    }
    EXPECT_TRUE(writer->includesRawText());
    writer->write(suppressedRecord());
    drainQueue();
    EXPECT_EQ(readFile(logURL()), sessionLine + "\n" + suppressedRecord().logLine(true) + "\n");
}

TEST_F(PredictionDiagnosticWriterTest, WithoutAFolderEveryWriteDoesNothing)
{
    std::ofstream(dataFolder / "plain-file") << "not a folder";
    PredictionDiagnosticWriter writer(dataFolder / "plain-file", queue);
    EXPECT_FALSE(writer.hasFile());
    writer.write(suppressedRecord());
    drainQueue();
    EXPECT_EQ(readFile(dataFolder / "plain-file"), "not a folder");
}

TEST_F(PredictionDiagnosticWriterTest, ReleaseDropsLinesStillQueued)
{
    std::promise<void> release;
    std::optional<PredictionDiagnosticWriter> writer(std::in_place, dataFolder.path(), queue);
    queue->submit([blocked = release.get_future().share()] { blocked.wait(); });
    writer->write(suppressedRecord());
    writer.reset();
    release.set_value();
    drainQueue();
    EXPECT_EQ(readFile(logURL()), sessionLine + "\n");
}

}  // namespace
}  // namespace quillora
