#include "platform/sim/SimulatedScreenCapture.h"

#include "foundation/MainExecutor.h"
#include "platform/BitmapScaling.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillora::platform {

namespace {

// The pixels of `image` under `rect` (pixels, clipped to the image); none when nothing is left.
std::optional<RGBABitmap> cropped(const RGBABitmap& image, double x, double y, double width, double height)
{
    const auto left = std::clamp<int64_t>(static_cast<int64_t>(std::floor(x)), 0, image.width);
    const auto top = std::clamp<int64_t>(static_cast<int64_t>(std::floor(y)), 0, image.height);
    const auto right = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(x + width)), 0, image.width);
    const auto bottom = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(y + height)), 0, image.height);
    std::optional<RGBABitmap> crop = RGBABitmap::make(right - left, bottom - top);
    if (!crop) {
        return std::nullopt;
    }
    for (int64_t row = top; row < bottom; ++row) {
        std::copy_n(image.pixel(left, row), static_cast<size_t>(crop->bytesPerRow()), crop->pixel(0, row - top));
    }
    return crop;
}

}  // namespace

SimulatedScreenCapture::~SimulatedScreenCapture()
{
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void SimulatedScreenCapture::setWindowPixels(std::uint32_t windowID, RGBABitmap pixels)
{
    pixels_.insert_or_assign(windowID, std::move(pixels));
}

std::size_t SimulatedScreenCapture::release()
{
    std::vector<std::function<void()>> held = std::exchange(held_, {});
    for (std::function<void()>& completion : held) {
        completion();
    }
    return held.size();
}

bool SimulatedScreenCapture::hasScreenCaptureAccess()
{
    foundation::assertMainThread();
    return access_;
}

bool SimulatedScreenCapture::requestScreenCaptureAccess()
{
    foundation::assertMainThread();
    ++accessRequestCount_;
    access_ = access_ || grantOnRequest_;
    return access_;
}

void SimulatedScreenCapture::shareableContent(ShareableContentCompletion completion)
{
    foundation::assertMainThread();
    ++contentRequestCount_;
    const Behaviour& behaviour = contentBehaviour_;
    std::optional<ShareableContent> content;
    std::optional<ScreenCaptureError> error;
    if (behaviour.failure) {
        error = ScreenCaptureError{*behaviour.failure};
    } else if (!behaviour.answersNothing) {
        if (const std::optional<std::vector<WindowListEntry>> entries = windowList_.onScreenWindows()) {
            content.emplace();
            for (const WindowListEntry& entry : *entries) {
                content->windows.push_back(shareableWindow(entry));
            }
        }
    }
    deliver(behaviour, [completion = std::move(completion), content = std::move(content), error = std::move(error)] {
        completion(content, error);
    });
}

void SimulatedScreenCapture::captureImage(const ShareableWindow& window, const foundation::Rect& sourceRect,
                                          std::int64_t outputWidth, std::int64_t outputHeight,
                                          CaptureImageCompletion completion)
{
    foundation::assertMainThread();
    imageRequests_.push_back({window, sourceRect, outputWidth, outputHeight});
    const Behaviour& behaviour = imageBehaviour_;
    std::optional<RGBABitmap> bitmap;
    std::optional<ScreenCaptureError> error;
    if (behaviour.failure) {
        error = ScreenCaptureError{*behaviour.failure};
    } else if (!behaviour.answersNothing) {
        bitmap = image(window, sourceRect, outputWidth, outputHeight);
        if (!bitmap) {
            error = ScreenCaptureError{"The window could not be captured."};
        }
    }
    deliver(behaviour, [completion = std::move(completion), bitmap = std::move(bitmap), error = std::move(error)] {
        completion(bitmap, error);
    });
}

void SimulatedScreenCapture::deliver(const Behaviour& behaviour, std::function<void()> completion)
{
    if (behaviour.held) {
        held_.push_back(std::move(completion));
    } else if (behaviour.fromWorkerThread) {
        workers_.emplace_back(std::move(completion));
    } else {
        completion();
    }
}

std::optional<RGBABitmap> SimulatedScreenCapture::image(const ShareableWindow& window,
                                                        const foundation::Rect& sourceRect, std::int64_t outputWidth,
                                                        std::int64_t outputHeight) const
{
    const auto scripted = pixels_.find(window.windowID);
    if (scripted == pixels_.end() || window.frame.isEmpty()) {
        std::optional<RGBABitmap> white = RGBABitmap::make(outputWidth, outputHeight);
        if (white) {
            std::fill(white->bytes.begin(), white->bytes.end(), uint8_t{255});
        }
        return white;
    }
    const RGBABitmap& pixels = scripted->second;
    const double scaleX = static_cast<double>(pixels.width) / window.frame.width;
    const double scaleY = static_cast<double>(pixels.height) / window.frame.height;
    const std::optional<RGBABitmap> crop = cropped(pixels, sourceRect.x * scaleX, sourceRect.y * scaleY,
                                                   sourceRect.width * scaleX, sourceRect.height * scaleY);
    return crop ? scaledBitmap(*crop, outputWidth, outputHeight, InterpolationQuality::medium) : std::nullopt;
}

}  // namespace quillora::platform
