#pragma once

#include "context/OCRTextHygiene.h"
#include "context/ScreenTextExtractionError.h"
#include "foundation/Geometry.h"
#include "foundation/Task.h"
#include "platform/RGBABitmap.h"
#include "platform/TextRecognizer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

// One recognised observation before reading order: the chosen reading, trimmed and never
// empty, its box (normalised, origin at the bottom left) and its confidence.
struct RecognizedLineCandidate {
    std::string text;
    foundation::Rect boundingBox{};
    float confidence = 0;

    bool operator==(const RecognizedLineCandidate&) const = default;
};

// Reads the visible text of a bitmap image: scales it down to `maxImageDimension`, recognises
// it within 10 seconds, puts the lines into reading order (rows top to bottom, left to right
// within a row), drops unusable lines and those echoing the field text, and caps the result
// at `maxRecognizedLines` lines and `maxRecognizedCharacters` characters.
struct ScreenTextExtractor {
    int64_t maxImageDimension = 1100;
    // Below 1 the result has no lines.
    int64_t maxRecognizedLines = 40;
    int64_t maxRecognizedCharacters = 2000;
    // Extra vocabulary for the recognizer's language correction.
    std::vector<std::string> customWords;
    std::shared_ptr<platform::TextRecognizer> recognizer;

    // The settings of copied images: 1200 pixels, 40 lines, 1200 characters, "Quillora".
    static ScreenTextExtractor forClipboardImages(std::shared_ptr<platform::TextRecognizer> recognizer);

    // The recognised lines joined by line feeds and capped (not trimmed: a cut may end in a line
    // feed). Lines of the field text are not repeated. Awaited on the main thread; recognition
    // runs on the background work queue. Throws ScreenTextExtractionError: ocrFailed when
    // recognition fails, takes longer than 10 seconds or the calling task is cancelled (the call
    // returns only after the recognizer has returned), noRecognizedText when no usable text is
    // left.
    foundation::Task<std::string> recognizeText(platform::RGBABitmap image,
                                                std::optional<std::string> fieldText = std::nullopt) const;

    // The image with its longer side at most `maxImageDimension` pixels (truncated, at least 1
    // pixel a side), averaged down; unchanged when it is no larger or cannot be scaled.
    static platform::RGBABitmap downsampled(platform::RGBABitmap image, int64_t maxImageDimension);
    // The first reading of confidence 0.4 or more among the three best, else the best one;
    // none when that trims to nothing.
    static std::optional<RecognizedLineCandidate> lineCandidate(const platform::RecognizedTextObservation& observation);
    // One line per row of candidates, rows from the top of the image down.
    static std::vector<OCRTextHygiene::Line> orderedLines(
        const std::vector<platform::RecognizedTextObservation>& observations);
    // The row's texts joined by single blanks with the mean confidence; none when blank.
    static std::optional<OCRTextHygiene::Line> mergedRowLine(const std::vector<RecognizedLineCandidate>& row);

    bool operator==(const ScreenTextExtractor&) const = default;

private:
    static foundation::Task<std::string> extract(ScreenTextExtractor extractor, platform::RGBABitmap image,
                                                 std::optional<std::string> fieldText);
};

}  // namespace quillora
