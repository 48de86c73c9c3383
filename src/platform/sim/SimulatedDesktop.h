#pragma once

#include "foundation/Geometry.h"
#include "foundation/PassthroughSubject.h"
#include "platform/AccessibilityElement.h"
#include "platform/AccessibilityResult.h"
#include "platform/AccessibilityValue.h"
#include "platform/ProcessIdentifier.h"
#include "platform/TextMeasurer.h"
#include "platform/Workspace.h"
#include "platform/sim/SimulatedTextLayout.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillora::platform {

// A model element of the simulated desktop: the system-wide element, an application, a
// window, or anything inside a window. Its identity in the model never changes; the element
// object that accessibility handles denote can be replaced (SimulatedDesktop::replaceElementObject).
enum class SimulatedElementId : std::uint64_t {};

enum class SimulatedTextFieldKind { singleLine, multiLine, secure, search, comboBox };

// A font of a text field, by name and size in points.
struct SimulatedFont {
    std::string name;
    double size = 0;

    bool operator==(const SimulatedFont&) const = default;
};

// The font of a field's text from a UTF-16 position of its text up to the next span.
struct SimulatedFontSpan {
    std::size_t location = 0;
    SimulatedFont font;

    bool operator==(const SimulatedFontSpan&) const = default;
};

// The ways real accessibility providers misreport a field, each switchable per field.
struct SimulatedProviderBehaviours {
    bool zeroWidthCaretBounds = false;  // the empty range's bounds are 0 pt wide
    bool boundsAreWholeField = false;  // "AXBoundsForRange" answers the field's frame
    bool noRangeBounds = false;  // no "AXBoundsForRange" at all
    std::optional<std::size_t> stringForRangeMaximumLength;  // longer "AXStringForRange" reads fail
    double devicePixelScale = 1.0;  // text bounds in device pixels of this factor
    foundation::Point boundsOffset;  // text bounds moved by this much, away from the field
    bool textOnlyInStaticTextChildren = false;  // no value; one "AXStaticText" child per line
    bool caretOnlyThroughTextMarkers = false;  // a marker selection instead of a range selection
    bool exposesNoText = false;  // an empty value and an empty selection, whatever was typed
    bool editsPutCaretAtEnd = false;  // a text edit through accessibility leaves the caret at the end
    bool editsStopAfterDeleting = false;  // a text edit deletes its range, then fails to insert

    bool operator==(const SimulatedProviderBehaviours&) const = default;
};

// One change of the desktop, told to listeners synchronously, in the order of the changes.
struct SimulatedDesktopChange {
    enum class Kind {
        applicationLaunched,
        applicationQuit,
        applicationActivated,  // `processIdentifier` is now frontmost
        applicationWoken,  // its accessibility tree became visible
        windowsChanged,  // a window was added, moved, or the front-to-back order changed
        focusedWindowChanged,  // `element`: the application's new focused window, if any
        focusedElementChanged,  // `element`: the application's new focused element, if any
        valueChanged,  // `element`: a text field whose text changed
        selectionChanged,  // `element`: a text field whose selection changed
        elementReplaced,  // `element` has a new element object
    };

    Kind kind;
    ProcessIdentifier processIdentifier = 0;
    std::optional<SimulatedElementId> element;

    bool operator==(const SimulatedDesktopChange&) const = default;
};

// A desktop of simulated applications for the tests and the headless demonstration: running
// applications with their windows, the frontmost application, each application's focused
// window and element, and a tree of accessibility elements under each application element
// with live text fields that keep, lay out and edit their text. The accessibility service
// over it is SimulatedAccessibility; this class is the model, and the builder tests use.
//
// Geometry is in top-left global points. Text positions are UTF-16 offsets; field text is
// kept as UTF-8. Main thread only.
class SimulatedDesktop {
public:
    using ElementId = SimulatedElementId;
    // A scripted parameterized attribute: the answer for a parameter.
    using ParameterizedAttribute = std::function<AccessibilityResult<AccessibilityValue>(const AccessibilityValue&)>;

    struct ApplicationSpec {
        std::optional<std::string> name;
        std::optional<std::string> bundleIdentifier;
        std::string bundleLocation;
        ActivationPolicy activationPolicy = ActivationPolicy::regular;
        // Setting "AXManualAccessibility" on its elements succeeds (Chromium and Electron).
        bool acceptsManualAccessibility = false;
        // Its tree stays empty until "AXManualAccessibility" is set true on its element.
        bool asleepUntilManualAccessibility = false;
        // How long after an event reaches it the application handles it (virtual seconds).
        double inputDelay = 0;
        // It stays running when asked politely to quit.
        bool ignoresTerminateRequests = false;
    };

