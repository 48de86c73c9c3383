#include "personalization/PersonalContextTextChecks.h"

#include <algorithm>
#include <array>

#include "foundation/Regex.h"
#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;
using foundation::Regex;

namespace {

constexpr std::array<std::string_view, 8> kCommentMarkers{"//", "///", "#", "*", "/*", "<!--", R"(""")", "'''"};

// Built once on first use (safely under concurrent first use) and never changed.
struct LinePatterns {
    Regex environmentAssignment{R"((^|\s)[A-Za-z_][A-Za-z0-9_.-]*=(?:"[^"]*"|'[^']*'|[^\s]*)$)"};
    Regex openLinkTarget{R"(\[[^\]\n]*\]\([^\)\s\n]*$)"};
    Regex openImageText{R"(!\[[^\]\n]*$)"};
};

const LinePatterns& patterns()
{
    static const LinePatterns built;
    return built;
}

}  // namespace

std::string lastLine(std::string_view value) { return text::splitLines(value).back(); }

bool isCommentLine(std::string_view value)
{
    const std::string trimmed = text::trim(value, text::isBlank);
    return std::ranges::any_of(kCommentMarkers, [&](std::string_view marker) { return trimmed.starts_with(marker); });
}

bool endsWithEnvironmentAssignment(std::string_view value)
{
    const std::string trimmed = text::trim(value, text::isBlank);
    return !trimmed.empty() && patterns().environmentAssignment.hasMatch(trimmed);
}

bool endsInsideMarkdownLinkOrCode(std::string_view value)
{
    return std::ranges::count(value, '`') % 2 == 1 || patterns().openLinkTarget.hasMatch(value) ||
           patterns().openImageText.hasMatch(value);
}

}  // namespace quillora
