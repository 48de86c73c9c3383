#include "profile/ConsoleReporter.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace quillora {
namespace {

using Failure = ProfileSelfCheck::Failure;

TEST(ConsoleReporter, PrintsEachReportAsItsLines)
{
    const ProfileSelfCheck::Report passed{{}, {"a", "b", "c"}};
    const ProfileSelfCheck::Report failed{{{"a", "first detail"}, {"c", "second detail"}}, {"a", "b", "c", "d"}};
    struct Case {
        std::function<void(ConsoleReporter&)> report;
        std::string output;
    };
    const Case cases[] = {
        {[](ConsoleReporter& r) { r.reportClassifying(151936); }, "classifying 151936 tokens\u2026\n"},
        {[](ConsoleReporter& r) { r.reportProgress(5000, 12000); }, "  5000 / 12000 (41%)\n"},
        {[](ConsoleReporter& r) { r.reportProgress(10000, 12000); }, "  10000 / 12000 (83%)\n"},
        {[](ConsoleReporter& r) { r.reportProgress(1, 3); }, "  1 / 3 (33%)\n"},
        {[](ConsoleReporter& r) { r.reportProgress(2, 3); }, "  2 / 3 (66%)\n"},
        {[](ConsoleReporter& r) { r.reportProgress(7, 7); }, "  7 / 7 (100%)\n"},
        {[](ConsoleReporter& r) { r.reportProgress(0, 0); }, ""},
        {[](ConsoleReporter& r) { r.reportProgress(3, -1); }, ""},
        {[](ConsoleReporter& r) { r.reportEncoded(2683584); }, "  encoded 2683584 bytes\n"},
        {[](ConsoleReporter& r) { r.reportWrote(64, "/tmp/a b/model.quillora-acpf.bin"); },
         "wrote 64 bytes to /tmp/a b/model.quillora-acpf.bin\n"},
        {[&](ConsoleReporter& r) { r.reportSelfCheckResult(passed); }, "  self-check OK (3 checks)\n"},
        {[&](ConsoleReporter& r) { r.reportSelfCheckResult(failed); },
         "  self-check FAILED (2 of 4 checks)\n    [a] first detail\n    [c] second detail\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream output;
        ConsoleReporter reporter(false, output);
        c.report(reporter);
        EXPECT_EQ(output.str(), c.output);

        std::ostringstream quietOutput;
        ConsoleReporter quiet(true, quietOutput);
        c.report(quiet);
        EXPECT_EQ(quietOutput.str(), "");
    }
}

TEST(ConsoleReporter, ConsultsTheQuietFlagAtEveryLine)
{
    std::ostringstream output;
    ConsoleReporter reporter(false, output);
    reporter.report("one");
    reporter.isQuiet = true;
    reporter.report("two");
    reporter.isQuiet = false;
    reporter.report("three");
    EXPECT_EQ(output.str(), "one\nthree\n");
}

}  // namespace
}  // namespace quillora
