#pragma once

#include "foundation/CallbackList.h"
#include "foundation/MainExecutor.h"
#include "foundation/Subscription.h"
#include "platform/KeyboardInputSources.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quillora::platform {

class X11Display;

// The selected keyboard input source of an X11 session: the XKB layout of the keyboard's
// current group, "xkb:<layout>" (the layouts are those of the root window's _XKB_RULES_NAMES).
// A change of the group or a new keyboard (setxkbmap) posts one selection notice on the main
// executor.
//
// Main thread only, except observeSelectionChanges. The display and the executor must outlive
// it.
class LinuxKeyboardInputSources final : public KeyboardInputSources {
public:
    LinuxKeyboardInputSources(X11Display& display, foundation::MainExecutor& executor);
    ~LinuxKeyboardInputSources() override;

    std::optional<KeyboardInputSource> currentKeyboardInputSource() override;
    foundation::Subscription observeSelectionChanges(std::function<void()> callback) override;

private:
    X11Display& display_;
    foundation::MainExecutor& executor_;
    foundation::CallbackList observers_;
    foundation::Subscription events_;
    int xkbEventBase_ = -1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillora::platform
