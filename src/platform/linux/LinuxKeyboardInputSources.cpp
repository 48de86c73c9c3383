#include "platform/linux/LinuxKeyboardInputSources.h"

#include "platform/linux/X11Display.h"

#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace quillora::platform {

namespace {

// The layouts of a comma-separated list, one per group.
std::vector<std::string> splitLayouts(const std::string& list)
{
    std::vector<std::string> layouts;
    std::string::size_type start = 0;
    while (start <= list.size()) {
        const std::string::size_type end = std::min(list.find(',', start), list.size());
        layouts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return layouts;
}

}  // namespace

LinuxKeyboardInputSources::LinuxKeyboardInputSources(X11Display& display, foundation::MainExecutor& executor)
    : display_(display), executor_(executor)
{
    Display* native = display_.native();
    int opcode = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!native || !XkbQueryExtension(native, &opcode, &xkbEventBase_, &error, &major, &minor)) {
        return;
    }
    display_.trap([](Display* d) {
        XkbSelectEventDetails(d, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
        XkbSelectEventDetails(d, XkbUseCoreKbd, XkbNewKeyboardNotify, XkbNKN_KeycodesMask, XkbNKN_KeycodesMask);
    });
    events_ = display_.addEventHandler([this](const XEvent& event) {
        if (event.type != xkbEventBase_) {
            return;
        }
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        const bool groupChanged = xkb.any.xkb_type == XkbStateNotify && (xkb.state.changed & XkbGroupStateMask) != 0;
        if (groupChanged || xkb.any.xkb_type == XkbNewKeyboardNotify) {
            executor_.post([this, alive = alive_] {
                if (*alive) {
                    observers_.callAll();
                }
            });
        }
    });
}

LinuxKeyboardInputSources::~LinuxKeyboardInputSources()
{
    *alive_ = false;
    events_.cancel();
}

std::optional<KeyboardInputSource> LinuxKeyboardInputSources::currentKeyboardInputSource()
{
    const std::optional<std::vector<std::string>> names =
        display_.readStrings(display_.rootWindow(), "_XKB_RULES_NAMES");
    XkbStateRec state{};
    if (!names || names->size() < 3 || !display_.isConnected() ||
        XkbGetState(display_.native(), XkbUseCoreKbd, &state) != Success) {
        return std::nullopt;
    }
    const std::vector<std::string> layouts = splitLayouts((*names)[2]);
    if (state.group >= layouts.size() || layouts[state.group].empty()) {
        return std::nullopt;
    }
    return KeyboardInputSource{"xkb:" + layouts[state.group]};
}

foundation::Subscription LinuxKeyboardInputSources::observeSelectionChanges(std::function<void()> callback)
{
    return observers_.add(std::move(callback));
}

}  // namespace quillora::platform
