#include "text/TextHygiene.h"

#include <algorithm>

#include "foundation/Regex.h"
#include "foundation/Text.h"

namespace quillora {

namespace {

using foundation::Regex;
namespace text = foundation::text;

const Regex& whitespaceRun()
{
    static const Regex regex(R"re(\s+)re");
    return regex;
}

}  // namespace

std::string collapseWhitespace(std::string_view value) { return whitespaceRun().replaceAll(text::trim(value), " "); }

bool isPersonalTextCodeEditor(std::string_view bundleIdentifier, std::string_view applicationName)
{
    const std::string bundle = text::lowercased(bundleIdentifier);
    const std::string name = text::lowercased(applicationName);
    return bundleIdentifier == "com.apple.dt.Xcode" ||
           std::ranges::any_of(kCodeEditorWords, [&](std::string_view word) {
               return bundle.find(word) != std::string::npos || name.find(word) != std::string::npos;
           });
}

}  // namespace quillora
