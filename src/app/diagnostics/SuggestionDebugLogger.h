#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// The suggestion pipeline's developer output: one-line messages, and framed dumps of the
// prompt sent to an engine and of the engine's raw and normalized output. Nothing is written
// unless the program was launched with "-quillora-debug", and never under the test harness
// (both read from foundation::ProcessInfo::current() at every write). Private text appears
// only with private diagnostics on; otherwise a dump shows the counts of its text.
//
// Confined to the main executor.
class SuggestionDebugLogger {
public:
    enum class DumpKind {
        promptInput,
        rawOutput,
        normalizedOutput,
    };

    // Receives each line (ended by a line feed) and each whole dump, one call apiece.
    using Output = std::function<void(std::string_view chunk)>;

    // The colour the suggestion coordinator gives its lines (red), and the sequence that
    // ends a coloured piece.
    static constexpr std::string_view redColour = "\x1b[31m";
    static constexpr std::string_view resetColour = "\x1b[0m";

    // Standard output, each chunk in one write.
    static Output standardOutput();

    // Colours are on unless the environment holds "NO_COLOR" (any value, the empty one too).
    explicit SuggestionDebugLogger(Output output = standardOutput());

    bool colorizedOutput() const { return colorizedOutput_; }
    // The last message handed to log(), written or not.
    const std::optional<std::string>& lastLoggedMessage() const { return lastLoggedMessage_; }

    // Writes the message as one line, in the colour when colours are on; a message equal to
    // the one before (whatever its colour) is dropped.
    void log(std::string_view message, std::optional<std::string_view> colour = std::nullopt);
    // Writes the message as one line even when it equals the one before: a line that stands
    // for an event of its own, such as one accept key, which a reader counts.
    void logEvent(std::string_view message);

    // Writes "[Suggestion <kind>] stage=<stage> work=<work> generation=<n or n/a>" and the
    // text between "----- BEGIN <TITLE> -----" and "----- END <TITLE> -----", as one write.
    // The body is "<empty>" for an empty text, the text with private diagnostics, else its
    // DiagnosticRedactor::privateTextSummary. Never dropped as a repeat.
    void dumpBlock(DumpKind kind, std::string_view stage, uint64_t work, std::optional<uint64_t> generation,
                   std::string_view text);

    // A short rendering for diagnostics views: "<empty>"; with private diagnostics the text
    // as a quoted, escaped literal, cut to 160 characters and "..." when longer; otherwise its
    // private-text summary. Any thread.
    static std::string preview(std::string_view text);

    // Whether debug output is written now: "-quillora-debug" given and not under the test
    // harness.
    static bool isDebugOutputEnabled();

private:
    Output output_;
    bool colorizedOutput_;
    std::optional<std::string> lastLoggedMessage_;
};

}  // namespace quillora
