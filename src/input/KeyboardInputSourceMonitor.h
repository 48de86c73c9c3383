#pragma once

#include <memory>

#include "foundation/Published.h"
#include "foundation/Subscription.h"
#include "output/CompositionInputModeClassifier.h"
#include "platform/KeyboardInputSources.h"

namespace quillora {

// Whether the user's selected keyboard input source is a composing input method, which would
// take key events that carry text into its composition; the inserter pastes instead while it
// is. Read at construction and again after every change of the selection.
//
// Made by create() on the main thread; the value changes on the main thread only. The
// selection notice may come on any thread: it only starts a main-thread task, which holds
// the monitor weakly, to read the source again. Destroying the monitor ends its
// subscription. The input sources must outlive it.
class KeyboardInputSourceMonitor final : public std::enable_shared_from_this<KeyboardInputSourceMonitor> {
public:
    static std::shared_ptr<KeyboardInputSourceMonitor> create(platform::KeyboardInputSources& inputSources,
                                                              CompositionInputModeClassifier classifier = {});
    KeyboardInputSourceMonitor(const KeyboardInputSourceMonitor&) = delete;
    KeyboardInputSourceMonitor& operator=(const KeyboardInputSourceMonitor&) = delete;

    // True while the selected source composes. Every notice stores a value, also an unchanged
    // one, so subscribers hear of each.
    foundation::Published<bool> isComposingIMEActive{false};
    const CompositionInputModeClassifier classifier;

    // The selection changed: reads the source again in a main-thread task. Any thread.
    void handleInputSourceChange();

private:
    KeyboardInputSourceMonitor(platform::KeyboardInputSources& inputSources, CompositionInputModeClassifier classifier);

    static void readSourceInTask(std::weak_ptr<KeyboardInputSourceMonitor> weak);
    // False without a source or without an identifier. Main thread.
    bool currentSourceComposes() const;

    platform::KeyboardInputSources& inputSources_;
    foundation::Subscription selectionChanges_;
};

}  // namespace quillora
