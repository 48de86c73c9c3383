#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillora {

// Tells whether a keyboard input source is a composing input method (Japanese, Chinese,
// Korean, Vietnamese and the like) by keywords found inside its identifier.
struct CompositionInputModeClassifier {
    // The keywords the application's input-source monitor uses, in declaration order.
    static constexpr std::array<std::string_view, 11> defaultComposingKeywords{
        "japanese", "chinese",    "pinyin", "wubi", "cangjie",     "korean",
        "hangul",   "vietnamese", "telex",  "vni",  "inputmethod",
    };

    // Lower-case keywords looked for inside input-source identifiers.
    std::set<std::string> composingInputSourceIdentifiers{defaultComposingKeywords.begin(),
                                                          defaultComposingKeywords.end()};

    // True when the identifier, lower-cased, contains any keyword; false for none.
    bool isComposingInputSource(std::optional<std::string_view> inputSourceIdentifier) const;

    bool operator==(const CompositionInputModeClassifier&) const = default;
};

}  // namespace quillora
