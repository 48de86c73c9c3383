#include "text/TextShapePredicates.h"

#include <algorithm>
#include <array>

#include "foundation/Regex.h"
#include "foundation/Text.h"

namespace quillora {

namespace {

using foundation::Regex;
namespace text = foundation::text;

constexpr foundation::RegexOptions kIgnoringCase{.caseInsensitive = true};
constexpr std::array<std::string_view, 7> kCommentMarkers{"//", "///", "#", "*", "/*", "/**", "<!--"};

#define QUILLORA_TIMESTAMP                                                                                             \
    R"re((?:^|\s)(?:\d{1,2}:\d{2}(?::\d{2})?\s?(?:[AaPp][Mm])?|\d{4}-\d{2}-\d{2}[T\s]\d{2}:\d{2}(?::\d{2})?(?:Z|[+-]\d{2}:\d{2})?))re"

// Built once on first use (safely under concurrent first use) and never changed.
struct ShapePatterns {
    Regex urlAtEnd{R"re((?:https?://|www\.)\S*$)re", kIgnoringCase};
    Regex linkSchemeAtEnd{
        R"re((?:mailto|tel|sms|file|ftp|sftp|ssh|git|vscode|obsidian|notion|slack|x-apple\.systempreferences):[^\s]*$)re",
        kIgnoringCase};
    Regex emailAtEnd{R"re([A-Z0-9._%+-]+@[A-Z0-9.-]*$)re", kIgnoringCase};
    Regex shellCommandLine{
        R"re(^(?:\$|>|%)?\s*(?:(?:[A-Za-z_][A-Za-z0-9_]*=(?:"[^"]*"|'[^']*'|\S+))\s+)*)re"
        R"re((?:cd|ls|cp|mv|rm|mkdir|touch|cat|grep|find|sed|awk|jq|git|gh|npm|npx|pnpm|yarn|bun|deno|node|python)re"
        R"re(|python3|pip|uv|swift|xcodebuild|cargo|rustup|docker|kubectl|helm|brew|curl|ssh|scp|rsync|chmod|chown)re"
        R"re(|sudo|export|source)\b)re",
        kIgnoringCase};
    Regex unixPathAtEnd{R"re((^|\s)(?:~|/|\.{1,2}/|[A-Za-z0-9_.-]+/)[^\s]*$)re"};
    Regex windowsPathAtEnd{R"re((^|\s)(?:[A-Za-z]:[\\/]|\\\\)[^\s]*$)re"};
    Regex environmentAssignmentAtEnd{R"re((^|\s)[A-Za-z_][A-Za-z0-9_.-]*=(?:"[^"]*"|'[^']*'|[^\s]*)$)re"};
    Regex timestampAtEnd{QUILLORA_TIMESTAMP "$"};
    Regex timestampThenTokenAtEnd{QUILLORA_TIMESTAMP R"re(\s+\S+$)re"};
    Regex openMarkdownLinkTarget{R"re(\[[^\]\n]*\]\([^\)\s\n]*$)re"};
    Regex openMarkdownImageText{R"re(!\[[^\]\n]*$)re"};
};

#undef QUILLORA_TIMESTAMP

const ShapePatterns& patterns()
{
    static const ShapePatterns built;
    return built;
}

std::string trimBlanks(std::string_view value) { return text::trim(value, text::isBlank); }

}  // namespace

std::string lastLine(std::string_view value) { return text::splitLines(value).back(); }

bool isCommentLine(std::string_view line)
{
    constexpr std::array<std::string_view, 8> prefixes{"//", "///", "#", "*", "/*", "<!--", "\"\"\"", "'''"};
    const std::string trimmed = trimBlanks(line);
    return std::ranges::any_of(prefixes, [&trimmed](std::string_view prefix) { return trimmed.starts_with(prefix); });
}

bool endsInsideAddress(std::string_view value)
{
    const ShapePatterns& built = patterns();
    return built.urlAtEnd.hasMatch(value) || built.linkSchemeAtEnd.hasMatch(value) || built.emailAtEnd.hasMatch(value);
}

bool endsWithFilePath(std::string_view value)
{
    return patterns().unixPathAtEnd.hasMatch(value) || patterns().windowsPathAtEnd.hasMatch(value);
}

bool endsWithEnvironmentAssignment(std::string_view value)
{
    const std::string trimmed = trimBlanks(value);
    return !trimmed.empty() && patterns().environmentAssignmentAtEnd.hasMatch(trimmed);
}

bool endsWithTimestamp(std::string_view value)
{
    const std::string trimmed = trimBlanks(value);
    return !trimmed.empty() && patterns().timestampAtEnd.hasMatch(trimmed);
}

bool endsNearTimestamp(std::string_view value)
{
    const std::string trimmed = trimBlanks(value);
    return !trimmed.empty() &&
           (patterns().timestampAtEnd.hasMatch(trimmed) || patterns().timestampThenTokenAtEnd.hasMatch(trimmed));
}

bool endsInsideMarkdownLinkOrCode(std::string_view value)
{
    return std::ranges::count(value, '`') % 2 == 1 || patterns().openMarkdownLinkTarget.hasMatch(value) ||
           patterns().openMarkdownImageText.hasMatch(value);
}

bool hasUnclosedCodeFence(std::string_view value)
{
    size_t fences = 0;
    size_t start = 0;
    while (start <= value.size()) {
        const size_t end = std::min(value.find('\n', start), value.size());
        const std::string line = trimBlanks(value.substr(start, end - start));
        if (line.starts_with("```") || line.starts_with("~~~")) {
            ++fences;
        }
        start = end + 1;
    }
    return fences % 2 == 1;
}

bool isShellCommandLine(std::string_view line)
{
    const std::string trimmed = trimBlanks(line);
    return !trimmed.empty() && patterns().shellCommandLine.hasMatch(trimmed);
}

// The inline assists test the line trimmed of blanks, so an address, path or command just
// followed by a space still counts; the shape tests themselves are the personal-text checks' ones.
bool looksLikeURL(std::string_view line) { return endsInsideAddress(text::trim(line, text::isBlank)); }

bool looksLikePath(std::string_view line)
{
    const std::string trimmed = text::trim(line, text::isBlank);
    return std::ranges::find(kCommentMarkers, trimmed) == kCommentMarkers.end() && endsWithFilePath(trimmed);
}

bool looksLikeTime(std::string_view line) { return endsWithTimestamp(line); }

bool looksLikeShellCommand(std::string_view line) { return isShellCommandLine(line); }

bool isInsideCodeFence(std::string_view value) { return hasUnclosedCodeFence(value); }

}  // namespace quillora
