#pragma once

namespace quillora::platform {

// How an application presents itself: regular (a window-list entry and a place in the
// application switcher), accessory (only its menu-bar item and the windows it opens) or
// prohibited (no windows of its own at all).
enum class ActivationPolicy {
    regular,
    accessory,
    prohibited,
};

}  // namespace quillora::platform
