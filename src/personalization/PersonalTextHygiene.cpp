#include "personalization/PersonalTextHygiene.h"

#include <algorithm>
#include <array>

#include "core/TerminalApplicationBundleIdentifiers.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "text/SecretRedaction.h"
#include "text/TextShapePredicates.h"

namespace quillora {

namespace {

using foundation::Regex;
namespace text = foundation::text;

constexpr foundation::RegexOptions kIgnoringCase{.caseInsensitive = true};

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

bool isPhraseTrimScalar(char32_t scalar)
{
    constexpr std::u32string_view trimmed = U" .,;:!?\"'()[]{}";
    return trimmed.find(scalar) != std::u32string_view::npos;
}

}  // namespace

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
    if (isPersonalTextCodeEditor(context.bundleIdentifier, context.applicationName)) {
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