    struct Application {
        ProcessIdentifier processIdentifier = 0;
        ApplicationSpec spec;
        bool running = true;
        bool asleep = false;
        ElementId element{};
        std::vector<ElementId> windows;  // in the order they were added
        std::optional<ElementId> focusedWindow;
        std::optional<ElementId> focusedElement;
    };

    struct WindowSpec {
        std::string title;
        foundation::Rect frame;
        std::int64_t layer = 0;
        bool onScreen = true;
    };

    struct ElementSpec {
        std::string role;
        std::optional<std::string> subrole;
        std::optional<foundation::Rect> frame;
        // Fixed attributes such as "AXTitle", "AXIdentifier", "AXDescription", "AXURL".
        AccessibilityDictionary attributes;
    };

    struct TextFieldSpec {
        SimulatedTextFieldKind kind = SimulatedTextFieldKind::singleLine;
        foundation::Rect frame;
        std::string text;
        SimulatedFont font{"Helvetica", 13};
        AccessibilityDictionary attributes;
    };

    struct TextField {
        SimulatedTextFieldKind kind = SimulatedTextFieldKind::singleLine;
        std::string text;
        AccessibilityRange selection;  // UTF-16 units of `text`
        std::vector<SimulatedFontSpan> fonts;  // the first starts at 0
        SimulatedProviderBehaviours behaviours;
        std::vector<ElementId> textRuns;  // the static text children of textOnlyInStaticTextChildren
    };

    struct Window {
        std::int64_t number = 0;
        std::int64_t layer = 0;
        bool onScreen = true;
    };

    struct Element {
        ElementId id{};
        std::uint64_t object = 0;  // the element object handles denote
        bool exists = true;  // false once its application quit
        ProcessIdentifier processIdentifier = 0;  // 0 for the system-wide element
        std::string role;
        std::optional<std::string> subrole;
        std::optional<ElementId> parent;
        std::vector<ElementId> children;
        std::optional<foundation::Rect> frame;
        AccessibilityDictionary attributes;
        std::optional<Window> window;
        std::optional<TextField> field;
        std::optional<std::pair<ElementId, std::size_t>> textRunOf;  // field and line
        // What a test scripted.
        std::map<std::string, AccessibilityValue, std::less<>> overrides;
        std::map<std::string, AccessibilityError, std::less<>> errors;
        std::map<std::string, ParameterizedAttribute, std::less<>> parameterized;
        std::map<std::string, bool, std::less<>> writeAccepted;
        std::optional<double> requestCost;
        bool processIdentifierReadFails = false;
    };

    // Where an accessibility handle leads: the model element, and whether the handle's
    // element object is still the element's live object.
    struct Resolution {
        ElementId element{};
        bool live = false;
    };

    explicit SimulatedDesktop(TextMeasurer& measurer);
    ~SimulatedDesktop();
    SimulatedDesktop(const SimulatedDesktop&) = delete;
    SimulatedDesktop& operator=(const SimulatedDesktop&) = delete;

    TextMeasurer& measurer() const { return measurer_; }
    foundation::Publisher<SimulatedDesktopChange> changes() const { return changes_.publisher(); }

    // --- Applications

    // Starts an application (not frontmost) and answers its new process identifier.
    ProcessIdentifier launch(ApplicationSpec spec);
    // Quits it: its windows go, its elements fail every request, and when it was frontmost
    // the owner of the frontmost remaining window of a regular application takes its place.
    void quit(ProcessIdentifier processIdentifier);
    // Makes a running application that may be frontmost the frontmost one and brings its
    // windows to the front; false (nothing changes) for others.
    bool activate(ProcessIdentifier processIdentifier);
    // Shows its accessibility tree, as "AXManualAccessibility" does for a sleeping one.
    void wake(ProcessIdentifier processIdentifier);
    void setInputDelay(ProcessIdentifier processIdentifier, double seconds);
    std::optional<ProcessIdentifier> frontmostApplication() const { return frontmost_; }
    // Running and quit applications in launch order.
    std::vector<ProcessIdentifier> applications() const;
    // Throws std::out_of_range for an unknown process.
    const Application& application(ProcessIdentifier processIdentifier) const;

    // --- Windows and elements

    ElementId systemWideElement() const { return systemWide_; }
    // Adds a window in front of the application's other windows (behind other applications'
    // windows unless it is frontmost) and makes it the focused window when there is none.
    ElementId addWindow(ProcessIdentifier processIdentifier, WindowSpec spec);
    ElementId addElement(ElementId parent, ElementSpec spec);
    ElementId addTextField(ElementId parent, TextFieldSpec spec);
    // Every window of the running applications, front to back: higher layers first, then
    // the most recently raised.
    std::vector<ElementId> windowsFrontToBack() const;
    void setFrame(ElementId element, foundation::Rect frame);
    // Throws std::out_of_range for an unknown element.
    const Element& element(ElementId element) const;
    // Null for an unknown element.
    const Element* findElement(ElementId element) const;
    // The window that holds an element (a window holds itself), if any.
    std::optional<ElementId> windowOf(ElementId element) const;
    // The deepest element at a point in the frontmost window that holds the point, among the
    // windows of all running applications or of one; none over empty desktop.
    std::optional<ElementId> elementAt(foundation::Point point, std::optional<ProcessIdentifier> within) const;
    // The element that a click at a point lands on: as elementAt among all windows, also in
    // an application whose accessibility tree sleeps.
    std::optional<ElementId> elementUnderClick(foundation::Point point) const;

