#include "platform/sim/SimulatedWindowList.h"

#include "foundation/MainExecutor.h"

namespace quillora::platform {

std::optional<std::vector<WindowListEntry>> SimulatedWindowList::onScreenWindows()
{
    foundation::assertMainThread();
    if (copyFails_) {
        return std::nullopt;
    }
    const std::optional<ProcessIdentifier> frontmost = desktop_.frontmostApplication();
    const std::optional<SimulatedDesktop::ElementId> keyWindow =
        frontmost ? desktop_.application(*frontmost).focusedWindow : std::nullopt;
    std::vector<WindowListEntry> entries;
    for (const SimulatedDesktop::ElementId id : desktop_.windowsFrontToBack()) {
        const SimulatedDesktop::Element& window = desktop_.element(id);
        if (!window.window->onScreen) {
            continue;
        }
        WindowListEntry entry;
        entry.number = window.window->number;
        entry.ownerProcessIdentifier = window.processIdentifier;
        entry.layer = window.window->layer;
        if (const auto listed = listedBounds_.find(id); listed != listedBounds_.end()) {
            entry.bounds = listed->second;
        } else {
            const foundation::Rect frame = window.frame.value_or(foundation::Rect{});
            entry.bounds = {frame.x, frame.y, frame.width, frame.height};
        }
        if (const auto title = window.attributes.find("AXTitle"); title != window.attributes.end()) {
            if (const auto* text = title->second.as<std::string>()) {
                entry.title = *text;
            }
        }
        entry.isOnScreen = true;
        entry.isActive = keyWindow == id;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void SimulatedWindowList::setListedBounds(SimulatedDesktop::ElementId window, WindowListBounds bounds)
{
    (void)desktop_.element(window);  // throws for an unknown window
    listedBounds_.insert_or_assign(window, bounds);
}

}  // namespace quillora::platform
