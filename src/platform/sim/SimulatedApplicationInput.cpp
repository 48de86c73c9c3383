#include "platform/sim/SimulatedApplicationInput.h"

#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "platform/KeyCodes.h"
#include "platform/USKeyboardLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quillora::platform {

namespace text = foundation::text;

namespace {

// Tolerance of the virtual clock's due times, which are sums of doubles.
constexpr double dueTolerance = 1e-9;

bool isMouseEvent(InputEventType type)
{
    switch (type) {
    case InputEventType::leftMouseDown:
    case InputEventType::leftMouseUp:
    case InputEventType::rightMouseDown:
    case InputEventType::rightMouseUp:
    case InputEventType::otherMouseDown:
    case InputEventType::otherMouseUp: return true;
    default: return false;
    }
}

// A character the field takes as text: not a control character, Delete or one of the
// function-key characters U+F700 to U+F8FF.
bool isPrintable(std::string_view character)
{
    const std::optional<char32_t> scalar = text::firstScalar(character);
    return scalar && *scalar >= 0x20 && *scalar != 0x7F && !(*scalar >= 0xF700 && *scalar <= 0xF8FF);
}

// The character boundaries of a text as UTF-16 offsets, 0 and the end included.
std::vector<std::size_t> utf16Boundaries(std::string_view value)
{
    std::vector<std::size_t> boundaries;
    for (const std::size_t byte : text::characterBoundaries(value)) {
        boundaries.push_back(*text::utf16OffsetFromByte(value, byte));
    }
    return boundaries;
}

// The caret position of a line nearest to a horizontal offset from the inner left.
std::size_t nearestPosition(const SimulatedTextLayout& layout, std::size_t lineIndex, double x)
{
    const SimulatedTextLayout::Line& line = layout.lines()[lineIndex];
    std::size_t best = line.start;
    double bestDistance = std::abs(x);
    for (const SimulatedTextLayout::Glyph& glyph : line.glyphs) {
        const std::size_t position = glyph.location + glyph.length;
        const double distance = std::abs(layout.xOffset(line, position) - x);
        if (position <= line.end && distance < bestDistance) {
            best = position;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

SimulatedApplicationInput::SimulatedApplicationInput(SimulatedDesktop& desktop, SimulatedEventTaps& stream,
                                                     Pasteboard& pasteboard, foundation::MainExecutor& executor)
    : desktop_(desktop), stream_(stream), pasteboard_(pasteboard), executor_(executor),
      self_(std::make_shared<SimulatedApplicationInput*>(this))
{
    stream_.setDestination([this](const InputEvent& event) { receive(event); });
}

SimulatedApplicationInput::~SimulatedApplicationInput() { stream_.setDestination({}); }

// --- Routing and timing -------------------------------------------------------------------------

void SimulatedApplicationInput::receive(const InputEvent& event)
{
    Pending pending{executor_.uptime(), event, std::nullopt};
    std::optional<ProcessIdentifier> target;
    if (isMouseEvent(event.type)) {
        pending.target = desktop_.elementUnderClick(event.location);
        if (pending.target) {
            target = desktop_.element(*pending.target).processIdentifier;
        }
    } else if (event.type == InputEventType::keyDown || event.type == InputEventType::keyUp) {
        target = desktop_.frontmostApplication();
    }
    if (!target) {
        return;
    }
    pending.due += desktop_.application(*target).spec.inputDelay;
    schedule(*target, std::move(pending));
}

void SimulatedApplicationInput::schedule(ProcessIdentifier processIdentifier, Pending pending)
{
    std::deque<Pending>& queue = pending_[processIdentifier];
    if (queue.empty() && pending.due <= executor_.uptime() + dueTolerance) {
        handle(processIdentifier, pending);
        return;
    }
    // Behind the events the application has not handled yet, even when its delay shrank.
    if (!queue.empty()) {
        pending.due = std::max(pending.due, queue.back().due);
    }
    queue.push_back(std::move(pending));
    if (queue.size() == 1) {
        armTimer(processIdentifier);
    }
}

void SimulatedApplicationInput::armTimer(ProcessIdentifier processIdentifier)
{
    const std::deque<Pending>& queue = pending_[processIdentifier];
    if (queue.empty()) {
        return;
    }
    executor_.runAfter(queue.front().due - executor_.uptime(), [weak = std::weak_ptr(self_), processIdentifier] {
        if (const auto self = weak.lock()) {
            (*self)->handleDue(processIdentifier);
        }
    });
}

void SimulatedApplicationInput::handleDue(ProcessIdentifier processIdentifier)
{
    std::deque<Pending>& queue = pending_[processIdentifier];
    while (!queue.empty() && queue.front().due <= executor_.uptime() + dueTolerance) {
        const Pending pending = std::move(queue.front());
        queue.pop_front();
        handle(processIdentifier, pending);
    }
    armTimer(processIdentifier);
}

void SimulatedApplicationInput::handle(ProcessIdentifier processIdentifier, const Pending& pending)
{
    if (!desktop_.application(processIdentifier).running) {
        return;
    }
    handled_.push_back({processIdentifier, pending.event});
    if (pending.event.type == InputEventType::keyDown) {
        handleKeyDown(processIdentifier, pending.event);
    } else if (pending.event.type == InputEventType::leftMouseDown) {
        handleLeftMouseDown(processIdentifier, pending.target, pending.event.location);
    }
}

// --- Keys ---------------------------------------------------------------------------------------

std::optional<SimulatedDesktop::ElementId> SimulatedApplicationInput::focusedField(
    ProcessIdentifier processIdentifier) const
{
    const std::optional<ElementId> focused = desktop_.application(processIdentifier).focusedElement;
    if (!focused) {
        return std::nullopt;
    }
    const SimulatedDesktop::Element& element = desktop_.element(*focused);
    return element.exists && element.field ? focused : std::nullopt;
}

void SimulatedApplicationInput::handleKeyDown(ProcessIdentifier processIdentifier, const InputEvent& event)
{
    const ModifierFlags modifiers = event.flags & modifierFlag::shortcutModifiers;
    if ((modifiers & modifierFlag::command) != 0) {
        if (const auto field = focusedField(processIdentifier)) {
            handleCommandChord(*field, event.keyCode, modifiers);
        }
        return;
    }
    if ((modifiers & modifierFlag::control) != 0) {
        return;
    }
    const std::string characters =
        text::fromUtf16(event.characters.empty() ? USKeyboardLayout::characters(event.keyCode, 0) : event.characters);
    // Runs of text go in as one edit; each other character acts on the field focused then.
    std::string run;
    const auto flush = [&] {
        if (const auto field = focusedField(processIdentifier); field && !run.empty()) {
            replaceSelection(*field, run);
        }
        run.clear();
    };
    for (const std::string_view character : text::characters(characters)) {
        if (isPrintable(character)) {
            run += character;
            continue;
        }
        flush();
        if (const auto field = focusedField(processIdentifier)) {
            handleCharacter(*field, character);
        }
    }
    flush();
}

void SimulatedApplicationInput::handleCommandChord(ElementId field, std::uint16_t keyCode, ModifierFlags modifiers)
{
    const bool commandOnly = modifiers == modifierFlag::command;
    if (keyCode == keyCode::a && commandOnly) {
        desktop_.setSelection(field, 0, text::utf16Length(desktop_.textField(field).text));
    } else if (keyCode == keyCode::c && commandOnly) {
        copySelection(field);
    } else if (keyCode == keyCode::x && commandOnly) {
        if (copySelection(field)) {
            replaceSelection(field, "");
        }
    } else if (keyCode == keyCode::v &&
               (commandOnly || modifiers == (modifierFlag::command | modifierFlag::option | modifierFlag::shift))) {
        if (const auto pasted = pasteboard_.plainText()) {
            replaceSelection(field, *pasted);
        }
    }
}

void SimulatedApplicationInput::handleCharacter(ElementId field, std::string_view character)
{
    const bool multiLine = desktop_.textField(field).kind == SimulatedTextFieldKind::multiLine;
    if (character == "\r" || character == "\n" || character == "\r\n" || character == "\x03") {
        if (multiLine) {
            replaceSelection(field, "\n");
        }
    } else if (character == "\t") {
        if (multiLine) {
            replaceSelection(field, "\t");
        } else {
            focusNextTextField(field);
        }
    } else if (character == "\x7F" || character == "\b") {
        deleteCharacter(field, false);
    } else if (character == "\uF728") {
        deleteCharacter(field, true);
    } else if (character == "\uF702" || character == "\uF703") {
        moveHorizontally(field, character == "\uF703");
    } else if (character == "\uF700" || character == "\uF701") {
        moveVertically(field, character == "\uF700");
    }
}

// --- Clicks -------------------------------------------------------------------------------------

void SimulatedApplicationInput::handleLeftMouseDown(ProcessIdentifier processIdentifier,
                                                    std::optional<ElementId> target, foundation::Point point)
{
    desktop_.activate(processIdentifier);
    if (!target) {
        return;
    }
    const SimulatedDesktop::Element* element = &desktop_.element(*target);
    if (element->textRunOf) {
        element = &desktop_.element(element->textRunOf->first);
    }
    if (!element->exists || !element->field) {
        return;
    }
    const ElementId field = element->id;
    desktop_.focus(field);
    const SimulatedTextLayout layout = desktop_.layout(field);
    const foundation::Rect frame = element->frame.value_or(foundation::Rect{});
    const double row = std::floor((point.y - frame.y - SimulatedTextLayout::inset) / layout.lineHeight());
    const auto lineIndex =
        static_cast<std::size_t>(std::clamp(row, 0.0, static_cast<double>(layout.lines().size() - 1)));
    const std::size_t displayed = nearestPosition(layout, lineIndex, point.x - frame.x - SimulatedTextLayout::inset);
    desktop_.setSelection(field, desktop_.storedPosition(field, displayed), 0);
}

// --- Edits --------------------------------------------------------------------------------------

void SimulatedApplicationInput::replaceSelection(ElementId field, std::string_view replacement)
{
    const AccessibilityRange selection = desktop_.textField(field).selection;
    desktop_.replaceText(field, static_cast<std::size_t>(selection.location),
                         static_cast<std::size_t>(selection.length), replacement);
}

void SimulatedApplicationInput::deleteCharacter(ElementId field, bool forward)
{
    const SimulatedDesktop::TextField& state = desktop_.textField(field);
    const auto location = static_cast<std::size_t>(state.selection.location);
    if (state.selection.length > 0) {
        replaceSelection(field, "");
        return;
    }
    const std::vector<std::size_t> boundaries = utf16Boundaries(state.text);
    if (forward) {
        const auto next = std::ranges::upper_bound(boundaries, location);
        if (next != boundaries.end()) {
            desktop_.replaceText(field, location, *next - location, "");
        }
        return;
    }
    const auto after = std::ranges::lower_bound(boundaries, location);
    if (after != boundaries.begin()) {
        const std::size_t previous = *std::prev(after);
        desktop_.replaceText(field, previous, location - previous, "");
    }
}

void SimulatedApplicationInput::moveHorizontally(ElementId field, bool forward)
{
    const SimulatedDesktop::TextField& state = desktop_.textField(field);
    const auto start = static_cast<std::size_t>(state.selection.location);
    const std::size_t end = start + static_cast<std::size_t>(state.selection.length);
    std::size_t caret = forward ? end : start;
    if (start == end) {
        const std::vector<std::size_t> boundaries = utf16Boundaries(state.text);
        if (forward) {
            const auto next = std::ranges::upper_bound(boundaries, start);
            caret = next == boundaries.end() ? start : *next;
        } else {
            const auto after = std::ranges::lower_bound(boundaries, start);
            caret = after == boundaries.begin() ? start : *std::prev(after);
        }
    }
    desktop_.setSelection(field, caret, 0);
}

void SimulatedApplicationInput::moveVertically(ElementId field, bool up)
{
    const SimulatedDesktop::TextField& state = desktop_.textField(field);
    const std::size_t from = static_cast<std::size_t>(state.selection.location) +
                             (up ? 0 : static_cast<std::size_t>(state.selection.length));
    const std::size_t length = text::utf16Length(state.text);
    std::size_t caret = up ? 0 : length;
    if (state.kind == SimulatedTextFieldKind::multiLine) {
        const SimulatedTextLayout layout = desktop_.layout(field);
        const std::size_t line = layout.lineIndex(from);
        const bool atEdge = up ? line == 0 : line + 1 == layout.lines().size();
        if (!atEdge) {
            caret = nearestPosition(layout, up ? line - 1 : line + 1, layout.xOffset(layout.lines()[line], from));
        }
    }
    desktop_.setSelection(field, caret, 0);
}

bool SimulatedApplicationInput::copySelection(ElementId field)
{
    const SimulatedDesktop::TextField& state = desktop_.textField(field);
    if (state.kind == SimulatedTextFieldKind::secure || state.selection.length == 0) {
        return false;
    }
    const auto range = text::byteRangeFromUtf16(state.text, static_cast<std::size_t>(state.selection.location),
                                                static_cast<std::size_t>(state.selection.length));
    if (!range) {
        return false;
    }
    return pasteboard_.clearContents() &&
           pasteboard_.setString(std::string_view(state.text).substr(range->begin, range->size()),
                                 Pasteboard::plainTextType);
}

void SimulatedApplicationInput::focusNextTextField(ElementId field)
{
    const std::optional<ElementId> window = desktop_.windowOf(field);
    if (!window) {
        return;
    }
    std::vector<ElementId> fields;
    const std::function<void(ElementId)> collect = [&](ElementId id) {
        const SimulatedDesktop::Element& element = desktop_.element(id);
        if (element.field && element.exists) {
            fields.push_back(id);
        }
        for (const ElementId child : element.children) {
            collect(child);
        }
    };
    collect(*window);
    const auto current = std::ranges::find(fields, field);
    if (current == fields.end() || fields.size() < 2) {
        return;
    }
    const auto next = std::next(current) == fields.end() ? fields.begin() : std::next(current);
    desktop_.focus(*next);
}

}  // namespace quillora::platform
