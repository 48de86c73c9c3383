#include "profile/ConsoleReporter.h"

#include <string>

namespace quillora {

ConsoleReporter::ConsoleReporter(bool isQuiet, std::ostream& output) : isQuiet(isQuiet), output_(&output) {}

void ConsoleReporter::report(std::string_view line)
{
    if (!isQuiet) {
        *output_ << line << '\n' << std::flush;
    }
}

void ConsoleReporter::reportClassifying(int64_t vocabSize)
{
    report("classifying " + std::to_string(vocabSize) + " tokens\u2026");
}

void ConsoleReporter::reportProgress(int64_t done, int64_t total)
{
    if (total < 1) {
        return;
    }
    const auto percent = static_cast<int64_t>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    report("  " + std::to_string(done) + " / " + std::to_string(total) + " (" + std::to_string(percent) + "%)");
}

void ConsoleReporter::reportEncoded(int64_t byteCount) { report("  encoded " + std::to_string(byteCount) + " bytes"); }

void ConsoleReporter::reportWrote(int64_t byteCount, const std::filesystem::path& url)
{
    report("wrote " + std::to_string(byteCount) + " bytes to " + url.string());
}

void ConsoleReporter::reportSelfCheckResult(const ProfileSelfCheck::Report& result)
{
    const std::string checks = std::to_string(result.checksRun.size()) + " checks)";
    if (result.passed()) {
        report("  self-check OK (" + checks);
        return;
    }
    report("  self-check FAILED (" + std::to_string(result.failures.size()) + " of " + checks);
    for (const ProfileSelfCheck::Failure& failure : result.failures) {
        report("    " + failure.description());
    }
}

}  // namespace quillora
