#include "context/ScreenTextExtractor.h"

#include "app/diagnostics/DiagnosticRedactor.h"
#include "foundation/CancellationToken.h"
#include "foundation/Continuation.h"
#include "foundation/Text.h"
#include "foundation/WorkQueue.h"
#include "platform/BitmapScaling.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace quillora {

namespace {

using platform::RecognizedTextObservation;

constexpr double recognitionTimeLimitSeconds = 10;

// Sorts with a rule that need not be a strict weak order (the same-row test is not
// transitive): a bottom-up merge sort touches only indices inside the list whatever the rule
// answers, and keeps the order of items the rule does not tell apart.
template <class T, class Before>
void mergeSort(std::vector<T>& items, const Before& before)
{
    const size_t count = items.size();
    std::vector<T> merged(count);
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t left = 0; left < count; left += 2 * width) {
            const size_t middle = std::min(left + width, count);
            const size_t right = std::min(left + 2 * width, count);
            size_t i = left;
            size_t j = middle;
            size_t k = left;
            while (i < middle && j < right) {
                merged[k++] = before(items[j], items[i]) ? std::move(items[j++]) : std::move(items[i++]);
            }
            while (i < middle) {
                merged[k++] = std::move(items[i++]);
            }
            while (j < right) {
                merged[k++] = std::move(items[j++]);
            }
        }
        items.swap(merged);
    }
}

bool onSameRow(const foundation::Rect& a, const foundation::Rect& b)
{
    const double dy = std::abs(a.midY() - b.midY());
    const double height = std::max({std::abs(a.height), std::abs(b.height), 0.001});
    return dy <= 0.65 * height;
}

foundation::Task<std::vector<RecognizedTextObservation>> recognition(
    std::shared_ptr<platform::TextRecognizer> recognizer, platform::RGBABitmap image,
    platform::TextRecognitionOptions options, int64_t maxImageDimension)
{
    // Scaling a large copied image takes a while: it runs with the recognition, off the main
    // thread.
    co_return co_await foundation::WorkQueue::background().perform(
        [recognizer = std::move(recognizer), image = std::move(image), options = std::move(options),
         maxImageDimension]() mutable {
            const platform::RGBABitmap prepared = ScreenTextExtractor::downsampled(std::move(image), maxImageDimension);
            return recognizer->recognize(prepared, options, foundation::currentCancellationToken());
        });
}

foundation::Task<void> timeLimit()
{
    co_await foundation::sleepFor(recognitionTimeLimitSeconds);
    throw ScreenTextExtractionError::ocrFailed("OCR timed out after " +
                                               std::to_string(static_cast<int>(recognitionTimeLimitSeconds)) + "s");
}

// Resumes `first` with `index` once `task` has ended, however it ended.
template <class T>
foundation::Task<void> reportEnd(foundation::Task<T> task, foundation::Continuation<int> first, int index)
{
    try {
        co_await task;
    } catch (...) {
    }
    first.resume(index);
}

}  // namespace

ScreenTextExtractor ScreenTextExtractor::forClipboardImages(std::shared_ptr<platform::TextRecognizer> recognizer)
{
    return {1200, 40, 1200, {"Quillora"}, std::move(recognizer)};
}

foundation::Task<std::string> ScreenTextExtractor::recognizeText(platform::RGBABitmap image,
                                                                 std::optional<std::string> fieldText) const
{
    return extract(*this, std::move(image), std::move(fieldText));
}

foundation::Task<std::string> ScreenTextExtractor::extract(ScreenTextExtractor extractor, platform::RGBABitmap image,
                                                           std::optional<std::string> fieldText)
{
    std::vector<RecognizedTextObservation> observations;
    try {
        if (!extractor.recognizer) {
            throw ScreenTextExtractionError::ocrFailed("No text recognizer is installed.");
        }
        platform::TextRecognitionOptions options;
        options.recognitionLevel = platform::TextRecognitionLevel::accurate;
        options.usesLanguageCorrection = true;
        options.minimumTextHeight = 0.01;
        if (!extractor.customWords.empty()) {
            options.customWords = extractor.customWords;
        }

        // Two children race: the recognition and the time limit. The first to end decides; the
        // other is cancelled and awaited, so that the recognizer has returned before this does.
        const foundation::Task<std::vector<RecognizedTextObservation>> recognizing =
            recognition(extractor.recognizer, std::move(image), std::move(options), extractor.maxImageDimension);
        const foundation::Task<void> timer = timeLimit();
        const foundation::CancellationRegistration forwarding =
            foundation::currentCancellationToken().onCancel([recognizing, timer] {
                recognizing.cancel();
                timer.cancel();
            });
        const int first = co_await foundation::withContinuation<int>([&](foundation::Continuation<int> continuation) {
            reportEnd(recognizing, continuation, 0);
            reportEnd(timer, continuation, 1);
        });
        if (first == 0) {
            timer.cancel();
        } else {
            recognizing.cancel();
        }
        try {
            if (first == 0) {
                co_await timer;
            } else {
                co_await recognizing;
            }
        } catch (...) {
        }
        if (first == 1) {
            timer.value();
        }
        observations = recognizing.value();
    } catch (const ScreenTextExtractionError&) {
        throw;
    } catch (const std::exception& error) {
        throw ScreenTextExtractionError::ocrFailed(
            DiagnosticRedactor::redactLocalPaths(DiagnosticRedactor::redact(error.what())));
    } catch (...) {
        throw ScreenTextExtractionError::ocrFailed("Text recognition failed.");
    }

    const std::vector<std::string> usable =
        OCRTextHygiene::usableLineTexts(orderedLines(observations), fieldText, 4, 0.4f, 0.2, 0.5);
    std::string joined;
    const size_t kept = extractor.maxRecognizedLines < 1
                            ? 0
                            : std::min(usable.size(), static_cast<size_t>(extractor.maxRecognizedLines));
    for (size_t index = 0; index < kept; ++index) {
        if (index > 0) {
            joined += '\n';
        }
        joined += usable[index];
    }
    std::string text =
        foundation::text::prefix(joined, static_cast<size_t>(std::max<int64_t>(0, extractor.maxRecognizedCharacters)));
    if (foundation::text::trim(text).empty()) {
        throw ScreenTextExtractionError::noRecognizedText();
    }
    co_return text;
}

