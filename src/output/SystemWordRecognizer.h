#pragma once

#include "core/SynchronousWordRecognizing.h"
#include "core/WordRecognizing.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// Word recognition by the platform spell checker (its shared instance, with one document
// tag for the whole process).
//
// The spell checker answers only on the main thread. Asked on any other thread, every word
// is valid, every prefix has a completion and no word has guesses, and the checker is not
// consulted. (With no main executor installed at all, the calling thread counts as the
// main thread, as it does for the checker.)
struct SystemWordRecognizer final : WordRecognizing, SynchronousWordRecognizing {
    // The spell checker's language for a language code: the code with "-" read as "_" when
    // the checker has it, else the part before the first "_" when the checker has that;
    // none for no code, an empty code or neither (the checker then uses its own language).
    // Main thread only.
    static std::optional<std::string> spellCheckerLanguage(std::optional<std::string_view> code);

    // An empty word is valid; otherwise valid when the checker finds no misspelling in it.
    bool isValidWord(std::string_view word, std::optional<std::string_view> language) const override;
    // An empty prefix has one; otherwise true unless the checker answers with no completions
    // (a checker without an answer, such as for a language it lacks, counts as having one).
    bool hasCompletion(std::string_view prefix, std::optional<std::string_view> language) const override;
    // Whether the checker has guesses for the (misspelled) word; an empty word has none.
    bool hasGuesses(std::string_view word, std::optional<std::string_view> language) const;

    foundation::Task<bool> isValidWordAsync(std::string word, std::optional<std::string> language) const override;
};

}  // namespace quillora
