#include "output/CompositeWordRecognizer.h"

#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;

namespace {

// The form in which personal terms are kept.
std::string termKey(std::string_view word) { return text::toNFC(text::lowercased(word)); }

foundation::Task<bool> answered(bool answer) { co_return answer; }

}  // namespace

bool CompositeWordRecognizer::isPersonalTerm(std::string_view word) const
{
    return !word.empty() && personalTerms_.contains(termKey(word));
}

bool CompositeWordRecognizer::isValidWord(std::string_view word, std::optional<std::string_view> language) const
{
    return isPersonalTerm(word) || synchronousSystem_->isValidWord(word, language);
}

bool CompositeWordRecognizer::hasCompletion(std::string_view prefix, std::optional<std::string_view> language) const
{
    if (!prefix.empty()) {
        // The terms that begin with the prefix's bytes are consecutive in the set; one of
        // them must also begin with it in whole characters ("e" does not begin "e" + U+0301).
        const std::string key = termKey(prefix);
        for (auto term = personalTerms_.lower_bound(key); term != personalTerms_.end() && term->starts_with(key);
             ++term) {
            if (text::hasPrefix(*term, key)) {
                return true;
            }
        }
    }
    return synchronousSystem_->hasCompletion(prefix, language);
}

foundation::Task<bool> CompositeWordRecognizer::isValidWordAsync(std::string word,
                                                                 std::optional<std::string> language) const
{
    if (isPersonalTerm(word)) {
        return answered(true);
    }
    return asynchronousSystem_->isValidWordAsync(std::move(word), std::move(language));
}

}  // namespace quillora
