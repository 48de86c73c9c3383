#include "context/ScreenCaptureWindowScreenshotService.h"

#include "app/diagnostics/DiagnosticRedactor.h"
#include "foundation/Continuation.h"
#include "foundation/MainExecutor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

namespace quillora {

namespace {

using foundation::Rect;

// The capture framework's description as the user may see it: no private text, no paths.
WindowScreenshotError redactedFailure(std::string_view description)
{
    return WindowScreenshotError::captureFailed(
        DiagnosticRedactor::redactLocalPaths(DiagnosticRedactor::redact(description)));
}

// Whether two rectangles share a point; touching edges count, so that a caret of no width
// still meets the window it sits in.
bool meets(const Rect& a, const Rect& b)
{
    return std::max(a.minX(), b.minX()) <= std::min(a.maxX(), b.maxX()) &&
           std::max(a.minY(), b.minY()) <= std::min(a.maxY(), b.maxY());
}

double area(const Rect& rect) { return (rect.maxX() - rect.minX()) * (rect.maxY() - rect.minY()); }

// The smallest rectangle of whole points that holds `rect`.
Rect integral(const Rect& rect)
{
    const double left = std::floor(rect.minX());
    const double top = std::floor(rect.minY());
    return {left, top, std::ceil(rect.maxX()) - left, std::ceil(rect.maxY()) - top};
}

// Waits for the one completion of a capture request, which may come on any thread: its value,
// else its error as captureFailed with the description redacted, else captureFailed(`nothing`).
// A request that fails to start or drops its completion fails the same way.
template <class T, class Request>
foundation::Task<T> completion(Request request, std::string nothing)
{
    std::optional<T> value;
    try {
        value = co_await foundation::withContinuation<T>([&](foundation::Continuation<T> continuation) {
            request(
                [continuation, nothing](std::optional<T> answer, std::optional<platform::ScreenCaptureError> error) {
                    if (error) {
                        continuation.fail(redactedFailure(error->localizedDescription));
                    } else if (!answer) {
                        continuation.fail(WindowScreenshotError::captureFailed(nothing));
                    } else {
                        continuation.resume(std::move(*answer));
                    }
                });
        });
    } catch (const WindowScreenshotError&) {
        throw;
    } catch (const std::exception& error) {
        throw redactedFailure(error.what());
    }
    co_return std::move(*value);
}

int64_t pixels(double scale, double points)
{
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(scale * points)));
}

}  // namespace

foundation::Task<CalibrationCrop> ScreenCaptureWindowScreenshotService::captureCalibrationCrop(
    FocusedInputContext context)
{
    return calibrationCrop(services_, {context.processIdentifier, context.caretRect, context.inputFrameRect});
}

foundation::Task<FrontmostWindowRegion> ScreenCaptureWindowScreenshotService::captureFrontmostWindowRegion(
    FocusedInputSnapshot snapshot, int64_t referenceDimension)
{
    return region(services_, {snapshot.processIdentifier, snapshot.caretRect, snapshot.inputFrameRect},
                  referenceDimension);
}

foundation::Task<FrontmostWindowRegion> ScreenCaptureWindowScreenshotService::region(Services services, Field field,
                                                                                     int64_t referenceDimension)
{
    const platform::ShareableWindow window = co_await preflight(services, field);
    const Rect rect = regionCropRect(field.caretRect, field.inputFrameRect, window.frame, referenceDimension,
                                     services.screens->screens());
    platform::RGBABitmap image = co_await capture(services, window, rect);
    co_return FrontmostWindowRegion{std::move(image), window.title};
}

foundation::Task<CalibrationCrop> ScreenCaptureWindowScreenshotService::calibrationCrop(Services services, Field field)
{
    const platform::ShareableWindow window = co_await preflight(services, field);
    const Rect& caret = field.caretRect;
    const double lineHeight = std::max(caret.maxY() - caret.minY(), 16.0);
    const double frameWidth = field.inputFrameRect ? field.inputFrameRect->maxX() - field.inputFrameRect->minX()
                                                   : 240.0;
    const double width = std::clamp(frameWidth, 160.0, 420.0);
    const Rect requested{caret.midX() - width / 2, caret.midY() - 2 * lineHeight, width, 4 * lineHeight};
    const std::optional<Rect> visible =
        flipRectToTopLeftScreenSpace(services.screens->screens(), requested).intersection(window.frame);
    if (!visible || visible->width <= 8 || visible->height <= 8) {
        throw WindowScreenshotError::captureFailed("Calibration crop was empty.");
    }
    platform::RGBABitmap image = co_await capture(services, window, *visible);
    co_return CalibrationCrop{std::move(image), requested};
}

foundation::Task<platform::ShareableWindow> ScreenCaptureWindowScreenshotService::preflight(Services services,
                                                                                            Field field)
{
    foundation::assertMainThread();
    if (!services.capture->hasScreenCaptureAccess()) {
        throw WindowScreenshotError::screenRecordingPermissionMissing();
    }
    const std::optional<platform::RunningApplication> frontmost = services.workspace->frontmostApplication();
    if (!frontmost || frontmost->processIdentifier != field.processIdentifier) {
        throw WindowScreenshotError::noVisibleWindowForProcess(field.processIdentifier);
    }
    const platform::ShareableContent content = co_await currentShareableContent(services);
    std::vector<platform::ShareableWindow> windows;
    for (const platform::ShareableWindow& window : content.windows) {
        if (window.owningProcessIdentifier == field.processIdentifier && window.isOnScreen) {
            windows.push_back(window);
        }
    }
    std::optional<platform::ShareableWindow> best =
        bestWindow(field.caretRect, field.inputFrameRect, windows, services.screens->screens());
    if (!best) {
        throw WindowScreenshotError::noVisibleWindowForProcess(field.processIdentifier);
    }
    co_return std::move(*best);
}

