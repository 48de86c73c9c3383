#include "output/InlineAssistSuggestionProvider.h"

#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;

namespace {

std::string replacingAll(std::string value, std::string_view target, std::string_view replacement)
{
    for (size_t found = value.find(target); found != std::string::npos;
         found = value.find(target, found + replacement.size())) {
        value.replace(found, target.size(), replacement);
    }
    return value;
}

}  // namespace

const InlineAssistSuggestionProvider& InlineAssistSuggestionProvider::shared()
{
    static const InlineAssistSuggestionProvider provider;
    return provider;
}

std::optional<InlineAssistSuggestionProvider::ShortcodeToken> InlineAssistSuggestionProvider::currentToken(
    std::string_view) const
{
    return std::nullopt;
}

bool InlineAssistSuggestionProvider::isAssistAllowed(std::string_view, std::string_view, std::string_view,
                                                     SuggestionContextMode) const
{
    return false;
}

std::optional<std::string> InlineAssistSuggestionProvider::emojiSuggestion(std::string_view,
                                                                           const std::vector<std::string>&) const
{
    return std::nullopt;
}

std::optional<InlineAssistSuggestion> InlineAssistSuggestionProvider::autocorrectSuggestion(
    std::string_view, std::string_view, SuggestionContextMode) const
{
    return std::nullopt;
}

std::string InlineAssistSuggestionProvider::normalizedShortcode(std::string_view shortcode)
{
    std::string normalized = text::trim(shortcode, [](char32_t scalar) {
        return scalar == U':' || text::isWhitespaceOrNewline(scalar);
    });
    normalized = replacingAll(std::move(normalized), "_", "-");
    normalized = replacingAll(std::move(normalized), "::", "-");
    normalized = replacingAll(std::move(normalized), ":", "-");
    return text::lowercased(normalized);
}

bool isInsideCodeFence(std::string_view value)
{
    size_t fenceLines = 0;
    size_t lineStart = 0;
    while (lineStart <= value.size()) {
        const size_t lineEnd = std::min(value.find('\n', lineStart), value.size());
        const std::string line = text::trimStart(value.substr(lineStart, lineEnd - lineStart));
        if (line.starts_with("```") || line.starts_with("~~~")) {
            ++fenceLines;
        }
        lineStart = lineEnd + 1;
    }
    return fenceLines % 2 == 1;
}

}  // namespace quillora
