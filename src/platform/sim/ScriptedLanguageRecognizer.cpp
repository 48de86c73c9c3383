#include "platform/sim/ScriptedLanguageRecognizer.h"

namespace quillora::platform {

void ScriptedLanguageRecognizer::setAnswer(const std::string& text, std::optional<LanguageHypothesis> answer)
{
    std::lock_guard lock(mutex_);
    answers_[text] = std::move(answer);
}

void ScriptedLanguageRecognizer::setDefaultAnswer(std::optional<LanguageHypothesis> answer)
{
    std::lock_guard lock(mutex_);
    defaultAnswer_ = std::move(answer);
}

std::vector<std::string> ScriptedLanguageRecognizer::askedTexts() const
{
    std::lock_guard lock(mutex_);
    return askedTexts_;
}

std::optional<LanguageHypothesis> ScriptedLanguageRecognizer::dominantLanguage(std::string_view text) const
{
    std::lock_guard lock(mutex_);
    askedTexts_.emplace_back(text);
    const auto found = answers_.find(text);
    return found == answers_.end() ? defaultAnswer_ : found->second;
}

}  // namespace quillora::platform
