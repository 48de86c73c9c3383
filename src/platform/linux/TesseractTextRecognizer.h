#pragma once

#include "platform/TextRecognizer.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace tesseract {
class TessBaseAPI;
}

namespace quillora::platform {

// Text recognition with Tesseract's LSTM engine and its English data ("eng.traineddata").
//
// One observation per text line, with one reading (Tesseract offers no alternative lines)
// whose confidence is the line's confidence / 100; lines lower than the minimum text height
// are left out. Custom words reach the engine as its user-words file; without language
// correction the engine's word lists are not loaded. Tesseract has one recognition level, so
// the requested level changes nothing. Cancellation stops the engine through its progress
// monitor. Each thread that recognises gets engines of its own (one per vocabulary),
// initialised on first use and reused, so that several threads recognise at once; the
// recognizer owns them, so they end with it and never outlive the library's own caches.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    // `dataFolder` holds the language data; none: $TESSDATA_PREFIX when set, else the first
    // of the system's data folders that holds English data.
    explicit TesseractTextRecognizer(std::optional<std::filesystem::path> dataFolder = std::nullopt);
    ~TesseractTextRecognizer() override;

    const std::filesystem::path& dataFolder() const { return dataFolder_; }

    // Throws TextRecognitionError naming the missing data when the folder lacks the English
    // data or the engine cannot start.
    std::vector<RecognizedTextObservation> recognize(const RGBABitmap& image, const TextRecognitionOptions& options,
                                                     foundation::CancellationToken cancellation) override;

    struct EngineDeleter {
        void operator()(tesseract::TessBaseAPI* engine) const;
    };
    using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

private:
    // This thread's engine for the options' vocabulary, started on first use.
    tesseract::TessBaseAPI& threadEngine(const TextRecognitionOptions& options);

    std::filesystem::path dataFolder_;
    std::mutex enginesMutex_;
    // By thread and vocabulary; an engine is used only by its own thread.
    std::map<std::pair<std::thread::id, std::string>, Engine> engines_;
};

}  // namespace quillora::platform
