#include "context/LlamaVisualContextSummarizer.h"

#include "foundation/Text.h"

#include <utility>
#include <vector>

namespace quillora {

namespace {

constexpr int64_t summaryTokenLimit = 80;
constexpr double summaryTimeoutSeconds = 3;
constexpr size_t shortestRepeatingSummary = 4;

bool isBlank(char32_t scalar) { return scalar == U' ' || scalar == U'\t'; }

std::string trimmedBlanks(std::string_view line) { return foundation::text::trim(line, isBlank); }

std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

std::string joined(const std::vector<std::string>& lines, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace

LlamaVisualContextSummarizer::LlamaVisualContextSummarizer(std::shared_ptr<LlamaRuntimeManaging> runtimeManager)
    : runtimeManager_(std::move(runtimeManager))
{
}

std::string LlamaVisualContextSummarizer::withoutRepeatedLines(std::string_view text)
{
    std::vector<std::string> kept;
    std::string lastNonBlank;
    for (std::string& line : linesOf(text)) {
        const std::string trimmed = trimmedBlanks(line);
        if (!trimmed.empty()) {
            if (trimmed == lastNonBlank) continue;
            lastNonBlank = trimmed;
        }
        kept.push_back(std::move(line));
    }
    return joined(kept, kept.size());
}

std::string LlamaVisualContextSummarizer::cleanedSummary(std::string_view summary)
{
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(summary)) {
        std::string trimmed = trimmedBlanks(line);
        if (!trimmed.empty()) lines.push_back(std::move(trimmed));
    }
    if (lines.size() < shortestRepeatingSummary) return joined(lines, lines.size());
    for (size_t start = 0; start < lines.size(); ++start) {
        for (size_t length = 1; length <= (lines.size() - start) / 2; ++length) {
            if (std::equal(lines.begin() + static_cast<ptrdiff_t>(start),
                           lines.begin() + static_cast<ptrdiff_t>(start + length),
                           lines.begin() + static_cast<ptrdiff_t>(start + length)))
                return joined(lines, start + length);
        }
    }
    return joined(lines, lines.size());
}

std::string LlamaVisualContextSummarizer::prompt(std::string_view screenText, std::string_view applicationName)
{
    const std::vector<std::string> lines{
        "Task: Write a concise, 4-sentence summary of what the provided text from the application '" +
            std::string(applicationName) + "' is about.",
        "",
        "Rules:",
        "1. Output exactly and ONLY the summary text.",
        "2. DO NOT add conversational filler (e.g., 'Here is the summary').",
        "3. DO NOT add extra instructions or meta-commentary.",
        "4. DO NOT repeat the prompt.",
        "",
        "--- START SCREEN TEXT ---",
        withoutRepeatedLines(screenText),
        "--- END SCREEN TEXT ---",
        "",
        "Summary:",
    };
    return joined(lines, lines.size());
}

foundation::Task<std::string> LlamaVisualContextSummarizer::summarize(std::string screenText,
                                                                      std::string applicationName)
{
    return run(runtimeManager_, prompt(screenText, applicationName));
}

foundation::Task<void> LlamaVisualContextSummarizer::cancelAfterTimeout(foundation::Task<std::string> work)
{
    try {
        co_await foundation::sleepFor(summaryTimeoutSeconds);
    } catch (...) {
    }
    work.cancel();
}

foundation::Task<std::string> LlamaVisualContextSummarizer::run(std::shared_ptr<LlamaRuntimeManaging> runtimeManager,
                                                                std::string prompt)
{
    std::string raw;
    try {
        foundation::Task<std::string> work =
            runtimeManager->generateStandalone(std::move(prompt), summaryTokenLimit, 0);
        const foundation::Task<void> timer = cancelAfterTimeout(work);
        try {
            raw = co_await work;
        } catch (...) {
            raw.clear();
        }
        timer.cancel();
    } catch (...) {
        raw.clear();
    }
    co_return cleanedSummary(foundation::text::trim(raw));
}

}  // namespace quillora
