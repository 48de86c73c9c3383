#pragma once

#include "core/SynchronousWordRecognizing.h"
#include "core/WordRecognizing.h"

#include <concepts>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace quillora {

// Word recognition by the user's personal vocabulary first, then by another recognizer
// (in practice a SystemWordRecognizer). A plain value: copies share the immutable system
// recognizer and may be used on any thread.
class CompositeWordRecognizer final : public WordRecognizing, public SynchronousWordRecognizing {
public:
    // `personalTerms` as personalTermSet builds them (lower-cased, NFC). `system` is any
    // recognizer that is both synchronous and asynchronous.
    template <class System>
    requires std::derived_from<System, WordRecognizing> && std::derived_from<System, SynchronousWordRecognizing>
    CompositeWordRecognizer(std::set<std::string> personalTerms, System system)
        : CompositeWordRecognizer(std::move(personalTerms), std::make_shared<const System>(std::move(system)))
    {
    }

    const std::set<std::string>& personalTerms() const { return personalTerms_; }

    // A non-empty word that is a personal term (ignoring case) is valid; otherwise the
    // system recognizer answers.
    bool isValidWord(std::string_view word, std::optional<std::string_view> language) const override;
    // A non-empty prefix that begins a personal term (ignoring case) has a completion;
    // otherwise, and for an empty prefix, the system recognizer answers.
    bool hasCompletion(std::string_view prefix, std::optional<std::string_view> language) const override;

    // A personal term is valid at once; otherwise the system recognizer's asynchronous answer.
    foundation::Task<bool> isValidWordAsync(std::string word, std::optional<std::string> language) const override;

private:
    template <class System>
    CompositeWordRecognizer(std::set<std::string> personalTerms, std::shared_ptr<const System> system)
        : personalTerms_(std::move(personalTerms)), synchronousSystem_(system), asynchronousSystem_(std::move(system))
    {
    }

    bool isPersonalTerm(std::string_view word) const;

    std::set<std::string> personalTerms_;
    // The same object through each of its two protocols.
    std::shared_ptr<const SynchronousWordRecognizing> synchronousSystem_;
    std::shared_ptr<const WordRecognizing> asynchronousSystem_;
};

}  // namespace quillora
