#pragma once

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "profile/ProfileSelfCheck.h"

namespace quillora {

// Prints the progress lines of a profile build, one per call, each followed by a newline and
// flushed; nothing while it is quiet. Numbers are plain decimal without separators. Used by
// one thread at a time.
class ConsoleReporter {
public:
    // Prints to standard output unless given another stream, which must outlive the reporter.
    explicit ConsoleReporter(bool isQuiet, std::ostream& output = std::cout);

    // Consulted at every line.
    bool isQuiet;

    void report(std::string_view line);
    // "classifying N tokens…"
    void reportClassifying(int64_t vocabSize);
    // "  done / total (percent%)", the percentage truncated toward zero; nothing when total
    // is below 1.
    void reportProgress(int64_t done, int64_t total);
    // "  encoded N bytes"
    void reportEncoded(int64_t byteCount);
    // "wrote N bytes to PATH"
    void reportWrote(int64_t byteCount, const std::filesystem::path& url);
    // "  self-check OK (N checks)", or "  self-check FAILED (F of N checks)" followed by one
    // line "    [check] detail" per failure.
    void reportSelfCheckResult(const ProfileSelfCheck::Report& result);

private:
    std::ostream* output_;
};

}  // namespace quillora
