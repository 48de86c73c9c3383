#pragma once

#include "foundation/MainExecutor.h"
#include "platform/InputEvent.h"
#include "platform/Pasteboard.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/sim/SimulatedEventTaps.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quillora::platform {

// What the simulated applications do with the events that leave the taps. It becomes the
// event stream's destination for its lifetime.
//
// Key events go to the frontmost application, mouse events to the application whose window
// is under the pointer. An application handles its events in order, each after its input
// delay (SimulatedDesktop::ApplicationSpec::inputDelay) on the virtual clock.
//
// A key-down edits the application's focused text field through the desktop's edit
// operations, so that notifications and caret geometry follow. Keys act by the characters
// they carry (the simulated keyboard's characters when they carry none):
// - printable characters, without Control or Command, replace the selection;
// - Delete removes the selection or the character before the caret, Forward Delete the one
//   after it; the left and right arrows move by a character (to the selection's edge when
//   there is one), up and down by a line;
// - Return, keypad Enter and Tab insert a line feed or a tab in a multi-line field; in a
//   single-line field Return does nothing and Tab moves the focus to the window's next text
//   field;
// - Command-A selects all, Command-C copies the selection as plain text (never from a secure
//   field), Command-X cuts, Command-V and Command-Option-Shift-V paste the pasteboard's
//   plain text; every other Command or Control chord, and every key-up, changes nothing.
// A left mouse-down activates the application; on a text field it also focuses the field
// and puts the caret at the character boundary nearest to the pointer.
//
// The desktop, the event stream, the pasteboard and the executor must outlive it.
class SimulatedApplicationInput {
public:
    // An event an application handled, with the application.
    struct HandledEvent {
        ProcessIdentifier processIdentifier = 0;
        InputEvent event;

        bool operator==(const HandledEvent&) const = default;
    };

    SimulatedApplicationInput(SimulatedDesktop& desktop, SimulatedEventTaps& stream, Pasteboard& pasteboard,
                              foundation::MainExecutor& executor);
    ~SimulatedApplicationInput();
    SimulatedApplicationInput(const SimulatedApplicationInput&) = delete;
    SimulatedApplicationInput& operator=(const SimulatedApplicationInput&) = delete;

    // Every event an application handled, in the order they were handled.
    const std::vector<HandledEvent>& handledEvents() const { return handled_; }

private:
    using ElementId = SimulatedDesktop::ElementId;

    struct Pending {
        double due = 0;  // uptime
        InputEvent event;
        std::optional<ElementId> target;  // the element under a mouse event
    };

    void receive(const InputEvent& event);
    void schedule(ProcessIdentifier processIdentifier, Pending pending);
    void armTimer(ProcessIdentifier processIdentifier);
    void handleDue(ProcessIdentifier processIdentifier);
    void handle(ProcessIdentifier processIdentifier, const Pending& pending);

    std::optional<ElementId> focusedField(ProcessIdentifier processIdentifier) const;
    void handleKeyDown(ProcessIdentifier processIdentifier, const InputEvent& event);
    void handleCommandChord(ElementId field, std::uint16_t keyCode, ModifierFlags modifiers);
    void handleCharacter(ElementId field, std::string_view character);
    void handleLeftMouseDown(ProcessIdentifier processIdentifier, std::optional<ElementId> target,
                             foundation::Point point);

    void replaceSelection(ElementId field, std::string_view text);
    void deleteCharacter(ElementId field, bool forward);
    void moveHorizontally(ElementId field, bool forward);
    void moveVertically(ElementId field, bool up);
    bool copySelection(ElementId field);
    void focusNextTextField(ElementId field);

    SimulatedDesktop& desktop_;
    SimulatedEventTaps& stream_;
    Pasteboard& pasteboard_;
    foundation::MainExecutor& executor_;
    std::map<ProcessIdentifier, std::deque<Pending>> pending_;
    std::vector<HandledEvent> handled_;
    // Lets delayed work find out whether this object still exists.
    std::shared_ptr<SimulatedApplicationInput*> self_;
};

}  // namespace quillora::platform
