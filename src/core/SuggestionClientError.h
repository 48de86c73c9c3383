#pragma once

#include <exception>
#include <string>

namespace quillora {

// The error every engine throws. message() (and what()) is the user-facing description.
class SuggestionClientError : public std::exception {
public:
    enum class Kind {
        // The engine cannot serve requests.
        unavailable,
        // The engine does not support the language or locale of the request.
        unsupportedLanguageOrLocale,
        // Generation was attempted and failed.
        generationFailed,
        cancelled,
    };

    static SuggestionClientError unavailable(std::string message);
    static SuggestionClientError unsupportedLanguageOrLocale(std::string message);
    static SuggestionClientError generationFailed(std::string message);
    static SuggestionClientError cancelled();

    Kind kind() const { return kind_; }
    // The case's message; "Generation was cancelled." for cancelled.
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const SuggestionClientError& other) const
    {
        return kind_ == other.kind_ && message_ == other.message_;
    }

private:
    SuggestionClientError(Kind kind, std::string message);

    Kind kind_;
    std::string message_;
};

}  // namespace quillora
