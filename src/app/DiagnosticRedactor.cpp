#include "app/DiagnosticRedactor.h"

#include <vector>

#include "foundation/ProcessInfo.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "foundation/Utf8.h"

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

}  // namespace

bool isPrivateDiagnosticsEnabled()
{
    const auto& process = foundation::ProcessInfo::current();
    return process.hasArgument("-quillora-debug") && process.hasArgument("-quillora-private-diagnostics");
}

std::string redact(std::string_view input)
{
    std::string result = isPrivateDiagnosticsEnabled() ? std::string(input) : redactModelFileReferences(input);
    return replacingHomeDirectory(std::move(result));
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

}  // namespace quillora::DiagnosticRedactor
