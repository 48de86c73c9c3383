#include "platform/linux/X11ScreenCapture.h"

#include "platform/linux/LinuxScreens.h"

#include <QImage>

#include <algorithm>
#include <cmath>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace quillora::platform {

namespace {

ScreenCaptureError captureError(const std::string& description) { return {description}; }

// The sample of `pixel` under `mask`, scaled to 8 bits.
std::uint8_t channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1U) == 0) {
        ++shift;
    }
    const unsigned long maximum = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / maximum);
}

}  // namespace

X11ScreenCapture::X11ScreenCapture(X11Display& display, foundation::MainExecutor& executor)
    : display_(display), windows_(display), windowList_(display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 2;
    // Named window pixmaps need version 0.2.
    compositeAvailable_ = display_.isConnected() &&
                          XCompositeQueryExtension(display_.native(), &eventBase, &errorBase) &&
                          XCompositeQueryVersion(display_.native(), &major, &minor) && (major > 0 || minor >= 2);
    if (compositeAvailable_) {
        followActiveWindow();
        watch_ = std::make_unique<X11ActiveWindowWatch>(display_, executor, [this] { followActiveWindow(); });
    }
}

X11ScreenCapture::~X11ScreenCapture()
{
    watch_.reset();
    giveBack();
}

bool X11ScreenCapture::hasScreenCaptureAccess() { return display_.isConnected(); }

bool X11ScreenCapture::requestScreenCaptureAccess()
{
    accessRequested_ = true;
    return hasScreenCaptureAccess();
}

void X11ScreenCapture::followActiveWindow()
{
    const XWindowId active = windows_.activeWindow().value_or(0);
    if (active != redirected_) {
        giveBack();
        if (active != 0) {
            redirect(active);
        }
    }
}

void X11ScreenCapture::redirect(XWindowId window)
{
    const bool done = display_.trap([&](Display* native) {
        XCompositeRedirectWindow(native, window, CompositeRedirectAutomatic);
        // Redirecting copies what the screen showed there, other windows' ink included: the
        // window paints itself afresh.
        XClearArea(native, window, 0, 0, 0, 0, True);
    });
    redirected_ = done ? window : 0;
}

void X11ScreenCapture::giveBack()
{
    if (redirected_ != 0) {
        const XWindowId window = redirected_;
        redirected_ = 0;
        // A window that is gone has given itself back.
        display_.trap([&](Display* native) { XCompositeUnredirectWindow(native, window, CompositeRedirectAutomatic); });
    }
}

void X11ScreenCapture::shareableContent(ShareableContentCompletion completion)
{
    const auto entries = windowList_.onScreenWindows();
    if (!entries) {
        completion(std::nullopt, captureError("The display cannot be reached."));
        return;
    }
    ShareableContent content;
    for (const WindowListEntry& entry : *entries) {
        ShareableWindow window;
        window.windowID = static_cast<std::uint32_t>(entry.number);
        window.frame = {entry.bounds.x.value_or(0), entry.bounds.y.value_or(0), entry.bounds.width.value_or(0),
                        entry.bounds.height.value_or(0)};
        window.isOnScreen = entry.isOnScreen;
        window.isActive = entry.isActive;
        window.layer = entry.layer;
        if (entry.ownerProcessIdentifier > 0) {
            window.owningProcessIdentifier = entry.ownerProcessIdentifier;
        }
        window.title = entry.title;
        content.windows.push_back(std::move(window));
    }
    completion(std::move(content), std::nullopt);
}

