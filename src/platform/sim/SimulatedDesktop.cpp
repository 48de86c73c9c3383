#include "platform/sim/SimulatedDesktop.h"

#include "foundation/Text.h"

#include <algorithm>
#include <stdexcept>

namespace quillora::platform {

namespace text = foundation::text;

namespace {

// What a handle of the simulated desktop holds: the desktop and one element object.
class SimulatedElementReference final : public AccessibilityElement::Reference {
public:
    SimulatedElementReference(const SimulatedDesktop* desktop, std::uint64_t object)
        : desktop_(desktop), object_(object)
    {
    }

    bool denotesSameObject(const Reference& other) const override
    {
        const auto* simulated = dynamic_cast<const SimulatedElementReference*>(&other);
        return simulated && simulated->desktop_ == desktop_ && simulated->object_ == object_;
    }

    // A mix of the object number: deterministic, and unlike the small numbers themselves.
    std::uint64_t hash() const override
    {
        std::uint64_t value = object_ + 0x9E3779B97F4A7C15ULL;
        value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
        value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
        return value ^ (value >> 31);
    }

    const SimulatedDesktop* desktop() const { return desktop_; }
    std::uint64_t object() const { return object_; }

private:
    const SimulatedDesktop* desktop_;
    std::uint64_t object_;
};

// Objects of application elements of processes that never ran: never an element's object.
constexpr std::uint64_t absentApplicationObjectBit = 1ULL << 63;

bool contains(const foundation::Rect& rect, foundation::Point point)
{
    return point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY() && point.y < rect.maxY();
}

std::string roleOf(SimulatedTextFieldKind kind)
{
    switch (kind) {
    case SimulatedTextFieldKind::multiLine: return "AXTextArea";
    case SimulatedTextFieldKind::comboBox: return "AXComboBox";
    case SimulatedTextFieldKind::singleLine:
    case SimulatedTextFieldKind::secure:
    case SimulatedTextFieldKind::search: return "AXTextField";
    }
    return "AXTextField";
}

std::optional<std::string> subroleOf(SimulatedTextFieldKind kind)
{
    switch (kind) {
    case SimulatedTextFieldKind::secure: return "AXSecureTextField";
    case SimulatedTextFieldKind::search: return "AXSearchField";
    default: return std::nullopt;
    }
}

}  // namespace

SimulatedDesktop::SimulatedDesktop(TextMeasurer& measurer) : measurer_(measurer)
{
    Element systemWide;
    systemWide.role = "AXSystemWide";
    systemWide_ = insert(std::move(systemWide), std::nullopt);
}

SimulatedDesktop::~SimulatedDesktop() = default;

// --- Applications ---------------------------------------------------------------------------

ProcessIdentifier SimulatedDesktop::launch(ApplicationSpec spec)
{
    const ProcessIdentifier processIdentifier = nextProcess_++;
    Element element;
    element.role = "AXApplication";
    element.processIdentifier = processIdentifier;
    if (spec.name) {
        element.attributes.insert_or_assign("AXTitle", AccessibilityValue(*spec.name));
    }
    Application application;
    application.processIdentifier = processIdentifier;
    application.asleep = spec.asleepUntilManualAccessibility;
    application.spec = std::move(spec);
    application.element = insert(std::move(element), std::nullopt);
    applications_.emplace(processIdentifier, std::move(application));
    launchOrder_.push_back(processIdentifier);
    notify(SimulatedDesktopChange::Kind::applicationLaunched, processIdentifier);
    return processIdentifier;
}

void SimulatedDesktop::quit(ProcessIdentifier processIdentifier)
{
    Application& application = mutableApplication(processIdentifier);
    if (!application.running) {
        return;
    }
    application.running = false;
    std::vector<ElementId> gone{application.element};
    collectDescendants(application.element, gone);
    for (const ElementId id : gone) {
        mutableElement(id).exists = false;
    }
    std::erase_if(windowOrder_,
                  [&](ElementId window) { return element(window).processIdentifier == processIdentifier; });
    notify(SimulatedDesktopChange::Kind::applicationQuit, processIdentifier);
    notify(SimulatedDesktopChange::Kind::windowsChanged, processIdentifier);
    if (frontmost_ != processIdentifier) {
        return;
    }
    frontmost_.reset();
    for (const ElementId window : windowsFrontToBack()) {
        const Application& owner = this->application(element(window).processIdentifier);
        if (owner.spec.activationPolicy == ActivationPolicy::regular) {
            activate(owner.processIdentifier);
            return;
        }
    }
}

bool SimulatedDesktop::activate(ProcessIdentifier processIdentifier)
{
    const Application& application = this->application(processIdentifier);
    if (!application.running || application.spec.activationPolicy == ActivationPolicy::prohibited) {
        return false;
    }
    if (frontmost_ == processIdentifier) {
        return true;
    }
    frontmost_ = processIdentifier;
    raiseWindows(processIdentifier);
    notify(SimulatedDesktopChange::Kind::applicationActivated, processIdentifier);
    notify(SimulatedDesktopChange::Kind::windowsChanged, processIdentifier);
    return true;
}

void SimulatedDesktop::wake(ProcessIdentifier processIdentifier)
{
    Application& application = mutableApplication(processIdentifier);
    if (!application.asleep) {
        return;
    }
    application.asleep = false;
    notify(SimulatedDesktopChange::Kind::applicationWoken, processIdentifier);
    if (application.focusedElement) {
        notify(SimulatedDesktopChange::Kind::focusedElementChanged, processIdentifier, application.focusedElement);
    }
}

void SimulatedDesktop::setInputDelay(ProcessIdentifier processIdentifier, double seconds)
{
    mutableApplication(processIdentifier).spec.inputDelay = seconds;
}

std::vector<ProcessIdentifier> SimulatedDesktop::applications() const { return launchOrder_; }

const SimulatedDesktop::Application& SimulatedDesktop::application(ProcessIdentifier processIdentifier) const
{
    const auto found = applications_.find(processIdentifier);
    if (found == applications_.end()) {
        throw std::out_of_range("No simulated application has process identifier " + std::to_string(processIdentifier) +
                                ".");
    }
    return found->second;
}

SimulatedDesktop::Application& SimulatedDesktop::mutableApplication(ProcessIdentifier processIdentifier)
{
    return const_cast<Application&>(application(processIdentifier));
}

// --- Windows and elements ---------------------------------------------------------------------

SimulatedDesktop::ElementId SimulatedDesktop::addWindow(ProcessIdentifier processIdentifier, WindowSpec spec)
{
    const Application& application = this->application(processIdentifier);
    Element window;
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.processIdentifier = processIdentifier;
    window.frame = spec.frame;
    window.attributes.insert_or_assign("AXTitle", AccessibilityValue(std::move(spec.title)));
    window.window = Window{nextWindowNumber_++, spec.layer, spec.onScreen};
    const ElementId id = insert(std::move(window), application.element);

    // In front of the application's other windows; behind other applications' windows
    // unless it is frontmost.
    auto position = windowOrder_.end();
    if (frontmost_ == processIdentifier) {
        position = windowOrder_.begin();
    } else {
        position = std::ranges::find_if(
            windowOrder_, [&](ElementId other) { return element(other).processIdentifier == processIdentifier; });
    }
    windowOrder_.insert(position, id);
    Application& owner = mutableApplication(processIdentifier);
    owner.windows.push_back(id);
    notify(SimulatedDesktopChange::Kind::windowsChanged, processIdentifier, id);
    if (!owner.focusedWindow) {
        owner.focusedWindow = id;
        notify(SimulatedDesktopChange::Kind::focusedWindowChanged, processIdentifier, id);
    }
    return id;
}

SimulatedDesktop::ElementId SimulatedDesktop::addElement(ElementId parent, ElementSpec spec)
{
    const Element& container = element(parent);
    if (parent == systemWide_) {
        throw std::invalid_argument("Elements belong to an application, not to the system-wide element.");
    }
    Element added;
    added.role = std::move(spec.role);
    added.subrole = std::move(spec.subrole);
    added.processIdentifier = container.processIdentifier;
    added.frame = spec.frame;
    added.attributes = std::move(spec.attributes);
    return insert(std::move(added), parent);
}

SimulatedDesktop::ElementId SimulatedDesktop::addTextField(ElementId parent, TextFieldSpec spec)
{
    const std::size_t length = text::utf16Length(spec.text);
    const ElementId id = addElement(
        parent, ElementSpec{roleOf(spec.kind), subroleOf(spec.kind), spec.frame, std::move(spec.attributes)});
    TextField field;
    field.kind = spec.kind;
    field.text = std::move(spec.text);
    field.selection = {static_cast<std::int64_t>(length), 0};
    field.fonts = {{0, std::move(spec.font)}};
    mutableElement(id).field = std::move(field);
    return id;
}

std::vector<SimulatedDesktop::ElementId> SimulatedDesktop::windowsFrontToBack() const
{
    std::vector<ElementId> windows = windowOrder_;
    std::ranges::stable_sort(windows, std::greater<>(),
                             [&](ElementId window) { return element(window).window->layer; });
    return windows;
}

void SimulatedDesktop::setFrame(ElementId id, foundation::Rect frame)
{
    Element& target = mutableElement(id);
    target.frame = frame;
    if (target.field) {
        syncTextRuns(id);
    }
    if (target.window) {
        notify(SimulatedDesktopChange::Kind::windowsChanged, target.processIdentifier, id);
    }
}

const SimulatedDesktop::Element& SimulatedDesktop::element(ElementId id) const
{
    const Element* found = findElement(id);
    if (!found) {
        throw std::out_of_range("No simulated element has that identifier.");
    }
    return *found;
}

const SimulatedDesktop::Element* SimulatedDesktop::findElement(ElementId id) const
{
    const auto found = elements_.find(id);
    return found == elements_.end() ? nullptr : &found->second;
}

SimulatedDesktop::Element& SimulatedDesktop::mutableElement(ElementId id) { return const_cast<Element&>(element(id)); }

std::optional<SimulatedDesktop::ElementId> SimulatedDesktop::windowOf(ElementId id) const
{
    for (std::optional<ElementId> current = id; current; current = element(*current).parent) {
        if (element(*current).window) {
            return current;
        }
    }
    return std::nullopt;
}

std::optional<SimulatedDesktop::ElementId> SimulatedDesktop::elementAt(foundation::Point point,
                                                                       std::optional<ProcessIdentifier> within) const
{
    return hitTest(point, within, false);
}

std::optional<SimulatedDesktop::ElementId> SimulatedDesktop::elementUnderClick(foundation::Point point) const
{
    return hitTest(point, std::nullopt, true);
}

std::optional<SimulatedDesktop::ElementId> SimulatedDesktop::hitTest(foundation::Point point,
                                                                     std::optional<ProcessIdentifier> within,
                                                                     bool throughSleepingTrees) const
{
    // The deepest element of a subtree under the point; elements without a frame are
    // transparent, and a framed element that misses the point hides its children.
    const std::function<std::optional<ElementId>(ElementId)> deepest = [&](ElementId id) -> std::optional<ElementId> {
        const Element& candidate = element(id);
        if (candidate.frame && !contains(*candidate.frame, point)) {
            return std::nullopt;
        }
        for (auto child = candidate.children.rbegin(); child != candidate.children.rend(); ++child) {
            if (const auto found = deepest(*child)) {
                return found;
            }
        }
        return candidate.frame ? std::optional(id) : std::nullopt;
    };
    for (const ElementId window : windowsFrontToBack()) {
        const Element& candidate = element(window);
        if (!candidate.window->onScreen || (within && candidate.processIdentifier != *within) ||
            !contains(*candidate.frame, point)) {
            continue;
        }
        if (!throughSleepingTrees && application(candidate.processIdentifier).asleep) {
            return std::nullopt;
        }
        return deepest(window);
    }
    return std::nullopt;
}

// --- Focus ----------------------------------------------------------------------------------

void SimulatedDesktop::focus(ElementId id)
{
    const Element& target = element(id);
    Application& application = mutableApplication(target.processIdentifier);
    if (id == application.element) {
        throw std::invalid_argument("An application element cannot take the focus.");
    }
    if (const auto window = windowOf(id); window && application.focusedWindow != window) {
        application.focusedWindow = window;
        if (frontmost_ == target.processIdentifier) {
            raiseWindows(target.processIdentifier);
            notify(SimulatedDesktopChange::Kind::windowsChanged, target.processIdentifier, window);
        }
        notify(SimulatedDesktopChange::Kind::focusedWindowChanged, target.processIdentifier, window);
    }
    if (application.focusedElement != id) {
        application.focusedElement = id;
        notify(SimulatedDesktopChange::Kind::focusedElementChanged, target.processIdentifier, id);
    }
}

// --- Element identity and handles ---------------------------------------------------------------

AccessibilityElement SimulatedDesktop::handle(ElementId id) const
{
    return AccessibilityElement(std::make_shared<SimulatedElementReference>(this, element(id).object));
}

AccessibilityElement SimulatedDesktop::applicationHandle(ProcessIdentifier processIdentifier) const
{
    if (const auto found = applications_.find(processIdentifier); found != applications_.end()) {
        return handle(found->second.element);
    }
    return AccessibilityElement(std::make_shared<SimulatedElementReference>(
        this, absentApplicationObjectBit | static_cast<std::uint32_t>(processIdentifier)));
}

std::optional<SimulatedDesktop::Resolution> SimulatedDesktop::resolve(const AccessibilityElement& handle) const
{
    const auto* reference = dynamic_cast<const SimulatedElementReference*>(&handle.reference());
    if (!reference || reference->desktop() != this) {
        return std::nullopt;
    }
    const auto found = objects_.find(reference->object());
    if (found == objects_.end()) {
        return std::nullopt;
    }
    const Element& target = element(found->second);
    return Resolution{target.id, target.exists && target.object == reference->object()};
}

void SimulatedDesktop::replaceElementObject(ElementId id)
{
    Element& target = mutableElement(id);
    target.object = nextObject_++;
    objects_.emplace(target.object, id);
    notify(SimulatedDesktopChange::Kind::elementReplaced, target.processIdentifier, id);
}

// --- Scripted behaviour ----------------------------------------------------------------------

void SimulatedDesktop::setAttribute(ElementId id, std::string attribute, AccessibilityValue value)
{
    Element& target = mutableElement(id);
    target.errors.erase(attribute);
    target.overrides.insert_or_assign(std::move(attribute), std::move(value));
}

void SimulatedDesktop::setAttributeError(ElementId id, std::string attribute, AccessibilityError error)
{
    mutableElement(id).errors.insert_or_assign(std::move(attribute), error);
}

void SimulatedDesktop::setParameterizedAttribute(ElementId id, std::string attribute, ParameterizedAttribute answer)
{
    mutableElement(id).parameterized.insert_or_assign(std::move(attribute), std::move(answer));
}

void SimulatedDesktop::setWriteAccepted(ElementId id, std::string attribute, bool accepted)
{
    mutableElement(id).writeAccepted.insert_or_assign(std::move(attribute), accepted);
}

void SimulatedDesktop::setRequestCost(ElementId id, double seconds) { mutableElement(id).requestCost = seconds; }

double SimulatedDesktop::requestCost(ElementId id) const
{
    return element(id).requestCost.value_or(defaultRequestCost_);
}

void SimulatedDesktop::setProcessIdentifierReadFails(ElementId id, bool fails)
{
    mutableElement(id).processIdentifierReadFails = fails;
}

// --- Text fields ------------------------------------------------------------------------------

void SimulatedDesktop::setProviderBehaviours(ElementId field, SimulatedProviderBehaviours behaviours)
{
    mutableField(field).behaviours = behaviours;
    syncTextRuns(field);
}

void SimulatedDesktop::setFonts(ElementId field, std::vector<SimulatedFontSpan> fonts)
{
    if (fonts.empty() || fonts.front().location != 0) {
        throw std::invalid_argument("A field's first font span starts at 0.");
    }
    mutableField(field).fonts = std::move(fonts);
    syncTextRuns(field);
}

bool SimulatedDesktop::replaceText(ElementId id, std::size_t location, std::size_t length, std::string_view replacement)
{
    TextField& field = mutableField(id);
    const auto range = text::byteRangeFromUtf16(field.text, location, length);
    if (!range) {
        return false;
    }
    const std::string text =
        field.text.substr(0, range->begin) + std::string(replacement) + field.text.substr(range->end);
    const std::size_t caret = *text::utf16OffsetFromByte(field.text, range->begin) + text::utf16Length(replacement);
    const AccessibilityRange selection{static_cast<std::int64_t>(caret), 0};
    const bool valueChanged = text != field.text;
    const bool selectionChanged = selection != field.selection;
    field.text = text;
    field.selection = selection;
    syncTextRuns(id);
    const ProcessIdentifier processIdentifier = element(id).processIdentifier;
    if (valueChanged) {
        notify(SimulatedDesktopChange::Kind::valueChanged, processIdentifier, id);
    }
    if (selectionChanged) {
        notify(SimulatedDesktopChange::Kind::selectionChanged, processIdentifier, id);
    }
    return true;
}

void SimulatedDesktop::setText(ElementId field, std::string text)
{
    replaceText(field, 0, text::utf16Length(textField(field).text), text);
}

bool SimulatedDesktop::setSelection(ElementId id, std::size_t location, std::size_t length)
{
    TextField& field = mutableField(id);
    const std::size_t textLength = text::utf16Length(field.text);
    if (location > textLength || length > textLength - location) {
        return false;
    }
    const AccessibilityRange selection{static_cast<std::int64_t>(location), static_cast<std::int64_t>(length)};
    if (selection != field.selection) {
        field.selection = selection;
        notify(SimulatedDesktopChange::Kind::selectionChanged, element(id).processIdentifier, id);
    }
    return true;
}

const SimulatedDesktop::TextField& SimulatedDesktop::textField(ElementId field) const
{
    const Element& target = element(field);
    if (!target.field) {
        throw std::invalid_argument("The simulated element is not a text field.");
    }
    return *target.field;
}

SimulatedDesktop::TextField& SimulatedDesktop::mutableField(ElementId field)
{
    return const_cast<TextField&>(textField(field));
}

std::string SimulatedDesktop::displayedText(ElementId id) const
{
    const TextField& field = textField(id);
    if (field.kind != SimulatedTextFieldKind::secure) {
        return field.text;
    }
    std::string bullets;
    for (std::size_t count = text::characterCount(field.text); count > 0; --count) {
        bullets += "\u2022";
    }
    return bullets;
}

std::size_t SimulatedDesktop::displayedPosition(ElementId id, std::size_t position) const
{
    const TextField& field = textField(id);
    if (field.kind != SimulatedTextFieldKind::secure) {
        return position;
    }
    // The characters that end at or before the position, one bullet each.
    std::size_t count = 0;
    for (const std::size_t boundary : text::characterBoundaries(field.text)) {
        if (boundary > 0 && *text::utf16OffsetFromByte(field.text, boundary) <= position) {
            ++count;
        }
    }
    return count;
}

std::size_t SimulatedDesktop::storedPosition(ElementId id, std::size_t displayedPosition) const
{
    const TextField& field = textField(id);
    if (field.kind != SimulatedTextFieldKind::secure) {
        return displayedPosition;
    }
    const std::vector<std::size_t> boundaries = text::characterBoundaries(field.text);
    const std::size_t boundary = boundaries[std::min(displayedPosition, boundaries.size() - 1)];
    return *text::utf16OffsetFromByte(field.text, boundary);
}

SimulatedTextLayout SimulatedDesktop::layout(ElementId id) const
{
    const Element& target = element(id);
    const TextField& field = textField(id);
    const bool secure = field.kind == SimulatedTextFieldKind::secure;
    const auto width = [&](std::string_view character, std::size_t location) {
        const SimulatedFont& font = secure ? field.fonts.front().font : fontAt(id, location);
        return measurer_.width(character, Font::named(font.name, font.size));
    };
    return SimulatedTextLayout(displayedText(id), target.frame.value_or(foundation::Rect{}),
                               field.kind == SimulatedTextFieldKind::multiLine, lineHeight(field.fonts.front().font),
                               width);
}

const SimulatedFont& SimulatedDesktop::fontAt(ElementId field, std::size_t position) const
{
    const std::vector<SimulatedFontSpan>& fonts = textField(field).fonts;
    const auto after = std::ranges::upper_bound(fonts, position, std::less<>(), &SimulatedFontSpan::location);
    return std::prev(after)->font;
}

double SimulatedDesktop::lineHeight(const SimulatedFont& font) const
{
    const FontMetrics metrics = measurer_.metrics(Font::named(font.name, font.size));
    return metrics.ascender - metrics.descender + metrics.leading;
}

// --- Private ------------------------------------------------------------------------------------

SimulatedDesktop::ElementId SimulatedDesktop::insert(Element element, std::optional<ElementId> parent)
{
    const ElementId id{nextElement_++};
    element.id = id;
    element.object = nextObject_++;
    element.parent = parent;
    objects_.emplace(element.object, id);
    elements_.emplace(id, std::move(element));
    if (parent) {
        mutableElement(*parent).children.push_back(id);
    }
    return id;
}

void SimulatedDesktop::notify(SimulatedDesktopChange::Kind kind, ProcessIdentifier processIdentifier,
                              std::optional<ElementId> element)
{
    changes_.send(SimulatedDesktopChange{kind, processIdentifier, element});
}

void SimulatedDesktop::raiseWindows(ProcessIdentifier processIdentifier)
{
    const Application& application = this->application(processIdentifier);
    std::vector<ElementId> raised;
    if (application.focusedWindow) {
        raised.push_back(*application.focusedWindow);
    }
    for (const ElementId window : windowOrder_) {
        if (element(window).processIdentifier == processIdentifier && window != application.focusedWindow) {
            raised.push_back(window);
        }
    }
    std::erase_if(windowOrder_,
                  [&](ElementId window) { return element(window).processIdentifier == processIdentifier; });
    windowOrder_.insert(windowOrder_.begin(), raised.begin(), raised.end());
}

void SimulatedDesktop::syncTextRuns(ElementId id)
{
    TextField& field = mutableField(id);
    std::size_t wanted = 0;
    std::optional<SimulatedTextLayout> lines;
    if (field.behaviours.textOnlyInStaticTextChildren) {
        lines.emplace(layout(id));
        wanted = lines->lines().size();
    }
    while (field.textRuns.size() > wanted) {
        const ElementId run = field.textRuns.back();
        field.textRuns.pop_back();
        mutableElement(run).exists = false;
        std::erase(mutableElement(id).children, run);
    }
    while (field.textRuns.size() < wanted) {
        Element run;
        run.role = "AXStaticText";
        run.processIdentifier = element(id).processIdentifier;
        run.textRunOf = std::pair(id, field.textRuns.size());
        field.textRuns.push_back(insert(std::move(run), id));
    }
    for (std::size_t index = 0; index < wanted; ++index) {
        Element& run = mutableElement(field.textRuns[index]);
        run.frame = lines->lineFrame(index);
        run.attributes.insert_or_assign("AXValue", AccessibilityValue(lines->lineText(index)));
    }
}

void SimulatedDesktop::collectDescendants(ElementId id, std::vector<ElementId>& into) const
{
    for (const ElementId child : element(id).children) {
        into.push_back(child);
        collectDescendants(child, into);
    }
}

}  // namespace quillora::platform
