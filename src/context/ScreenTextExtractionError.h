#pragma once

#include <exception>
#include <string>

namespace quillora {

// Why reading text from a screenshot failed. message() (and what()) is the user-facing
// description.
class ScreenTextExtractionError : public std::exception {
public:
    enum class Kind { ocrFailed, noRecognizedText };

    // "Screenshot OCR failed: <message>"
    static ScreenTextExtractionError ocrFailed(std::string message);
    // "No usable visible text was recognized in the screenshot."
    static ScreenTextExtractionError noRecognizedText();

    Kind kind() const { return kind_; }
    // The message carried by ocrFailed; empty for noRecognizedText.
    const std::string& failureMessage() const { return failureMessage_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const ScreenTextExtractionError& other) const
    {
        return kind_ == other.kind_ && failureMessage_ == other.failureMessage_;
    }

private:
    ScreenTextExtractionError(Kind kind, std::string failureMessage, std::string message);

    Kind kind_;
    std::string failureMessage_;
    std::string message_;
};

}  // namespace quillora
