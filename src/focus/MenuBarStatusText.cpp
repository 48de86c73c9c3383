#include "focus/MenuBarStatusText.h"

#include "foundation/Text.h"
#include "platform/Locale.h"

#include <array>

namespace quillora {

namespace text = foundation::text;

namespace {

constexpr std::array<std::string_view, 6> kStatusPhrases = {
    "Ready. ", "Ready local-first. ", "Quillora ready", "Autocomplete is live", "Detailed menu", "in-process",
};

constexpr std::string_view kNotReadyStatus = "Quillora is not ready yet.";

// Every occurrence of the phrase removed, letters compared without their case.
std::string removingOccurrences(std::string_view value, std::string_view phrase)
{
    std::string result;
    std::size_t copied = 0;
    while (const auto found = text::findCaseInsensitive(value, phrase, {}, copied)) {
        result.append(value.substr(copied, found->begin - copied));
        copied = found->end;
    }
    result.append(value.substr(copied));
    return result;
}

}  // namespace

std::string compactMenuBarStatusText(std::string_view status)
{
    const std::string locale = platform::Locale::current().identifier();
    std::string compacted = text::trim(status);
    for (const std::string_view phrase : kStatusPhrases) {
        if (text::containsCaseInsensitive(compacted, phrase, locale)) {
            compacted = removingOccurrences(compacted, phrase);
        }
    }
    compacted = text::trim(compacted);
    return compacted.empty() ? std::string(kNotReadyStatus) : compacted;
}

}  // namespace quillora