foundation::Task<platform::ShareableContent> ScreenCaptureWindowScreenshotService::currentShareableContent(
    Services services)
{
    return completion<platform::ShareableContent>(
        [capture = services.capture](platform::ShareableContentCompletion done) {
            capture->shareableContent(std::move(done));
        },
        "The windows on the screen could not be listed.");
}

foundation::Task<platform::RGBABitmap> ScreenCaptureWindowScreenshotService::capture(Services services,
                                                                                     platform::ShareableWindow window,
                                                                                     Rect rect)
{
    const double scale = backingScaleFactor(rect, services.screens->screens(), services.screens->mainScreen());
    const Rect source{rect.minX() - window.frame.minX(), rect.minY() - window.frame.minY(), rect.maxX() - rect.minX(),
                      rect.maxY() - rect.minY()};
    return completion<platform::RGBABitmap>(
        [capture = services.capture, window = std::move(window), source, width = pixels(scale, source.width),
         height = pixels(scale, source.height)](platform::CaptureImageCompletion done) {
            capture->captureImage(window, source, width, height, std::move(done));
        },
        "The screen capture returned no image.");
}

std::optional<platform::ShareableWindow> ScreenCaptureWindowScreenshotService::bestWindow(
    const Rect& caretRect, const std::optional<Rect>& inputFrameRect,
    const std::vector<platform::ShareableWindow>& windows, const std::vector<platform::Screen>& screens)
{
    const Rect caret = flipRectToTopLeftScreenSpace(screens, caretRect);
    const std::optional<Rect> inputFrame =
        inputFrameRect ? std::optional(flipRectToTopLeftScreenSpace(screens, *inputFrameRect)) : std::nullopt;
    const foundation::Point reference = inputFrame ? inputFrame->center() : caret.center();
    const auto matches = [&](const WindowScreenshotCandidate& candidate) {
        return candidate.frame.contains(reference) || (inputFrame && meets(candidate.frame, *inputFrame)) ||
               meets(candidate.frame, caret);
    };
    // A strict weak order: the ranks compared in turn, the window number last.
    const auto before = [&](const WindowScreenshotCandidate& a, const WindowScreenshotCandidate& b) {
        if (const bool matchA = matches(a), matchB = matches(b); matchA != matchB) {
            return matchA;
        }
        if ((a.layer == 0) != (b.layer == 0)) {
            return a.layer == 0;
        }
        if (a.isActive != b.isActive) {
            return a.isActive;
        }
        if (area(a.frame) != area(b.frame)) {
            return area(a.frame) > area(b.frame);
        }
        return a.windowID < b.windowID;
    };
    std::optional<WindowScreenshotCandidate> best;
    const platform::ShareableWindow* bestWindow = nullptr;
    for (const platform::ShareableWindow& window : windows) {
        const WindowScreenshotCandidate candidate{window.windowID, window.frame, window.isOnScreen, window.isActive,
                                                  window.layer};
        const double width = candidate.frame.maxX() - candidate.frame.minX();
        const double height = candidate.frame.maxY() - candidate.frame.minY();
        if (!candidate.isOnScreen || width < 200 || height < 120) {
            continue;
        }
        if (!best || before(candidate, *best)) {
            best = candidate;
            bestWindow = &window;
        }
    }
    return bestWindow ? std::optional(*bestWindow) : std::nullopt;
}

Rect ScreenCaptureWindowScreenshotService::regionCropRect(const Rect& caretRect,
                                                          const std::optional<Rect>& inputFrameRect,
                                                          const Rect& windowFrame, int64_t referenceDimension,
                                                          const std::vector<platform::Screen>& screens)
{
    const double windowWidth = windowFrame.maxX() - windowFrame.minX();
    const double windowHeight = windowFrame.maxY() - windowFrame.minY();
    double width = 0;
    double left = 0;
    Rect reference;
    if (inputFrameRect && !inputFrameRect->isEmpty()) {
        reference = flipRectToTopLeftScreenSpace(screens, *inputFrameRect);
        width = std::min(windowWidth, reference.maxX() - reference.minX() + 200);
        left = reference.minX() - 100;
    } else {
        reference = flipRectToTopLeftScreenSpace(screens, caretRect);
        width = std::min(windowWidth, static_cast<double>(referenceDimension) + 200);
        left = reference.midX() - width / 2;
    }
    const double height = std::min(windowHeight, 600.0);
    const double top = reference.minY() - height;
    const double x = std::min(std::max(left, windowFrame.minX()), windowFrame.maxX() - width);
    const double y = std::min(std::max(top, windowFrame.minY()), windowFrame.maxY() - height);
    return integral({x, y, width, height});
}

double ScreenCaptureWindowScreenshotService::backingScaleFactor(const Rect& rect,
                                                                const std::vector<platform::Screen>& screens,
                                                                const std::optional<platform::Screen>& mainScreen)
{
    const foundation::Point centre = flipRectToTopLeftScreenSpace(screens, rect).center();
    for (const platform::Screen& screen : screens) {
        if (screen.frame.contains(centre)) {
            return screen.backingScaleFactor;
        }
    }
    return mainScreen ? mainScreen->backingScaleFactor : 2.0;
}

}  // namespace quillora
