#pragma once

#include "platform/LanguageRecognizer.h"

namespace quillora::platform {

// The language recogniser on CLD2 (Compact Language Detector 2), over plain text.
//
// The language is CLD2's top language, named as BCP 47 names it ("he" rather than CLD2's
// "iw", "nb" for Norwegian Bokmål, "zh-Hans" and "zh-Hant" for the two Chinese scripts);
// none when CLD2 finds no language. The confidence is the share of the text's letters that
// CLD2 gives that language, halved when CLD2 reports the answer as unreliable (short or
// mixed text), so that a guess it does not stand behind stays under a threshold of 0.5.
// Invalid UTF-8 is read with replacement characters.
class Cld2LanguageRecognizer final : public LanguageRecognizer {
public:
    std::optional<LanguageHypothesis> dominantLanguage(std::string_view text) const override;
};

}  // namespace quillora::platform
