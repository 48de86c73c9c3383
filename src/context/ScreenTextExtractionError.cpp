#include "context/ScreenTextExtractionError.h"

#include <utility>

namespace quillora {

ScreenTextExtractionError::ScreenTextExtractionError(Kind kind, std::string failureMessage, std::string message)
    : kind_(kind), failureMessage_(std::move(failureMessage)), message_(std::move(message))
{
}

ScreenTextExtractionError ScreenTextExtractionError::ocrFailed(std::string message)
{
    std::string description = "Screenshot OCR failed: " + message;
    return {Kind::ocrFailed, std::move(message), std::move(description)};
}

ScreenTextExtractionError ScreenTextExtractionError::noRecognizedText()
{
    return {Kind::noRecognizedText, {}, "No usable visible text was recognized in the screenshot."};
}

}  // namespace quillora
