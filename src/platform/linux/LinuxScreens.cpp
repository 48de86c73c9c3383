#include "platform/linux/LinuxScreens.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>

namespace quillora::platform {

namespace {

// X resource ids, outputs among them, have their three top bits clear; the numbers given to
// monitors without outputs have all four set, so the two never clash.
constexpr std::uint32_t firstOwnDisplayNumber = 0xF000'0000;

bool contains(const XPixelRect& rect, double x, double y)
{
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

std::optional<XPixelRect> intersection(const XPixelRect& a, const XPixelRect& b)
{
    const double left = std::max(a.x, b.x);
    const double top = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width);
    const double bottom = std::min(a.y + a.height, b.y + b.height);
    if (!(left < right && top < bottom)) {
        return std::nullopt;
    }
    return XPixelRect{left, top, right - left, bottom - top};
}

}  // namespace

std::vector<XMonitor> LinuxScreens::monitors() { return geometry_.monitors(); }

double LinuxScreens::scaleFactor()
{
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr || QGuiApplication::primaryScreen() == nullptr) {
        return 1.0;
    }
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return ratio > 0 ? ratio : 1.0;
}

std::optional<LinuxScreenSpace> LinuxScreens::screenSpace()
{
    const std::vector<XMonitor> all = monitors();
    if (all.empty()) {
        return std::nullopt;
    }
    return LinuxScreenSpace(all.front().frame, scaleFactor());
}

std::uint32_t LinuxScreens::displayNumber(const XMonitor& monitor)
{
    if (!monitor.outputs.empty()) {
        return monitor.outputs.front();
    }
    // FNV-1a of the name: the same number in every process and for every instance.
    std::uint32_t hash = 2166136261U;
    for (const char character : monitor.name) {
        hash = (hash ^ static_cast<unsigned char>(character)) * 16777619U;
    }
    return firstOwnDisplayNumber | (hash & ~firstOwnDisplayNumber);
}

Screen LinuxScreens::screen(const XMonitor& monitor, const LinuxScreenSpace& space,
                            const std::optional<XPixelRect>& area)
{
    Screen result;
    result.frame = space.yUpPoints(monitor.frame);
    // A work area that misses the monitor altogether says nothing about it.
    const std::optional<XPixelRect> visible = area ? intersection(monitor.frame, *area) : std::nullopt;
    result.visibleFrame = space.yUpPoints(visible.value_or(monitor.frame));
    result.displayNumber = displayNumber(monitor);
    result.backingScaleFactor = space.scaleFactor();
    return result;
}

std::vector<Screen> LinuxScreens::screens()
{
    const std::vector<XMonitor> all = monitors();
    if (all.empty()) {
        return {};
    }
    const LinuxScreenSpace space(all.front().frame, scaleFactor());
    const std::optional<XPixelRect> area = geometry_.workArea();
    std::vector<Screen> result;
    for (const XMonitor& monitor : all) {
        result.push_back(screen(monitor, space, area));
    }
    return result;
}

std::optional<Screen> LinuxScreens::mainScreen()
{
    const std::vector<XMonitor> all = monitors();
    if (all.empty()) {
        return std::nullopt;
    }
    const LinuxScreenSpace space(all.front().frame, scaleFactor());
    const XMonitor* chosen = &all.front();
    if (const auto active = display_.readWindow(display_.rootWindow(), "_NET_ACTIVE_WINDOW"); active && *active != 0) {
        // Both asked before either answer is awaited: one round trip.
        xcb_connection_t* connection = display_.connection();
        const auto window = static_cast<xcb_window_t>(*active);
        const auto geometryCookie = xcb_get_geometry(connection, window);
        const auto placeCookie =
            xcb_translate_coordinates(connection, window, static_cast<xcb_window_t>(display_.rootWindow()), 0, 0);
        const auto geometry = display_.await(geometryCookie, xcb_get_geometry_reply);
        const auto place = display_.await(placeCookie, xcb_translate_coordinates_reply);
        if (geometry && place) {
            const double centerX = place->dst_x + geometry->width / 2.0;
            const double centerY = place->dst_y + geometry->height / 2.0;
            for (const XMonitor& monitor : all) {
                if (contains(monitor.frame, centerX, centerY)) {
                    chosen = &monitor;
                    break;
                }
            }
        }
    }
    return screen(*chosen, space, geometry_.workArea());
}

std::optional<foundation::Rect> LinuxScreens::displayBounds(std::uint32_t number)
{
    const std::vector<XMonitor> all = monitors();
    if (all.empty()) {
        return std::nullopt;
    }
    const LinuxScreenSpace space(all.front().frame, scaleFactor());
    for (const XMonitor& monitor : all) {
        if (displayNumber(monitor) == number) {
            return space.topLeftPoints(monitor.frame);
        }
    }
    return std::nullopt;
}

}  // namespace quillora::platform
