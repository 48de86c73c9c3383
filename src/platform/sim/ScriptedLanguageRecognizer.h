#pragma once

#include "platform/LanguageRecognizer.h"

#include <map>
#include <mutex>
#include <vector>

namespace quillora::platform {

// A language recogniser with scripted answers: the answer set for a text, else the
// default answer (none unless set). Records every text it is asked about. Thread-safe.
class ScriptedLanguageRecognizer final : public LanguageRecognizer {
public:
    void setAnswer(const std::string& text, std::optional<LanguageHypothesis> answer);
    void setDefaultAnswer(std::optional<LanguageHypothesis> answer);
    std::vector<std::string> askedTexts() const;

    std::optional<LanguageHypothesis> dominantLanguage(std::string_view text) const override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::optional<LanguageHypothesis>, std::less<>> answers_;
    std::optional<LanguageHypothesis> defaultAnswer_;
    mutable std::vector<std::string> askedTexts_;
};

}  // namespace quillora::platform
