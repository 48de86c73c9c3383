#include "menubar/guidance/SystemSettingsWindowLocator.h"

namespace quillora {

namespace {

double area(const foundation::Rect& rect) { return rect.width * rect.height; }

double sharedArea(const foundation::Rect& a, const foundation::Rect& b)
{
    const std::optional<foundation::Rect> common = a.intersection(b);
    return common ? area(*common) : 0;
}

}  // namespace

bool SystemSettingsWindowLocator::isSystemSettingsFrontmost()
{
    const std::optional<platform::RunningApplication> frontmost = workspace_.frontmostApplication();
    return frontmost && frontmost->bundleIdentifier == systemSettingsBundleIdentifier;
}

std::optional<SystemSettingsWindowSnapshot> SystemSettingsWindowLocator::frontmostWindowSnapshot()
{
    if (!isSystemSettingsFrontmost()) {
        return std::nullopt;
    }
    return onScreenWindowSnapshot();
}

std::optional<SystemSettingsWindowSnapshot> SystemSettingsWindowLocator::onScreenWindowSnapshot()
{
    const std::vector<platform::RunningApplication> running =
        workspace_.runningApplications(systemSettingsBundleIdentifier);
    if (running.empty()) {
        return std::nullopt;
    }
    // The first process that may show windows, or the first of all when none may.
    const platform::RunningApplication* owner = &running.front();
    for (const platform::RunningApplication& candidate : running) {
        if (owner->activationPolicy == platform::ActivationPolicy::prohibited &&
            candidate.activationPolicy != platform::ActivationPolicy::prohibited) {
            owner = &candidate;
        }
    }
    const std::optional<std::vector<platform::WindowListEntry>> windows = windowList_.onScreenWindows();
    if (!windows) {
        return std::nullopt;
    }
    std::optional<SystemSettingsWindowSnapshot> largest;
    for (const platform::WindowListEntry& entry : *windows) {
        std::optional<SystemSettingsWindowSnapshot> candidate = snapshot(entry, *owner);
        if (candidate && (!largest || area(candidate->frame) > area(largest->frame))) {
            largest = std::move(candidate);
        }
    }
    return largest;
}

std::optional<SystemSettingsWindowSnapshot> SystemSettingsWindowLocator::snapshot(
    const platform::WindowListEntry& entry, const platform::RunningApplication& owner)
{
    if (entry.ownerProcessIdentifier != owner.processIdentifier || entry.layer != 0) {
        return std::nullopt;
    }
    const foundation::Rect bounds{entry.bounds.x.value_or(0), entry.bounds.y.value_or(0),
                                  entry.bounds.width.value_or(0), entry.bounds.height.value_or(0)};
    const ConvertedBounds converted = convertWindowListBounds(bounds);
    if (!(converted.frame.width > minimumWidth && converted.frame.height > minimumHeight)) {
        return std::nullopt;
    }
    return SystemSettingsWindowSnapshot{entry.ownerProcessIdentifier, converted.frame, converted.visibleFrame};
}

std::vector<SystemSettingsWindowLocator::ScreenGeometry> SystemSettingsWindowLocator::screenGeometries()
{
    std::vector<ScreenGeometry> geometries;
    for (const platform::Screen& screen : screens_.screens()) {
        if (!screen.displayNumber) {
            continue;
        }
        // A display the system no longer knows has no bounds: like the system's call, it counts
        // as the empty rectangle and so holds no window.
        const foundation::Rect displayBounds =
            screens_.displayBounds(*screen.displayNumber).value_or(foundation::Rect{});
        geometries.push_back({screen.frame, screen.visibleFrame, displayBounds});
    }
    return geometries;
}

SystemSettingsWindowLocator::ConvertedBounds SystemSettingsWindowLocator::convertWindowListBounds(
    const foundation::Rect& windowListBounds)
{
    const ScreenGeometry* chosen = nullptr;
    double chosenArea = 0;
    const std::vector<ScreenGeometry> geometries = screenGeometries();
    for (const ScreenGeometry& geometry : geometries) {
        const double shared = sharedArea(geometry.displayBounds, windowListBounds);
        if (shared > chosenArea) {
            chosen = &geometry;
            chosenArea = shared;
        }
    }
    if (chosen == nullptr) {
        const std::optional<platform::Screen> main = screens_.mainScreen();
        return {windowListBounds,
                main ? main->visibleFrame : foundation::Rect{0, 0, windowListBounds.width, windowListBounds.height}};
    }
    const foundation::Rect& display = chosen->displayBounds;
    const foundation::Rect& frame = chosen->frame;
    const double x = frame.minX() + (windowListBounds.x - display.minX());
    const double y = frame.maxY() - (windowListBounds.y - display.minY()) - windowListBounds.height;
    return {{x, y, windowListBounds.width, windowListBounds.height}, chosen->visibleFrame};
}

}  // namespace quillora
