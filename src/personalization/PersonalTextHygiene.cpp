#include "personalization/PersonalTextHygiene.h"

#include <algorithm>
#include <array>

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "prompting/SecretRedaction.h"
#include "prompting/TerminalApplicationBundleIdentifiers.h"

namespace quillora {

namespace {

using foundation::Regex;
namespace text = foundation::text;

constexpr foundation::RegexOptions kIgnoringCase{.caseInsensitive = true};

const Regex& urlAtEnd()
{
    static const Regex regex(R"re((?:https?://|www\.)\S*$)re", kIgnoringCase);
    return regex;
}
const Regex& linkSchemeAtEnd()
{
    static const Regex regex(
        R"re((?:mailto|tel|sms|file|ftp|sftp|ssh|git|vscode|obsidian|notion|slack|x-apple\.systempreferences):[^\s]*$)re",
        kIgnoringCase);
    return regex;
}
const Regex& emailAtEnd()
{
    static const Regex regex(R"re([A-Z0-9._%+-]+@[A-Z0-9.-]*$)re", kIgnoringCase);
    return regex;
}
const Regex& shellCommandLine()
{
    static const Regex regex(
        R"re(^(?:\$|>|%)?\s*(?:(?:[A-Za-z_][A-Za-z0-9_]*=(?:"[^"]*"|'[^']*'|\S+))\s+)*(?:cd|ls|cp|mv|rm|mkdir|touch|cat|grep|find|sed|awk|jq|git|gh|npm|npx|pnpm|yarn|bun|deno|node|python|python3|pip|uv|swift|xcodebuild|cargo|rustup|docker|kubectl|helm|brew|curl|ssh|scp|rsync|chmod|chown|sudo|export|source)\b)re",
        kIgnoringCase);
    return regex;
}
const Regex& unixPathAtEnd()
{
    static const Regex regex(R"re((^|\s)(?:~|/|\.{1,2}/|[A-Za-z0-9_.-]+/)[^\s]*$)re");
    return regex;
}
const Regex& windowsPathAtEnd()
{
    static const Regex regex(R"re((^|\s)(?:[A-Za-z]:[\\/]|\\\\)[^\s]*$)re");
    return regex;
}
const Regex& environmentAssignmentAtEnd()
{
    static const Regex regex(R"re((^|\s)[A-Za-z_][A-Za-z0-9_.-]*=(?:"[^"]*"|'[^']*'|[^\s]*)$)re");
    return regex;
}
#define QUILLORA_TIMESTAMP                                                                                             \
    R"re((?:^|\s)(?:\d{1,2}:\d{2}(?::\d{2})?\s?(?:[AaPp][Mm])?|\d{4}-\d{2}-\d{2}[T\s]\d{2}:\d{2}(?::\d{2})?(?:Z|[+-]\d{2}:\d{2})?))re"
const Regex& timestampAtEnd()
{
    static const Regex regex(QUILLORA_TIMESTAMP "$");
    return regex;
}
const Regex& timestampThenTokenAtEnd()
{
    static const Regex regex(QUILLORA_TIMESTAMP R"re(\s+\S+$)re");
    return regex;
}
#undef QUILLORA_TIMESTAMP
const Regex& openMarkdownLinkTarget()
{
    static const Regex regex(R"re(\[[^\]\n]*\]\([^\)\s\n]*$)re");
    return regex;
}
const Regex& openMarkdownImageText()
{
    static const Regex regex(R"re(!\[[^\]\n]*$)re");
    return regex;
}
const Regex& urlAnywhere()
{
    static const Regex regex(R"re((?:https?://|www\.)\S+)re", kIgnoringCase);
    return regex;
}
const Regex& linkSchemeAnywhere()
{
    static const Regex regex(
        R"re(\b(?:mailto|tel|sms|file|ftp|sftp|ssh|git|vscode|obsidian|notion|slack|x-apple\.systempreferences):\S+)re",
        kIgnoringCase);
    return regex;
}
const Regex& emailAnywhere()
{
    static const Regex regex(R"re(\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)re", kIgnoringCase);
    return regex;
}
const Regex& pathTokenAnywhere()
{
    static const Regex regex(R"re((^|\s)(?:~|/|\.{1,2}/|[A-Za-z]:[\\/]|\\\\)\S+)re");
    return regex;
}
const Regex& whitespaceRun()
{
    static const Regex regex(R"re(\s+)re");
    return regex;
}

bool isBlankScalar(char32_t scalar) { return text::isWhiteSpace(scalar) && !text::isLineBreak(scalar); }

std::string trimBlanks(std::string_view value) { return text::trim(value, isBlankScalar); }

bool isPhraseTrimScalar(char32_t scalar)
{
    constexpr std::u32string_view trimmed = U" .,;:!?\"'()[]{}";
    return trimmed.find(scalar) != std::u32string_view::npos;
}

}  // namespace

std::string collapseWhitespace(std::string_view value) { return whitespaceRun().replaceAll(text::trim(value), " "); }

std::string lastLine(std::string_view value)
{
    const std::vector<std::string_view> characters = text::characters(value);
    for (size_t index = characters.size(); index > 0; --index) {
        if (text::isNewlineCharacter(characters[index - 1])) {
            const size_t end =
                static_cast<size_t>(characters[index - 1].data() - value.data()) + characters[index - 1].size();
            return std::string(value.substr(end));
        }
    }
    return std::string(value);
}

bool isCommentLine(std::string_view line)
{
    constexpr std::array<std::string_view, 8> prefixes{"//", "///", "#", "*", "/*", "<!--", "\"\"\"", "'''"};
    const std::string trimmed = trimBlanks(line);
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&trimmed](std::string_view prefix) { return trimmed.starts_with(prefix); });
}

