#pragma once

#include "foundation/Task.h"

#include <optional>
#include <string>

namespace quillora {

// Something that can tell whether a word is valid, asynchronously on the main executor. The
// typo guard holds its recognizer through this protocol; the synchronous answers of
// SynchronousWordRecognizing are what the checks themselves ask.
class WordRecognizing {
public:
    virtual ~WordRecognizing() = default;

    // Whether the word is valid in the language (a code such as "en-US"; none for the
    // default). Conformers answer as their synchronous checks do; the task starts on the
    // main executor, so one must be current.
    virtual foundation::Task<bool> isValidWordAsync(std::string word, std::optional<std::string> language) const = 0;

protected:
    WordRecognizing() = default;
    WordRecognizing(const WordRecognizing&) = default;
    WordRecognizing& operator=(const WordRecognizing&) = default;
};

}  // namespace quillora
