#include "platform/linux/LinuxScreens.h"

#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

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

std::vector<XMonitor> LinuxScreens::monitors()
{
    std::vector<XMonitor> found;
    std::vector<XAtomId> names;
    display_.trap([&](Display* display) {
        int count = 0;
        XRRMonitorInfo* infos = XRRGetMonitors(display, display_.rootWindow(), True, &count);
        for (int index = 0; index < count; ++index) {
            const XRRMonitorInfo& info = infos[index];
            XMonitor monitor;
            monitor.frame = {static_cast<double>(info.x), static_cast<double>(info.y), static_cast<double>(info.width),
                             static_cast<double>(info.height)};
            monitor.primary = info.primary != 0;
            for (int output = 0; output < info.noutput; ++output) {
                monitor.outputs.push_back(static_cast<std::uint32_t>(info.outputs[output]));
            }
            found.push_back(std::move(monitor));
            names.push_back(info.name);
        }
        if (infos != nullptr) {
            XRRFreeMonitors(infos);
        }
    });
    for (std::size_t index = 0; index < found.size(); ++index) {
        found[index].name = display_.atomName(names[index]);
    }
    // The primary first (RandR marks at most one), the others in RandR's order.
    std::stable_partition(found.begin(), found.end(), [](const XMonitor& monitor) { return monitor.primary; });
    return found;
}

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

std::optional<XPixelRect> LinuxScreens::workArea()
{
    const auto areas = display_.readCardinals(display_.rootWindow(), "_NET_WORKAREA");
    if (!areas || areas->size() < 4) {
        return std::nullopt;
    }
    // One rectangle per virtual desktop; the current desktop's counts.
    std::size_t desktop = display_.readCardinal(display_.rootWindow(), "_NET_CURRENT_DESKTOP").value_or(0);
    if ((desktop + 1) * 4 > areas->size()) {
        desktop = 0;
    }
    const std::uint32_t* area = areas->data() + desktop * 4;
    return XPixelRect{static_cast<double>(area[0]), static_cast<double>(area[1]), static_cast<double>(area[2]),
                      static_cast<double>(area[3])};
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
    const std::optional<XPixelRect> area = workArea();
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
        int x = 0;
        int y = 0;
        unsigned int width = 0;
        unsigned int height = 0;
        const bool placed = display_.trap([&](Display* display) {
            Window root = 0;
            Window child = 0;
            int localX = 0;
            int localY = 0;
            unsigned int border = 0;
            unsigned int depth = 0;
            if (XGetGeometry(display, *active, &root, &localX, &localY, &width, &height, &border, &depth) != 0) {
                XTranslateCoordinates(display, *active, root, 0, 0, &x, &y, &child);
            }
        });
        const double centerX = x + width / 2.0;
        const double centerY = y + height / 2.0;
        for (const XMonitor& monitor : all) {
            if (placed && contains(monitor.frame, centerX, centerY)) {
                chosen = &monitor;
                break;
            }
        }
    }
    return screen(*chosen, space, workArea());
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
