#pragma once

#include "platform/TextRecognizer.h"

#include <filesystem>
#include <optional>

namespace quillora::platform {

// Text recognition with Tesseract's LSTM engine and its English data ("eng.traineddata").
//
// One observation per text line, with one reading (Tesseract offers no alternative lines)
// whose confidence is the line's confidence / 100; lines lower than the minimum text height
// are left out. Custom words reach the engine as its user-words file; without language
// correction the engine's word lists are not loaded. Tesseract has one recognition level, so
// the requested level changes nothing. Cancellation stops the engine through its progress
// monitor. Each worker thread keeps its own engines (one per data folder and vocabulary),
// initialised on first use and reused, so that several threads recognise at once.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    // `dataFolder` holds the language data; none: $TESSDATA_PREFIX when set, else the first
    // of the system's data folders that holds English data.
    explicit TesseractTextRecognizer(std::optional<std::filesystem::path> dataFolder = std::nullopt);

    const std::filesystem::path& dataFolder() const { return dataFolder_; }

    // Throws TextRecognitionError naming the missing data when the folder lacks the English
    // data or the engine cannot start.
    std::vector<RecognizedTextObservation> recognize(const RGBABitmap& image, const TextRecognitionOptions& options,
                                                     foundation::CancellationToken cancellation) override;

private:
    std::filesystem::path dataFolder_;
};

}  // namespace quillora::platform
