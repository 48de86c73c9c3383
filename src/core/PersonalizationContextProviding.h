#pragma once

#include <optional>
#include <set>
#include <string>
#include <variant>

#include "core/FocusedInputContext.h"
#include "core/InlineAssistSuggestion.h"
#include "foundation/Publisher.h"

namespace quillora {

// The user's local personalization as the coordinator uses it. Main thread only.
class PersonalizationContextProviding {
public:
    // The personal text a prompt carries for a field, with the personal terms recognised in it.
    struct PromptContext {
        std::string text{};
        std::set<std::string> recognizedPersonalTerms{};

        bool operator==(const PromptContext&) const = default;
    };

    virtual ~PersonalizationContextProviding() = default;

    // Delivers once on subscription and again whenever the personalization that prompts and
    // instant suggestions draw on changes.
    virtual foundation::Publisher<std::monostate> changesPublisher() const = 0;

    // Offers accepted text (all of a generated suggestion accepted so far) for learning, with
    // the field it went into.
    virtual void learnAcceptedCompletion(const std::string& acceptedText,
                                         const std::optional<FocusedInputContext>& context) = 0;
    // An instant personal-dictionary expansion or glossary continuation for the field (an
    // inline assist that replaces some characters before the caret), or none.
    virtual std::optional<InlineAssistSuggestion> dictionaryMatch(const FocusedInputContext& context) = 0;
    // The personal prompt text for the field, or none.
    virtual std::optional<PromptContext> makePersonalizationPromptContext(const FocusedInputContext& context) = 0;
};

}  // namespace quillora
