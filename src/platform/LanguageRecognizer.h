#pragma once

#include "foundation/Polymorphic.h"
#include "platform/SharedService.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillora::platform {

// A language that a recogniser found in a text, with its confidence from 0 to 1.
struct LanguageHypothesis {
    std::string languageCode;  // a BCP 47 language identifier such as "en", "de", "ja", "zh-Hant"
    double confidence = 0;

    bool operator==(const LanguageHypothesis&) const = default;
};

// The natural-language recogniser: the dominant language of a text.
//
// Contract: dominantLanguage() gives the language most of the text is written in, with the
// recogniser's confidence in it, or none when it recognises no language (an empty text,
// digits and punctuation only, text too short to tell). Callers apply their own minimum
// length and confidence. Thread-safe and stateless: any thread may ask at any time.
class LanguageRecognizer : public foundation::Polymorphic {
public:
    using Install = SharedService<LanguageRecognizer>::Scope;

    // The installed instance; throws ServiceNotInstalled when none is (SharedService.h).
    static LanguageRecognizer& shared() { return SharedService<LanguageRecognizer>::get("LanguageRecognizer"); }

    virtual std::optional<LanguageHypothesis> dominantLanguage(std::string_view text) const = 0;
};

}  // namespace quillora::platform