platform::RGBABitmap ScreenTextExtractor::downsampled(platform::RGBABitmap image, int64_t maxImageDimension)
{
    const int64_t longerSide = std::max(image.width, image.height);
    if (maxImageDimension >= longerSide || longerSide < 1) {
        return image;
    }
    const double scale = static_cast<double>(maxImageDimension) / static_cast<double>(longerSide);
    const auto width = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(image.width) * scale));
    const auto height = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(image.height) * scale));
    std::optional<platform::RGBABitmap> scaled =
        platform::scaledBitmap(image, width, height, platform::InterpolationQuality::medium);
    return scaled ? std::move(*scaled) : std::move(image);
}

std::optional<RecognizedLineCandidate> ScreenTextExtractor::lineCandidate(const RecognizedTextObservation& observation)
{
    if (observation.topCandidates.empty()) {
        return std::nullopt;
    }
    const size_t considered = std::min<size_t>(3, observation.topCandidates.size());
    const auto end = observation.topCandidates.begin() + static_cast<std::ptrdiff_t>(considered);
    auto chosen =
        std::find_if(observation.topCandidates.begin(), end,
                     [](const platform::RecognizedTextCandidate& candidate) { return candidate.confidence >= 0.4f; });
    if (chosen == end) {
        chosen = observation.topCandidates.begin();
    }
    std::string text = foundation::text::trim(chosen->string);
    if (text.empty()) {
        return std::nullopt;
    }
    return RecognizedLineCandidate{std::move(text), observation.boundingBox, chosen->confidence};
}

std::vector<OCRTextHygiene::Line> ScreenTextExtractor::orderedLines(
    const std::vector<RecognizedTextObservation>& observations)
{
    std::vector<RecognizedLineCandidate> candidates;
    for (const RecognizedTextObservation& observation : observations) {
        if (std::optional<RecognizedLineCandidate> candidate = lineCandidate(observation)) {
            candidates.push_back(std::move(*candidate));
        }
    }
    mergeSort(candidates, [](const RecognizedLineCandidate& a, const RecognizedLineCandidate& b) {
        if (onSameRow(a.boundingBox, b.boundingBox)) {
            if (a.boundingBox.minX() != b.boundingBox.minX()) {
                return a.boundingBox.minX() < b.boundingBox.minX();
            }
            return a.confidence > b.confidence;
        }
        return a.boundingBox.midY() > b.boundingBox.midY();
    });

    // Each candidate joins the first row whose opening member is on its row.
    std::vector<std::vector<RecognizedLineCandidate>> rows;
    for (RecognizedLineCandidate& candidate : candidates) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& members) {
            return onSameRow(members.front().boundingBox, candidate.boundingBox);
        });
        if (row == rows.end()) {
            rows.push_back({std::move(candidate)});
        } else {
            row->push_back(std::move(candidate));
        }
    }
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [](const auto& a, const auto& b) { return a.boundingBox.minX() < b.boundingBox.minX(); });
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.front().boundingBox.midY() > b.front().boundingBox.midY();
    });

    std::vector<OCRTextHygiene::Line> lines;
    for (const auto& row : rows) {
        if (std::optional<OCRTextHygiene::Line> line = mergedRowLine(row)) {
            lines.push_back(std::move(*line));
        }
    }
    return lines;
}

std::optional<OCRTextHygiene::Line> ScreenTextExtractor::mergedRowLine(const std::vector<RecognizedLineCandidate>& row)
{
    std::string joined;
    float confidenceSum = 0;
    for (const RecognizedLineCandidate& member : row) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += member.text;
        confidenceSum += member.confidence;
    }
    std::string text = OCRTextHygiene::normalizedWhitespace(joined);
    if (text.empty()) {
        return std::nullopt;
    }
    return OCRTextHygiene::Line{std::move(text), confidenceSum / static_cast<float>(row.size())};
}

}  // namespace quillora
