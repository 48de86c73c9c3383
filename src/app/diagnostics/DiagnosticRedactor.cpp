#include "app/diagnostics/DiagnosticRedactor.h"

#include <initializer_list>
#include <vector>

#include "foundation/ProcessInfo.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "text/SecretRedaction.h"

namespace quillora::DiagnosticRedactor {

namespace {

namespace text = foundation::text;

// The last "/"-separated component, trailing separators ignored.
std::string_view lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

std::string percentDecoded(std::string_view text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            result += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

// The file name a reference names: the last path component of a file URL (without query or
// fragment, percent escapes decoded) or of a "/"-separated path.
std::string fileName(std::string_view reference)
{
    static const foundation::Regex fileURL(R"(^file://[^?#]*)", {.caseInsensitive = true});
    if (const auto match = fileURL.firstMatch(reference)) {
        return percentDecoded(lastPathComponent(std::string_view(match->text()).substr(7)));
    }
    return std::string(lastPathComponent(reference));
}

// Replaces every match of `pattern` by `replacement(match)`, from the last match to the first.
template <class Replacement>
std::string replaceMatchesFromLast(std::string_view input, const foundation::Regex& pattern, Replacement replacement)
{
    std::string result(input);
    const std::vector<foundation::RegexMatch> matches = pattern.allMatches(input);
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        result.replace(match->range().begin, match->range().size(), replacement(match->text()));
    }
    return result;
}

std::string redactModelFileReferences(std::string_view input)
{
    static const foundation::Regex pathForm(
        R"((?i)(?:file://(?:/|%2F)|~/|^/(?!/)|(?<=[\s=:'"(\[{])/(?!/))[^\n\r"'<>]*?\.(?:gguf|bin|safetensors|mlmodel)\b)");
    static const foundation::Regex bareName(
        R"((?i)(?<![A-Za-z0-9._~%+/\-])([A-Za-z0-9][A-Za-z0-9._~%+-]{0,180}\.(?:gguf|bin|safetensors|mlmodel))\b)");
    std::string result = replaceMatchesFromLast(input, pathForm, redactModelFileName);
    return replaceMatchesFromLast(result, bareName, redactModelFileName);
}

std::string replacingHomeDirectory(std::string input)
{
    const std::string home = foundation::ProcessInfo::current().environmentValue("HOME").value_or("");
    if (home.empty()) {
        return input;
    }
    for (size_t at = input.find(home); at != std::string::npos; at = input.find(home, at + 1)) {
        input.replace(at, home.size(), "~");
    }
    return input;
}

// The pieces of a pattern joined with nothing between them.
std::string concatenated(std::initializer_list<std::string_view> pieces)
{
    std::string pattern;
    for (const std::string_view piece : pieces) {
        pattern += piece;
    }
    return pattern;
}

// The names under which a value is private or secret in key/value text (JSON, assignments,
// query items). Blanks, underscores and hyphens inside a name are optional where people and
// programs write them differently.
const std::string& sensitiveKeys()
{
    static const std::string keys = concatenated({
        "(?:raw[_ -]?)?",
        "(?:prompt|input|content|message|model[_ -]?output|",
        "raw[_ -]?output|normalized[_ -]?output|",
        "clipboard(?:[_ -]?(?:text|content))?|",
        "ocr(?:[_ -]?(?:text|content))?|",
        "screen(?:shot)?(?:[_ -]?(?:text|content))?|",
        "dictionary(?:[_ -]?(?:value|entry|text|content))?|",
        "glossary(?:[_ -]?(?:value|entry|text|content))?|",
        "learned[_ -]?phrase(?:[_ -]?(?:value|text|content))?|",
        "personalization(?:[_ -]?(?:value|text|content|payload|data))?|",
        "(?:raw[_ -]?)?(?:request|response|payload|body|data)",
        "(?:[_ -]?(?:text|content|prompt|message|payload|body|data))?|",
        "typed[_ -]?text|draft[_ -]?text|private[_ -]?text|",
        "api[_ -]?key|x-api-key|authorization|",
        "(?:access|refresh|id)[_ -]?token|",
        "client[_ -]?secret|private[_ -]?key|",
        "license[_ -]?key|license|token|secret|password|passphrase)",
    });
    return keys;
}

struct Replacement {
    foundation::Regex pattern;
    std::string replacementTemplate;
};

// A sensitive key keeps its name and separator; its value becomes the placeholder.
std::string redactSensitiveValues(std::string text)
{
    static const std::vector<Replacement> replacements = [] {
        const std::string quotedKey = concatenated({R"((?i)(["'])", sensitiveKeys(), R"(["']\s*:\s*))"});
        const std::string bareKey = concatenated({R"((?i)(?<!["'A-Za-z0-9_-])()", sensitiveKeys(), R"(\s*[:=]\s*))"});
        return std::vector<Replacement>{
            {foundation::Regex(quotedKey + R"(["'](?:\\.|[^"'\\])*["'])"), R"($1"<redacted>")"},
            {foundation::Regex(quotedKey + R"((?:true|false|null|-?\d+(?:\.\d+)?))"), R"($1"<redacted>")"},
            {foundation::Regex(bareKey + R"((?:"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'|[^,\n\r}\]&]+))"), "$1<redacted>"},
            {foundation::Regex(concatenated({R"((?i)([?&])", sensitiveKeys(), R"(=)[^&#\s]+)"})), "$1<redacted>"},
        };
    }();
    for (const Replacement& replacement : replacements) {
        text = replacement.pattern.replaceAll(text, replacement.replacementTemplate);
    }
    return text;
}

// The pieces between line feeds, empty pieces kept. A carriage return before the line feed
// stays with its piece: it is put back on output, but the private-text tests look at the line
// without it, so that text with CR LF line ends is redacted line by line like any other.
std::vector<std::string_view> lineFeedSeparatedLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The line count of a summary: line feeds plus one, where a CR LF pair counts as one
// character that is not a line feed (the summary counts characters the same way).
size_t summaryLineCount(std::string_view text)
{
    size_t count = 1;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        if (at == 0 || text[at - 1] != '\r') {
            ++count;
        }
    }
    return count;
}

// A line that holds only a private-text label starts a block of private lines, which are
// dropped up to the next labelled line; a label with text after it loses that text.
std::string redactPrivateTextBlocks(std::string_view text)
{
    static const std::string labels = concatenated({
        R"((?:raw\s+)?)",
        "(?:prompt|model output|raw output|normalized output|",
        R"(clipboard(?:\s+(?:text|content))?|)",
        R"(ocr(?:\s+(?:text|content))?|)",
        R"(screen(?:shot)?(?:\s+(?:text|content))?|)",
        R"(dictionary(?:\s+(?:value|entry|text|content))?|)",
        R"(glossary(?:\s+(?:value|entry|text|content))?|)",
        R"(learned phrase(?:\s+(?:value|text|content))?|)",
        R"(personalization(?:\s+(?:value|text|content|payload|data))?|)",
        R"((?:request|response|provider)\s+(?:payload|body|text|content)|)",
        "typed text|draft text|private text)",
    });
    static const foundation::Regex header(concatenated({R"((?i)^([ \t]*)", labels, R"([ \t]*[:=][ \t]*)$)"}));
    static const foundation::Regex inlineText(concatenated({R"((?i)^([ \t]*)", labels, R"([ \t]*[:=][ \t]*).+$)"}));
    static const foundation::Regex anyLabel(R"(^[ \t]*[A-Za-z][A-Za-z0-9 _/-]{0,48}[ \t]*[:=])");

    std::string result;
    bool first = true;
    const auto emit = [&](std::string_view line) {
        if (!first) {
            result += '\n';
        }
        first = false;
        result += line;
    };
    bool insidePrivateBlock = false;
    for (const std::string_view piece : lineFeedSeparatedLines(text)) {
        const bool crlf = !piece.empty() && piece.back() == '\r';
        const std::string_view line = crlf ? piece.substr(0, piece.size() - 1) : piece;
        const std::string_view ending = crlf ? "\r" : "";
        if (header.hasMatch(line)) {
            emit(header.replaceFirst(line, "$1<redacted>") + std::string(ending));
            insidePrivateBlock = true;
        } else if (inlineText.hasMatch(line)) {
            emit(inlineText.replaceFirst(line, "$1<redacted>") + std::string(ending));
            insidePrivateBlock = false;
        } else if (!insidePrivateBlock) {
            emit(piece);
        } else if (anyLabel.hasMatch(line)) {
            emit(piece);
            insidePrivateBlock = false;
        }
    }
    return result;
}

// Addresses, credential assignments and token shapes left after the key/value and secret
// passes, each replaced whole.
std::string redactTokens(std::string text)
{
    static const std::vector<foundation::Regex> patterns{
        foundation::Regex(R"((?i)[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,})"),
        foundation::Regex(concatenated({
            "(?i)(",
            "authorization|api[_ -]?key|x-api-key|license[_ -]?key|license|token|secret",
            R"()\s*[:=]\s*)",
            R"((bearer|basic)?\s*[A-Za-z0-9._~+/\-=]{8,})",
        })),
        foundation::Regex(R"((?i)\b(?:sk|pk|rk|quillora|lic|key)[_-][A-Za-z0-9_-]{12,}\b)"),
        foundation::Regex(R"(\b[A-Za-z0-9_-]{24,}\.[A-Za-z0-9_-]{12,}\.[A-Za-z0-9_-]{12,}\b)"),
        foundation::Regex(R"(\b[A-Fa-f0-9]{32,}\b)"),
        foundation::Regex(R"((?i)\b(?:Bearer|Basic|Token)\s+[A-Za-z0-9._~+/\-=]{12,}\b)"),
    };
    for (const foundation::Regex& pattern : patterns) {
        text = pattern.replaceAll(text, "<redacted>");
    }
    return text;
}

}  // namespace

bool isPrivateDiagnosticsEnabled()
{
    const auto& process = foundation::ProcessInfo::current();
    return process.hasArgument("-quillora-debug") && process.hasArgument("-quillora-private-diagnostics");
}

std::string redact(std::string_view input)
{
    std::string result = isPrivateDiagnosticsEnabled() ? std::string(input) : redactModelFileReferences(input);
    result = replacingHomeDirectory(std::move(result));
    result = redactSensitiveValues(std::move(result));
    result = redactPrivateTextBlocks(result);
    result = redactingSecrets(result, "<redacted>");
    return redactTokens(std::move(result));
}

std::string redactModelFileName(std::string_view name)
{
    const std::string trimmed = text::trim(name);
    if (trimmed.empty()) {
        return "<none>";
    }
    const std::string file = fileName(trimmed);
    if (isPrivateDiagnosticsEnabled()) {
        return redact(file);
    }
    const size_t dot = file.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot + 1 < file.size();
    return "<redacted local file: " + std::to_string(foundation::text::scalars(file).size()) + " chars, " +
           (hasExtension ? file.substr(dot) : std::string("no extension")) + ">";
}

std::string redactLocalPaths(std::string_view input)
{
    // Linux keeps homes and mounted volumes under /home, /media, /mnt and /run/media.
    static const foundation::Regex localPath(
        R"((?<![A-Za-z0-9:])(?:~|/(?:Users|Volumes|private|var|tmp|Library|home|media|mnt|run/media))/[^\n\r"'<>]+)");
    return replaceMatchesFromLast(input, localPath, [](std::string_view) { return "<redacted local path>"; });
}

std::string privateTextSummary(std::string_view input)
{
    size_t words = 0;
    bool insideWord = false;
    for (const std::string_view character : text::characters(input)) {
        const bool separates = text::isWhitespaceCharacter(character) || text::isNewlineCharacter(character);
        words += !separates && !insideWord ? 1 : 0;
        insideWord = !separates;
    }
    return "<redacted private text: " + std::to_string(text::scalars(input).size()) + " chars, " +
           std::to_string(words) + " words, " + std::to_string(summaryLineCount(input)) + " lines>";
}

}  // namespace quillora::DiagnosticRedactor
