#include "platform/sim/SimulatedSyntheticEvents.h"

#include "platform/USKeyboardLayout.h"

namespace quillora::platform {

std::optional<InputEvent> SimulatedSyntheticEvents::createKeyboardEvent(std::uint16_t virtualKey, bool keyDown)
{
    foundation::assertMainThread();
    ++creations_;
    if (creationFails_ || failingCreations_.contains(creations_)) {
        return std::nullopt;
    }
    InputEvent event;
    event.type = keyDown ? InputEventType::keyDown : InputEventType::keyUp;
    event.keyCode = virtualKey;
    event.characters = USKeyboardLayout::characters(virtualKey, 0);
    return event;
}

void SimulatedSyntheticEvents::post(const InputEvent& event)
{
    foundation::assertMainThread();
    posted_.push_back(event);
    stream_.enter(event);
}

}  // namespace quillora::platform
