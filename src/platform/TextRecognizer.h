#pragma once

#include "foundation/CancellationToken.h"
#include "foundation/Geometry.h"
#include "foundation/Polymorphic.h"
#include "platform/RGBABitmap.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillora::platform {

// How much effort recognition spends: quick and rough, or slower with fewer misreadings.
enum class TextRecognitionLevel { fast, accurate };

// What one recognition is asked to do.
struct TextRecognitionOptions {
    TextRecognitionLevel recognitionLevel = TextRecognitionLevel::accurate;
    // Whether the recognizer corrects its readings towards words of its language.
    bool usesLanguageCorrection = true;
    // Text lower than this share of the image height is left out (0 keeps everything).
    double minimumTextHeight = 0;
    // Extra words for the language correction; none keeps the recognizer's own vocabulary.
    std::optional<std::vector<std::string>> customWords;

    bool operator==(const TextRecognitionOptions&) const = default;
};

// One reading of a piece of text, with the recognizer's confidence in it from 0 to 1.
struct RecognizedTextCandidate {
    std::string string;
    float confidence = 0;

    bool operator==(const RecognizedTextCandidate&) const = default;
};

// A piece of text (usually one line) that recognition found.
struct RecognizedTextObservation {
    // At most three readings, the best first.
    std::vector<RecognizedTextCandidate> topCandidates;
    // Where it lies, normalised to 0 ... 1 on both axes with the origin at the bottom left of
    // the image (a larger y is higher up).
    foundation::Rect boundingBox{};

    bool operator==(const RecognizedTextObservation&) const = default;
};

// Why recognition failed; what() is the description.
class TextRecognitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// On-device text recognition of a bitmap image.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the services that read text from images.
//
// Contract: recognize() is called on worker threads (never the main thread, since it takes
// long), possibly on several at once. It answers the observations in the recognizer's order,
// or throws TextRecognitionError. Once `cancellation` is cancelled it ends promptly by
// throwing (foundation::CancellationError or TextRecognitionError).
class TextRecognizer : public foundation::Polymorphic {
public:
    virtual std::vector<RecognizedTextObservation> recognize(const RGBABitmap& image,
                                                             const TextRecognitionOptions& options,
                                                             foundation::CancellationToken cancellation) = 0;
};

}  // namespace quillora::platform
