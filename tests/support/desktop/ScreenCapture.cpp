#include "support/desktop/ScreenCapture.h"

#include <QDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillora::testing {

QImage captureRootRegion(int x, int y, int width, int height)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return {};
    }
    QImage image;
    if (XImage* captured = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned int>(width),
                                     static_cast<unsigned int>(height), AllPlanes, ZPixmap)) {
        image = QImage(width, height, QImage::Format_RGB32);
        for (int row = 0; row < height; ++row) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
            for (int column = 0; column < width; ++column) {
                const unsigned long pixel = XGetPixel(captured, column, row);
                line[column] = qRgb(static_cast<int>((pixel & captured->red_mask) >> 16),
                                    static_cast<int>((pixel & captured->green_mask) >> 8),
                                    static_cast<int>(pixel & captured->blue_mask));
            }
        }
        XDestroyImage(captured);
    }
    XCloseDisplay(display);
    return image;
}

std::string saveCapture(const QImage& image, const std::string& name)
{
    const QString folder = QStringLiteral(QUILLORA_TEST_CAPTURES);
    if (!QDir().mkpath(folder)) {
        return {};
    }
    const QString path = folder + '/' + QString::fromStdString(name) + QStringLiteral(".png");
    return image.save(path, "PNG") ? path.toStdString() : std::string();
}

}  // namespace quillora::testing
