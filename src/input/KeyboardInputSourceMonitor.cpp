#include "input/KeyboardInputSourceMonitor.h"

#include "foundation/MainExecutor.h"
#include "foundation/Task.h"

namespace quillora {

std::shared_ptr<KeyboardInputSourceMonitor> KeyboardInputSourceMonitor::create(
    platform::KeyboardInputSources& inputSources, CompositionInputModeClassifier classifier)
{
    std::shared_ptr<KeyboardInputSourceMonitor> monitor(
        new KeyboardInputSourceMonitor(inputSources, std::move(classifier)));
    // The notice's thread never owns the monitor, not even for a moment: its last owner
    // must release it on the main thread.
    monitor->selectionChanges_ =
        inputSources.observeSelectionChanges([weak = monitor->weak_from_this()] { readSourceInTask(weak); });
    return monitor;
}

KeyboardInputSourceMonitor::KeyboardInputSourceMonitor(platform::KeyboardInputSources& inputSources,
                                                       CompositionInputModeClassifier classifier)
    : classifier(std::move(classifier)), inputSources_(inputSources)
{
    foundation::assertMainThread();
    isComposingIMEActive.set(currentSourceComposes());
}

void KeyboardInputSourceMonitor::handleInputSourceChange() { readSourceInTask(weak_from_this()); }

void KeyboardInputSourceMonitor::readSourceInTask(std::weak_ptr<KeyboardInputSourceMonitor> weak)
{
    foundation::Task<void>::run([weak = std::move(weak)]() -> foundation::Task<void> {
        if (const auto self = weak.lock()) {
            self->isComposingIMEActive.set(self->currentSourceComposes());
        }
        co_return;
    });
}

bool KeyboardInputSourceMonitor::currentSourceComposes() const
{
    const std::optional<platform::KeyboardInputSource> source = inputSources_.currentKeyboardInputSource();
    if (!source || !source->identifier) {
        return false;
    }
    return classifier.isComposingInputSource(*source->identifier);
}

}  // namespace quillora
