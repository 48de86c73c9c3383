#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// A deterministic suggestion offered instead of generated text.
struct InlineAssistSuggestion {
    // Stored by the case name.
    enum class Source {
        autocorrect,
        dictionary,
        emoji,
        glossary,
    };

    std::string text{};
    // Characters directly before the caret that the text replaces on acceptance.
    int64_t prefixReplacementCharacterCount = 0;
    Source source = Source::autocorrect;

    bool operator==(const InlineAssistSuggestion&) const = default;
};

template <>
inline constexpr std::array<InlineAssistSuggestion::Source, 4> allCases<InlineAssistSuggestion::Source>{
    InlineAssistSuggestion::Source::autocorrect,
    InlineAssistSuggestion::Source::dictionary,
    InlineAssistSuggestion::Source::emoji,
    InlineAssistSuggestion::Source::glossary,
};

constexpr std::string_view toRawValue(InlineAssistSuggestion::Source source)
{
    switch (source) {
    case InlineAssistSuggestion::Source::autocorrect: return "autocorrect";
    case InlineAssistSuggestion::Source::dictionary: return "dictionary";
    case InlineAssistSuggestion::Source::emoji: return "emoji";
    case InlineAssistSuggestion::Source::glossary: return "glossary";
    }
    return {};
}

}  // namespace quillora