void X11ScreenCapture::captureImage(const ShareableWindow& window, const foundation::Rect& sourceRect,
                                    std::int64_t outputWidth, std::int64_t outputHeight,
                                    CaptureImageCompletion completion)
{
    if (outputWidth < 1 || outputHeight < 1 || sourceRect.isEmpty()) {
        completion(std::nullopt, captureError("The capture size is empty."));
        return;
    }
    auto output = RGBABitmap::make(outputWidth, outputHeight);
    if (!output) {
        completion(std::nullopt, captureError("The capture size is too large."));
        return;
    }
    if (!compositeAvailable_) {
        completion(std::nullopt, captureError("The display cannot record single windows (no Composite extension)."));
        return;
    }
    followActiveWindow();
    const XWindowId target = window.windowID;
    XWindowAttributes attributes{};
    if (!display_.trap([&](Display* native) { XGetWindowAttributes(native, target, &attributes); }) ||
        attributes.map_state != IsViewable) {
        completion(std::nullopt, captureError("The window is no longer on the screen."));
        return;
    }
    if (target != redirected_) {
        // Only a redirected window has pixels of its own. One redirected now holds what the
        // screen showed until it repaints; the active window is redirected again at the next
        // look.
        giveBack();
        redirect(target);
    }

    // The source in the window's pixels: the rectangle is in points from the top-left corner
    // of the frame, which the window manager's decoration may widen.
    const double scale = LinuxScreens::scaleFactor();
    const auto extents = display_.readCardinals(target, "_NET_FRAME_EXTENTS").value_or(std::vector<std::uint32_t>{});
    const double left = extents.size() == 4 ? extents[0] : 0;
    const double top = extents.size() == 4 ? extents[2] : 0;
    const int sourceX = static_cast<int>(std::lround(sourceRect.minX() * scale - left));
    const int sourceY = static_cast<int>(std::lround(sourceRect.minY() * scale - top));
    const int sourceWidth = std::max(1, static_cast<int>(std::lround(sourceRect.width * scale)));
    const int sourceHeight = std::max(1, static_cast<int>(std::lround(sourceRect.height * scale)));
    // What lies outside the window stays transparent.
    const int readX = std::clamp(sourceX, 0, attributes.width);
    const int readY = std::clamp(sourceY, 0, attributes.height);
    const int readWidth = std::clamp(sourceX + sourceWidth, 0, attributes.width) - readX;
    const int readHeight = std::clamp(sourceY + sourceHeight, 0, attributes.height) - readY;

    QImage source(sourceWidth, sourceHeight, QImage::Format_RGBA8888_Premultiplied);
    source.fill(Qt::transparent);
    if (readWidth > 0 && readHeight > 0) {
        XImage* image = nullptr;
        const bool read = display_.trap([&](Display* native) {
            const Pixmap pixmap = XCompositeNameWindowPixmap(native, target);
            image = XGetImage(native, pixmap, readX, readY, static_cast<unsigned>(readWidth),
                              static_cast<unsigned>(readHeight), AllPlanes, ZPixmap);
            XFreePixmap(native, pixmap);
        });
        if (!read || image == nullptr) {
            if (image != nullptr) {
                XDestroyImage(image);
            }
            completion(std::nullopt, captureError("The window is no longer on the screen."));
            return;
        }
        // An image of a pixmap carries no colour masks: they are the window's visual's.
        const Visual& visual = *attributes.visual;
        for (int y = 0; y < readHeight; ++y) {
            auto* row = source.scanLine(readY - sourceY + y) + static_cast<std::ptrdiff_t>(readX - sourceX) * 4;
            for (int x = 0; x < readWidth; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                row[4 * x] = channel(pixel, visual.red_mask);
                row[4 * x + 1] = channel(pixel, visual.green_mask);
                row[4 * x + 2] = channel(pixel, visual.blue_mask);
                row[4 * x + 3] = 255;
            }
        }
        XDestroyImage(image);
    }
    const QImage scaled = (sourceWidth == outputWidth && sourceHeight == outputHeight)
                              ? source
                              : source
                                    .scaled(static_cast<int>(outputWidth), static_cast<int>(outputHeight),
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < scaled.height(); ++y) {
        std::copy_n(scaled.constScanLine(y), static_cast<std::ptrdiff_t>(output->bytesPerRow()), output->pixel(0, y));
    }
    completion(std::move(output), std::nullopt);
}

}  // namespace quillora::platform
