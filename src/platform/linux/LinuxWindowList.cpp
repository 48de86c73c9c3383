#include "platform/linux/LinuxWindowList.h"

#include "platform/linux/LinuxScreens.h"

#include <cstdint>

namespace quillora::platform {

namespace {

// _NET_WM_DESKTOP's value of a window shown on every desktop.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

}  // namespace

std::optional<std::vector<WindowListEntry>> LinuxWindowList::windows()
{
    if (!display_.isConnected()) {
        return std::nullopt;
    }
    const LinuxScreenSpace space =
        LinuxScreens(display_).screenSpace().value_or(LinuxScreenSpace({0, 0, 0, 0}, LinuxScreens::scaleFactor()));
    const auto active = windows_.activeWindow();
    const auto currentDesktop = display_.shared<X11ScreenGeometry>().currentDesktop();
    std::vector<WindowListEntry> entries;
    for (const XWindowId window : windows_.frontToBack()) {
        if (windows_.hasType(window, "_NET_WM_WINDOW_TYPE_DESKTOP") ||
            windows_.hasType(window, "_NET_WM_WINDOW_TYPE_DOCK")) {
            continue;
        }
        const auto frame = windows_.frame(window);
        if (!frame) {
            continue;  // gone since the list was read
        }
        WindowListEntry entry;
        entry.number = static_cast<std::int64_t>(window);
        entry.ownerProcessIdentifier = windows_.owner(window).value_or(0);
        entry.layer = windows_.hasState(window, "_NET_WM_STATE_ABOVE") ? 3 : 0;
        const foundation::Rect points = space.topLeftPoints(*frame);
        entry.bounds = {points.x, points.y, points.width, points.height};
        entry.title = display_.readUtf8String(window, "_NET_WM_NAME");
        if (!entry.title) {
            entry.title = display_.readString(window, "WM_NAME");
        }
        const auto desktop = display_.readCardinal(window, "_NET_WM_DESKTOP");
        const bool onCurrentDesktop = !desktop || !currentDesktop || *desktop == kAllDesktops ||
                                      *desktop == *currentDesktop;
        entry.isOnScreen = windows_.isMapped(window) && !windows_.hasState(window, "_NET_WM_STATE_HIDDEN") &&
                           onCurrentDesktop;
        entry.isActive = active == window;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::vector<WindowListEntry>> LinuxWindowList::onScreenWindows()
{
    auto entries = windows();
    if (entries) {
        std::erase_if(*entries, [](const WindowListEntry& entry) { return !entry.isOnScreen; });
    }
    return entries;
}

}  // namespace quillora::platform