    // --- Focus

    // Makes an element its application's focused element, and its window the focused window.
    void focus(ElementId element);

    // --- Element identity and handles

    // A handle of the element's current element object.
    AccessibilityElement handle(ElementId element) const;
    // A handle of the application element of a process that may not exist.
    AccessibilityElement applicationHandle(ProcessIdentifier processIdentifier) const;
    // Where a handle leads; none for a handle of another desktop or of no element.
    std::optional<Resolution> resolve(const AccessibilityElement& handle) const;
    // Gives the element a new element object: handles of the old one fail from now on.
    void replaceElementObject(ElementId element);

    // --- Scripted behaviour of any element

    // The attribute answers this value (of any type), in place of the model's.
    void setAttribute(ElementId element, std::string attribute, AccessibilityValue value);
    // Reading the attribute fails with this error.
    void setAttributeError(ElementId element, std::string attribute, AccessibilityError error);
    void setParameterizedAttribute(ElementId element, std::string attribute, ParameterizedAttribute answer);
    // Writes of the attribute are accepted (and stored as its value when the model does not
    // handle them) or refused.
    void setWriteAccepted(ElementId element, std::string attribute, bool accepted);
    // Every request on the element lets this much uptime pass (seconds).
    void setRequestCost(ElementId element, double seconds);
    void setDefaultRequestCost(double seconds) { defaultRequestCost_ = seconds; }
    double requestCost(ElementId element) const;
    void setProcessIdentifierReadFails(ElementId element, bool fails);

    // --- Text fields

    void setProviderBehaviours(ElementId field, SimulatedProviderBehaviours behaviours);
    void setFonts(ElementId field, std::vector<SimulatedFontSpan> fonts);
    // The edit operation of typing: replaces a range of the text and puts the caret after
    // the new text. False (nothing changes) for a range past the end.
    bool replaceText(ElementId field, std::size_t location, std::size_t length, std::string_view replacement);
    // Replaces the whole text, with the caret at its end.
    void setText(ElementId field, std::string text);
    // False (nothing changes) for a range past the end.
    bool setSelection(ElementId field, std::size_t location, std::size_t length);
    const TextField& textField(ElementId field) const;
    // The text as the field draws it (one "•" per character in a secure field), and positions
    // converted between the stored text and the drawn one.
    std::string displayedText(ElementId field) const;
    std::size_t displayedPosition(ElementId field, std::size_t position) const;
    std::size_t storedPosition(ElementId field, std::size_t displayedPosition) const;
    SimulatedTextLayout layout(ElementId field) const;
    // The font at a UTF-16 position of the stored text.
    const SimulatedFont& fontAt(ElementId field, std::size_t position) const;

private:
    Element& mutableElement(ElementId element);
    Application& mutableApplication(ProcessIdentifier processIdentifier);
    TextField& mutableField(ElementId field);
    ElementId insert(Element element, std::optional<ElementId> parent);
    void notify(SimulatedDesktopChange::Kind kind, ProcessIdentifier processIdentifier,
                std::optional<ElementId> element = std::nullopt);
    void raiseWindows(ProcessIdentifier processIdentifier);
    void syncTextRuns(ElementId field);
    double lineHeight(const SimulatedFont& font) const;
    void collectDescendants(ElementId element, std::vector<ElementId>& into) const;
    std::optional<ElementId> hitTest(foundation::Point point, std::optional<ProcessIdentifier> within,
                                     bool throughSleepingTrees) const;

    TextMeasurer& measurer_;
    foundation::PassthroughSubject<SimulatedDesktopChange> changes_;
    std::map<ElementId, Element> elements_;
    std::unordered_map<std::uint64_t, ElementId> objects_;
    std::map<ProcessIdentifier, Application> applications_;
    std::vector<ProcessIdentifier> launchOrder_;
    std::vector<ElementId> windowOrder_;  // most recently raised first
    std::optional<ProcessIdentifier> frontmost_;
    ElementId systemWide_{};
    std::uint64_t nextElement_ = 1;
    std::uint64_t nextObject_ = 1;
    ProcessIdentifier nextProcess_ = 501;
    std::int64_t nextWindowNumber_ = 101;
    double defaultRequestCost_ = 0;
};

}  // namespace quillora::platform
