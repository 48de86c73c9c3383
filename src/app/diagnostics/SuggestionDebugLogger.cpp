#include "app/diagnostics/SuggestionDebugLogger.h"

#include <cstdio>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "foundation/DebugLog.h"
#include "foundation/MainExecutor.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Text.h"
#include "foundation/UnicodeScalar.h"
#include "foundation/Utf8.h"

namespace quillora {

namespace {

struct DumpKindDescription {
    std::string_view name;
    std::string_view title;
    std::string_view colour;
};

DumpKindDescription describe(SuggestionDebugLogger::DumpKind kind)
{
    switch (kind) {
    case SuggestionDebugLogger::DumpKind::promptInput: return {"prompt-input", "RAW PROMPT INPUT", "\x1b[36m"};
    case SuggestionDebugLogger::DumpKind::rawOutput: return {"raw-output", "RAW MODEL OUTPUT", "\x1b[33m"};
    case SuggestionDebugLogger::DumpKind::normalizedOutput:
        return {"normalized-output", "NORMALIZED MODEL OUTPUT", "\x1b[32m"};
    }
    return {};
}

// The text as a string literal would be written: in double quotes, with backslash, quotes,
// tab, line feed, carriage return and the other control characters escaped.
std::string quotedLiteral(std::string_view text)
{
    std::string literal = "\"";
    for (const char32_t scalar : foundation::text::scalars(text)) {
        switch (scalar) {
        case U'\\': literal += "\\\\"; break;
        case U'"': literal += "\\\""; break;
        case U'\'': literal += "\\'"; break;
        case U'\t': literal += "\\t"; break;
        case U'\n': literal += "\\n"; break;
        case U'\r': literal += "\\r"; break;
        case U'\0': literal += "\\0"; break;
        default:
            if (foundation::text::generalCategory(scalar) == foundation::text::GeneralCategory::control) {
                char escaped[16];
                std::snprintf(escaped, sizeof escaped, "\\u{%X}", static_cast<unsigned>(scalar));
                literal += escaped;
            } else {
                literal += foundation::text::fromScalars(std::u32string_view(&scalar, 1));
            }
        }
    }
    return literal + "\"";
}

// The content of a dump: the text itself only with private diagnostics.
std::string dumpBody(std::string_view text)
{
    if (text.empty()) {
        return "<empty>";
    }
    return DiagnosticRedactor::isPrivateDiagnosticsEnabled() ? std::string(text)
                                                             : DiagnosticRedactor::privateTextSummary(text);
}

}  // namespace

SuggestionDebugLogger::Output SuggestionDebugLogger::standardOutput()
{
    return [](std::string_view chunk) {
        std::fwrite(chunk.data(), 1, chunk.size(), stdout);
        std::fflush(stdout);
    };
}

SuggestionDebugLogger::SuggestionDebugLogger(Output output)
    : output_(std::move(output)),
      colorizedOutput_(!foundation::ProcessInfo::current().environmentValue("NO_COLOR").has_value())
{
}

bool SuggestionDebugLogger::isDebugOutputEnabled() { return foundation::isDebugLogEnabled(); }

void SuggestionDebugLogger::log(std::string_view message, std::optional<std::string_view> colour)
{
    foundation::assertMainThread();
    if (lastLoggedMessage_ == message) {
        return;
    }
    lastLoggedMessage_ = std::string(message);
    if (!isDebugOutputEnabled()) {
        return;
    }
    std::string line;
    if (colorizedOutput_ && colour) {
        line.append(*colour).append(message).append(resetColour);
    } else {
        line.append(message);
    }
    output_(line + "\n");
}

void SuggestionDebugLogger::logEvent(std::string_view message)
{
    lastLoggedMessage_.reset();
    log(message);
}

void SuggestionDebugLogger::dumpBlock(DumpKind kind, std::string_view stage, uint64_t work,
                                      std::optional<uint64_t> generation, std::string_view text)
{
    foundation::assertMainThread();
    if (!isDebugOutputEnabled()) {
        return;
    }
    const DumpKindDescription description = describe(kind);
    const auto coloured = [&](std::string frame) {
        return colorizedOutput_ ? std::string(description.colour) + frame + std::string(resetColour) : frame;
    };
    const std::string header = "[Suggestion " + std::string(description.name) + "] stage=" + std::string(stage) +
                               " work=" + std::to_string(work) +
                               " generation=" + (generation ? std::to_string(*generation) : std::string("n/a"));
    const std::string title(description.title);
    output_(coloured(header) + "\n" + coloured("----- BEGIN " + title + " -----") + "\n" + dumpBody(text) + "\n" +
            coloured("----- END " + title + " -----") + "\n");
}

std::string SuggestionDebugLogger::preview(std::string_view text)
{
    if (text.empty()) {
        return "<empty>";
    }
    if (!DiagnosticRedactor::isPrivateDiagnosticsEnabled()) {
        return DiagnosticRedactor::privateTextSummary(text);
    }
    constexpr size_t shownCharacters = 160;
    const std::string literal = quotedLiteral(text);
    if (foundation::text::characterCount(literal) > shownCharacters) {
        return foundation::text::prefix(literal, shownCharacters) + "...";
    }
    return literal;
}

}  // namespace quillora
