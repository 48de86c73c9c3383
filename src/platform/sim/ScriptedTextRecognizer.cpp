#include "platform/sim/ScriptedTextRecognizer.h"

#include <chrono>
#include <utility>

namespace quillora::platform {

void ScriptedTextRecognizer::script(Response response)
{
    std::lock_guard lock(mutex_);
    responses_.push_back(std::move(response));
}

void ScriptedTextRecognizer::release()
{
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

std::vector<ScriptedTextRecognizer::Call> ScriptedTextRecognizer::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

bool ScriptedTextRecognizer::waitForCalls(std::size_t count, double timeoutSeconds) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                             [&] { return calls_.size() >= count; });
}

std::size_t ScriptedTextRecognizer::finishedCallCount() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

std::size_t ScriptedTextRecognizer::cancelledCallCount() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

std::vector<RecognizedTextObservation> ScriptedTextRecognizer::recognize(const RGBABitmap& image,
                                                                         const TextRecognitionOptions& options,
                                                                         foundation::CancellationToken cancellation)
{
    // Registered before the lock is taken: the handler runs at once when already cancelled.
    const foundation::CancellationRegistration registration = cancellation.onCancel([this] {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    calls_.push_back({image.width, image.height, options});
    Response response;
    if (!responses_.empty()) {
        response = std::move(responses_.front());
        responses_.pop_front();
    }
    changed_.notify_all();
    if (response.held) {
        changed_.wait(lock, [&] { return released_ || cancellation.isCancelled(); });
    }
    ++finished_;
    if (cancellation.isCancelled()) {
        ++cancelled_;
        changed_.notify_all();
        throw foundation::CancellationError();
    }
    changed_.notify_all();
    if (const std::string* description = std::get_if<std::string>(&response.outcome)) {
        throw TextRecognitionError(*description);
    }
    return std::get<std::vector<RecognizedTextObservation>>(std::move(response.outcome));
}

}  // namespace quillora::platform
