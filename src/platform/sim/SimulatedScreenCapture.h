#pragma once

#include "platform/ScreenCapture.h"
#include "platform/WindowList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillora::platform {

// Screen capture of the simulated desktop. The windows, their owners, layers, frames, titles
// and flags come from its window list (a list that cannot be copied answers nothing). A
// window's pixels are the bitmap the test sets for it, stretched over its frame, else opaque
// white; an image is the source rectangle of those pixels scaled to the output size. The test
// sets the access and the grant a request gives, and can make each kind of request fail, answer
// nothing, complete from a worker thread or wait until released. Every request is recorded.
// Main thread only (completions excepted).
class SimulatedScreenCapture final : public ScreenCapture {
public:
    // How the requests of one kind complete.
    struct Behaviour {
        // Fails with this description.
        std::optional<std::string> failure;
        // Completes with neither a value nor an error.
        bool answersNothing = false;
        // Completes on a thread of its own, after the call returned.
        bool fromWorkerThread = false;
        // Completes only when the test calls release().
        bool held = false;
    };
    struct ImageRequest {
        ShareableWindow window;
        foundation::Rect sourceRect;
        std::int64_t outputWidth = 0;
        std::int64_t outputHeight = 0;

        bool operator==(const ImageRequest&) const = default;
    };

    explicit SimulatedScreenCapture(WindowList& windowList) : windowList_(windowList) {}
    ~SimulatedScreenCapture() override;

    void setAccess(bool granted) { access_ = granted; }
    // What a request for the access grants (false: the user declines).
    void setGrantOnRequest(bool granted) { grantOnRequest_ = granted; }
    std::size_t accessRequestCount() const { return accessRequestCount_; }

    void setContentBehaviour(Behaviour behaviour) { contentBehaviour_ = std::move(behaviour); }
    void setImageBehaviour(Behaviour behaviour) { imageBehaviour_ = std::move(behaviour); }
    // The pixels of a window, covering its whole frame.
    void setWindowPixels(std::uint32_t windowID, RGBABitmap pixels);

    std::size_t contentRequestCount() const { return contentRequestCount_; }
    const std::vector<ImageRequest>& imageRequests() const { return imageRequests_; }
    // Completes the held requests, on this thread, in the order they were made; answers how
    // many there were.
    std::size_t release();

    bool hasScreenCaptureAccess() override;
    bool requestScreenCaptureAccess() override;
    void shareableContent(ShareableContentCompletion completion) override;
    void captureImage(const ShareableWindow& window, const foundation::Rect& sourceRect, std::int64_t outputWidth,
                      std::int64_t outputHeight, CaptureImageCompletion completion) override;

private:
    void deliver(const Behaviour& behaviour, std::function<void()> completion);
    std::optional<RGBABitmap> image(const ShareableWindow& window, const foundation::Rect& sourceRect,
                                    std::int64_t outputWidth, std::int64_t outputHeight) const;

    WindowList& windowList_;
    bool access_ = true;
    bool grantOnRequest_ = true;
    std::size_t accessRequestCount_ = 0;
    Behaviour contentBehaviour_;
    Behaviour imageBehaviour_;
    std::map<std::uint32_t, RGBABitmap> pixels_;
    std::size_t contentRequestCount_ = 0;
    std::vector<ImageRequest> imageRequests_;
    std::vector<std::function<void()>> held_;
    std::vector<std::thread> workers_;
};

}  // namespace quillora::platform
