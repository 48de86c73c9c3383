#include "platform/linux/X11ScreenCapture.h"

#include "platform/linux/LinuxScreens.h"

#include <QImage>

#include <algorithm>
#include <cmath>

#include <xcb/composite.h>
#include <xcb/xcb.h>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
    if (compositeAvailable()) {
        followActiveWindow();
    }
    watch_ = std::make_unique<X11ActiveWindowWatch>(display_, executor, [this] {
        if (compositeAvailable()) {
            followActiveWindow();
        }
    });
}

bool X11ScreenCapture::compositeAvailable()
{
    if (!composite_ && display_.isConnected()) {
        // Named window pixmaps need version 0.2. A server that does not answer is asked again.
        if (display_.extension(xcb_composite_id) == nullptr) {
            if (display_.isResponsive()) {
                composite_ = false;
            }
        } else if (const auto version = display_.await(xcb_composite_query_version(display_.connection(), 0, 2),
                                                       xcb_composite_query_version_reply)) {
            composite_ = version->major_version > 0 || version->minor_version >= 2;
        }
    }
    return composite_.value_or(false);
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
    xcb_connection_t* connection = display_.connection();
    const auto redirected = xcb_composite_redirect_window_checked(connection, static_cast<xcb_window_t>(window),
                                                                  XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // Redirecting copies what the screen showed there, other windows' ink included: the window
    // paints itself afresh.
    xcb_clear_area(connection, 1, static_cast<xcb_window_t>(window), 0, 0, 0, 0);
    redirected_ = display_.replies().check(redirected).outcome == X11BoundedReplies::Outcome::replied ? window : 0;
}

void X11ScreenCapture::giveBack()
{
    if (redirected_ != 0 && display_.isConnected()) {
        const XWindowId window = redirected_;
        redirected_ = 0;
        // A window that is gone has given itself back: its error is of no interest.
        display_.replies().check(xcb_composite_unredirect_window_checked(
            display_.connection(), static_cast<xcb_window_t>(window), XCB_COMPOSITE_REDIRECT_AUTOMATIC));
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
        content.windows.push_back(shareableWindow(entry));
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
    if (!compositeAvailable()) {
        completion(std::nullopt, captureError("The display cannot record single windows (no Composite extension)."));
        return;
    }
    followActiveWindow();
    const XWindowId target = window.windowID;
    xcb_connection_t* connection = display_.connection();
    const auto attributesCookie = xcb_get_window_attributes(connection, static_cast<xcb_window_t>(target));
    const auto geometryCookie = xcb_get_geometry(connection, static_cast<xcb_window_t>(target));
    const auto attributes = display_.await(attributesCookie, xcb_get_window_attributes_reply);
    const auto geometry = display_.await(geometryCookie, xcb_get_geometry_reply);
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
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
    const int width = geometry->width;
    const int height = geometry->height;
    const int readX = std::clamp(sourceX, 0, width);
    const int readY = std::clamp(sourceY, 0, height);
    const int readWidth = std::clamp(sourceX + sourceWidth, 0, width) - readX;
    const int readHeight = std::clamp(sourceY + sourceHeight, 0, height) - readY;

    QImage source(sourceWidth, sourceHeight, QImage::Format_RGBA8888_Premultiplied);
    source.fill(Qt::transparent);
    if (readWidth > 0 && readHeight > 0) {
        const xcb_pixmap_t pixmap = xcb_generate_id(connection);
        xcb_composite_name_window_pixmap(connection, static_cast<xcb_window_t>(target), pixmap);
        const auto imageCookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap,
                                               static_cast<std::int16_t>(readX), static_cast<std::int16_t>(readY),
                                               static_cast<std::uint16_t>(readWidth),
                                               static_cast<std::uint16_t>(readHeight), ~0U);
        xcb_free_pixmap(connection, pixmap);
        const auto read = display_.await(imageCookie, xcb_get_image_reply);
        // The window's visual gives the image's pixel layout and colour masks.
        XVisualInfo wanted{};
        wanted.visualid = attributes->visual;
        int found = 0;
        XVisualInfo* visual = read ? XGetVisualInfo(display_.native(), VisualIDMask, &wanted, &found) : nullptr;
        XImage* image = visual != nullptr
                            ? XCreateImage(display_.native(), visual->visual, read->depth, ZPixmap, 0,
                                           reinterpret_cast<char*>(xcb_get_image_data(read.get())),
                                           static_cast<unsigned>(readWidth), static_cast<unsigned>(readHeight), 32, 0)
                            : nullptr;
        if (image == nullptr ||
            static_cast<std::int64_t>(image->bytes_per_line) * readHeight > xcb_get_image_data_length(read.get())) {
            if (image != nullptr) {
                image->data = nullptr;  // the reply's
                XDestroyImage(image);
            }
            if (visual != nullptr) {
                XFree(visual);
            }
            completion(std::nullopt, captureError("The window is no longer on the screen."));
            return;
        }
        for (int y = 0; y < readHeight; ++y) {
            auto* row = source.scanLine(readY - sourceY + y) + static_cast<std::ptrdiff_t>(readX - sourceX) * 4;
            for (int x = 0; x < readWidth; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                row[4 * x] = channel(pixel, visual->red_mask);
                row[4 * x + 1] = channel(pixel, visual->green_mask);
                row[4 * x + 2] = channel(pixel, visual->blue_mask);
                row[4 * x + 3] = 255;
            }
        }
        image->data = nullptr;  // the reply's
        XDestroyImage(image);
        XFree(visual);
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
