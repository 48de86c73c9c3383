#pragma once

#include <optional>
#include <string_view>

namespace quillora {

// Synchronous answers about single words, asked by the typo checks of decoding and of the
// suppression check. A language is a code such as "en-US" or "en"; none means the default.
class SynchronousWordRecognizing {
public:
    virtual ~SynchronousWordRecognizing() = default;

    // True when the word is valid.
    virtual bool isValidWord(std::string_view word, std::optional<std::string_view> language) const = 0;
    // True when some valid word begins with the prefix.
    virtual bool hasCompletion(std::string_view prefix, std::optional<std::string_view> language) const = 0;

protected:
    SynchronousWordRecognizing() = default;
    SynchronousWordRecognizing(const SynchronousWordRecognizing&) = default;
    SynchronousWordRecognizing& operator=(const SynchronousWordRecognizing&) = default;
};

}  // namespace quillora
