#pragma once

#include "foundation/CallbackList.h"
#include "platform/KeyboardInputSources.h"

#include <mutex>

namespace quillora::platform {

// The selected keyboard input source, chosen by the test from any thread; each selection
// calls the observers on the selecting thread. It starts with the US keyboard layout.
class ScriptedKeyboardInputSources final : public KeyboardInputSources {
public:
    ScriptedKeyboardInputSources() : current_(KeyboardInputSource{"com.apple.keylayout.US"}) {}

    // Selects a source (none: no source at all) and notifies, also when it was selected
    // already. Any thread.
    void select(std::optional<KeyboardInputSource> source)
    {
        {
            std::lock_guard lock(mutex_);
            current_ = std::move(source);
        }
        observers_.callAll();
    }

    std::optional<KeyboardInputSource> currentKeyboardInputSource() override
    {
        std::lock_guard lock(mutex_);
        return current_;
    }
    foundation::Subscription observeSelectionChanges(std::function<void()> callback) override
    {
        return observers_.add(std::move(callback));
    }

private:
    std::mutex mutex_;
    std::optional<KeyboardInputSource> current_;
    foundation::CallbackList observers_;
};

}  // namespace quillora::platform
