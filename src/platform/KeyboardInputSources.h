#pragma once

#include "foundation/Polymorphic.h"
#include "foundation/Subscription.h"

#include <functional>
#include <optional>
#include <string>

namespace quillora::platform {

// A keyboard input source: a keyboard layout or an input method.
struct KeyboardInputSource {
    // Its identifier, such as "com.apple.keylayout.US"; none when the system gives none.
    std::optional<std::string> identifier;

    bool operator==(const KeyboardInputSource&) const = default;
};

// The user's selected keyboard input source.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the services that ask for it.
//
// Contract: currentKeyboardInputSource on the main thread. Each selection of a source, also
// of the one already selected, calls every observer once, on the thread that made the
// selection; observe and cancel on any thread.
class KeyboardInputSources : public foundation::Polymorphic {
public:
    // None when no keyboard input source is selected.
    virtual std::optional<KeyboardInputSource> currentKeyboardInputSource() = 0;
    virtual foundation::Subscription observeSelectionChanges(std::function<void()> callback) = 0;
};

}  // namespace quillora::platform