bool endsWithFilePath(std::string_view value)
{
    return unixPathAtEnd().hasMatch(value) || windowsPathAtEnd().hasMatch(value);
}

bool endsWithEnvironmentAssignment(std::string_view value)
{
    const std::string trimmed = trimBlanks(value);
    return !trimmed.empty() && environmentAssignmentAtEnd().hasMatch(trimmed);
}

bool endsWithTimestamp(std::string_view value)
{
    const std::string trimmed = trimBlanks(value);
    return !trimmed.empty() && timestampAtEnd().hasMatch(trimmed);
}

bool endsNearTimestamp(std::string_view value)
{
    const std::string trimmed = trimBlanks(value);
    return !trimmed.empty() && (endsWithTimestamp(value) || timestampThenTokenAtEnd().hasMatch(trimmed));
}

bool endsInsideMarkdownLinkOrCode(std::string_view value)
{
    return std::count(value.begin(), value.end(), '`') % 2 == 1 || openMarkdownLinkTarget().hasMatch(value) ||
           openMarkdownImageText().hasMatch(value);
}

bool hasUnclosedCodeFence(std::string_view value)
{
    size_t fences = 0;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find('\n', start);
        if (end == std::string_view::npos) {
            end = value.size();
        }
        const std::string line = trimBlanks(value.substr(start, end - start));
        if (line.starts_with("```") || line.starts_with("~~~")) {
            ++fences;
        }
        start = end + 1;
    }
    return fences % 2 == 1;
}

bool isCodeEditorApplication(std::string_view bundleIdentifier, std::string_view applicationName)
{
    constexpr std::array<std::string_view, 9> words{"xcode",   "vscode", "cursor", "jetbrains", "windsurf",
                                                    "sublime", "nova",   "zed",    "textmate"};
    const std::string bundle = text::lowercased(bundleIdentifier);
    const std::string name = text::lowercased(applicationName);
    return bundleIdentifier == "com.apple.dt.Xcode" ||
           std::any_of(words.begin(), words.end(), [&](std::string_view word) {
               return bundle.find(word) != std::string::npos || name.find(word) != std::string::npos;
           });
}

bool isShellCommandLine(std::string_view line)
{
    const std::string trimmed = trimBlanks(line);
    return !trimmed.empty() && shellCommandLine().hasMatch(trimmed);
}

bool endsInsideAddress(std::string_view line)
{
    return urlAtEnd().hasMatch(line) || linkSchemeAtEnd().hasMatch(line) || emailAtEnd().hasMatch(line);
}

bool isPersonalContextAllowed(const FocusedInputContext& context)
{
    if (terminalApplicationBundleIdentifiers().contains(context.bundleIdentifier)) {
        return false;
    }
    const std::string line = lastLine(context.precedingText);
    if (endsInsideAddress(line) || endsWithFilePath(line) || endsWithEnvironmentAssignment(line) ||
        containsSensitiveContent(line) || isShellCommandLine(line) || endsNearTimestamp(line) ||
        endsInsideMarkdownLinkOrCode(line) || hasUnclosedCodeFence(context.precedingText)) {
        return false;
    }
    if (isCodeEditorApplication(context.bundleIdentifier, context.applicationName)) {
        return isCommentLine(line);
    }
    return true;
}

std::string normalizedLearnedPhrase(std::string_view value)
{
    const std::string collapsed = collapseWhitespace(value);
    if (text::characterCount(collapsed) < 3) {
        return {};
    }
    return text::trim(text::prefix(collapsed, 90), isPhraseTrimScalar);
}

bool containsSensitiveToken(std::string_view value)
{
    return value.empty() || urlAnywhere().hasMatch(value) || linkSchemeAnywhere().hasMatch(value) ||
           emailAnywhere().hasMatch(value) || pathTokenAnywhere().hasMatch(value) ||
           endsWithEnvironmentAssignment(value) || containsSensitiveContent(value) || isShellCommandLine(value) ||
           endsInsideMarkdownLinkOrCode(value) || hasUnclosedCodeFence(value);
}

}  // namespace quillora
