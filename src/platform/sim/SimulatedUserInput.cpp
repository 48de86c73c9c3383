#include "platform/sim/SimulatedUserInput.h"

#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "platform/USKeyboardLayout.h"

namespace quillora::platform {

namespace {

void pressKeyStroke(SimulatedEventTaps& stream, std::uint16_t keyCode, ModifierFlags flags,
                    const std::u16string& characters)
{
    InputEvent event;
    event.keyCode = keyCode;
    event.flags = flags | USKeyboardLayout::inherentFlags(keyCode);
    event.characters = characters;
    event.type = InputEventType::keyDown;
    stream.enter(event);
    event.type = InputEventType::keyUp;
    stream.enter(event);
}

}  // namespace

void SimulatedUserInput::pressKey(std::uint16_t keyCode, ModifierFlags flags,
                                  const std::optional<std::string>& characters)
{
    pressKeyStroke(stream_, keyCode, flags,
                   characters ? foundation::text::toUtf16(*characters) : USKeyboardLayout::characters(keyCode, flags));
}

void SimulatedUserInput::typeText(std::string_view text)
{
    for (const std::string_view character : foundation::text::characters(text)) {
        const auto stroke = USKeyboardLayout::keyStroke(character);
        if (stroke) {
            pressKeyStroke(stream_, stroke->keyCode, stroke->flags, stroke->characters);
        } else {
            pressKeyStroke(stream_, 0, 0, foundation::text::toUtf16(character));
        }
    }
}

void SimulatedUserInput::click(foundation::Point point, MouseButton button)
{
    static constexpr struct {
        InputEventType down;
        InputEventType up;
    } types[] = {
        {InputEventType::leftMouseDown, InputEventType::leftMouseUp},
        {InputEventType::rightMouseDown, InputEventType::rightMouseUp},
        {InputEventType::otherMouseDown, InputEventType::otherMouseUp},
    };
    InputEvent event;
    event.location = point;
    event.type = types[static_cast<int>(button)].down;
    stream_.enter(event);
    event.type = types[static_cast<int>(button)].up;
    stream_.enter(event);
}

}  // namespace quillora::platform
