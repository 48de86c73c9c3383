#pragma once

#include "platform/TextRecognizer.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace quillora::platform {

// A text recognizer that answers each call with the next scripted response (no observations
// once the script is used up): observations, or an error with a description, either at once
// or held until the test releases it. A held call ends by throwing CancellationError as soon
// as it is cancelled. Every call is recorded with the size of its bitmap and its options.
// Thread-safe: calls come from workers while the test scripts and waits on the main thread.
class ScriptedTextRecognizer final : public TextRecognizer {
public:
    struct Response {
        std::variant<std::vector<RecognizedTextObservation>, std::string> outcome;
        bool held = false;
    };
    struct Call {
        std::int64_t width = 0;
        std::int64_t height = 0;
        TextRecognitionOptions options;

        bool operator==(const Call&) const = default;
    };

    static Response observations(std::vector<RecognizedTextObservation> observations, bool held = false)
    {
        return {std::move(observations), held};
    }
    static Response error(std::string description, bool held = false) { return {std::move(description), held}; }

    void script(Response response);
    // Lets the held calls (and those yet to come with a held response) answer.
    void release();

    std::vector<Call> calls() const;
    // Blocks until `count` calls have started, at most `timeoutSeconds` of real time; false
    // when they did not.
    bool waitForCalls(std::size_t count, double timeoutSeconds = 30) const;
    // How many calls have returned or thrown, and how many of them ended by cancellation.
    std::size_t finishedCallCount() const;
    std::size_t cancelledCallCount() const;

    std::vector<RecognizedTextObservation> recognize(const RGBABitmap& image, const TextRecognitionOptions& options,
                                                     foundation::CancellationToken cancellation) override;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Response> responses_;
    std::vector<Call> calls_;
    bool released_ = false;
    std::size_t finished_ = 0;
    std::size_t cancelled_ = 0;
};

}  // namespace quillora::platform
