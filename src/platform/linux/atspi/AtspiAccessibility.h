#pragma once

#include "foundation/MainExecutor.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"
#include "platform/linux/LinuxScreens.h"
#include "platform/linux/X11ClientWindows.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/atspi/AtspiGeometry.h"
#include "platform/linux/atspi/AtspiTextUnits.h"
#include "platform/linux/atspi/AtspiTrust.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct _AtspiAccessible;
struct _AtspiEventListener;
struct _AtspiEvent;
struct _GError;

namespace quillora::platform {

// The accessibility service of a Linux desktop, over AT-SPI 2 (libatspi).
//
// AT-SPI answers the questions of the interface under other names: roles map onto the
// interface's roles, text offsets (code points in GTK, UTF-16 units in Qt) become UTF-16 units
// with the unit each application counts in, learnt from its texts, and rectangles go through a
// per-application correction (Qt reports logical coordinates under QT_SCALE_FACTOR) into
// top-left points. AT-SPI has no system-wide focused element: the last object of each
// application that reported gaining the focus stands for it, checked to still hold it, else the
// last one whose caret moved, else a bounded search of the shown part of the frontmost
// application's active window finds it.
//
// Every call into an application, and every question about one to the bus's daemon, waits
// 250 ms at most; an application that let one time out fails every request at once for 2 s,
// until one call probes it again (and a daemon that did not name a process is asked no more for
// 2 s). The program's own process is never called (its Qt windows are on the bus too, and a call into itself would wait
// for the time-out). Library events arrive through GLib's default main context; observers hear
// of them on the main executor afterwards.
//
// The executor, workspace, display and screens must outlive it. Main thread only.
//
// Its parts: AtspiAccessibility.cpp connects and keeps the applications met and the calls into
// them, AtspiAccessibilityAttributes.cpp answers an element's attributes, ...Text.cpp its text
// (read, written, by range), ...Geometry.cpp places things on the screen (extents, ranges of text,
// hit tests), ...Focus.cpp finds the focused element and ...Events.cpp hands the library's
// events to observers; AtspiAccessibilityParts.h holds what they share.
class AtspiAccessibility final : public Accessibility {
public:
    AtspiAccessibility(foundation::MainExecutor& executor, Workspace& workspace, X11Display& display,
                       LinuxScreens& screens);
    ~AtspiAccessibility() override;

    // How many calls went to the applications of a process (for tests and the benchmark).
    std::size_t callCount(ProcessIdentifier processIdentifier) const;
    std::size_t totalCallCount() const { return totalCalls_; }
    // How often the prompting trust check switched accessibility on.
    std::size_t trustPromptCount() const { return trust_.promptCount(); }

protected:
    // Each read is a call into another process.
    bool reusesAnswersInBatches() const override { return true; }
    double answerLifetime(ReadKind kind, std::string_view attribute) const override;
    void batchAnswersDropped() override { batchTexts_.clear(); }
    bool checkTrust(bool prompt) override;
    foundation::Subscription subscribeToTrustChanges(std::function<void()> callback) override;
    AccessibilityElement makeSystemWideElement() override;
    AccessibilityElement makeApplicationElement(ProcessIdentifier processIdentifier) override;
    AccessibilityResult<ProcessIdentifier> readProcessIdentifier(const AccessibilityElement& element) override;
    AccessibilityResult<std::vector<std::string>> readAttributeNames(const AccessibilityElement& element) override;
    AccessibilityResult<AccessibilityValue> readAttribute(const AccessibilityElement& element,
                                                          std::string_view attribute) override;
    AccessibilityResult<std::vector<std::string>> readParameterizedAttributeNames(
        const AccessibilityElement& element) override;
    AccessibilityResult<AccessibilityValue> readParameterizedAttribute(const AccessibilityElement& element,
                                                                       std::string_view attribute,
                                                                       const AccessibilityValue& parameter) override;
    AccessibilityResult<void> writeAttribute(const AccessibilityElement& element, std::string_view attribute,
                                             const AccessibilityValue& value) override;
    AccessibilityResult<void> editText(const AccessibilityElement& element, AccessibilityRange range,
                                       std::string_view text) override;
    AccessibilityResult<AccessibilityElement> hitTest(const AccessibilityElement& root,
                                                      foundation::Point point) override;
    AccessibilityResult<std::unique_ptr<AccessibilityObserver>> makeObserver(
        ProcessIdentifier processIdentifier, AccessibilityObserver::Callback callback) override;

private:
    class Observer;
    class Reference;
    struct Application;
    struct Call;
    struct Text;
    struct FocusSearch;
    struct TextRange;
    struct QueuedEvent;
    struct ObserverState;

    bool connect();
    // The application of an object, met for the first time with its process identifier (asked
    // of the bus, never of the application; unknown while the bus does not answer).
    Application* applicationOf(_AtspiAccessible* object);
    // Asks the bus for the process of the application's bus name; leaves it unknown when the
    // bus does not answer within the call time-out.
    void askProcessIdentifier(Application& application);
    Application* applicationOfProcess(ProcessIdentifier processIdentifier);
    AccessibilityElement handle(_AtspiAccessible* object);
    // The object of a handle and its application, or why a request cannot reach it.
    AccessibilityResult<Call> begin(const AccessibilityElement& element);
    // Counts one call into an application and notes a time-out: true when it answered.
    bool answered(Call& call, double started, _GError* error);
    // Runs one library call into the call's application; none when it failed or the
    // application does not answer now.
    template <class Function>
    auto invoke(Call& call, Function&& function) -> std::optional<decltype(function(nullptr))>;

    AccessibilityResult<Text> readText(Call& call);
    // Drops the text this read batch holds of the call's object: the next readText asks again.
    void forgetText(Call& call);
    // The text and a range value's ends in its toolkit's offsets; refused for another value, a
    // negative range or ends inside a surrogate pair.
    AccessibilityResult<TextRange> readTextRange(Call& call, const AccessibilityValue& range);
    AccessibilityResult<AccessibilityValue> readObjectAttribute(Call& call, std::string_view attribute);
    // The value, selection, length and font of the object's text.
    AccessibilityResult<AccessibilityValue> readTextAttribute(Call& call, std::string_view attribute);
    AccessibilityResult<AccessibilityValue> boundsForRange(Call& call, const Text& text, std::int64_t start,
                                                           std::int64_t end);
    std::optional<AccessibilityDictionary> fontAt(Call& call, const Text& text, std::int64_t offset,
                                                  std::int64_t& runEnd);
    std::optional<XPixelRect> extentsOf(Call& call, _AtspiAccessible* object);
    std::optional<foundation::Rect> toPoints(Application& application, const XPixelRect& reported);
    AtspiCoordinateCorrection correction(Application& application);
    std::optional<AccessibilityElement> focusedElement();
    // The object below `focused` whose own text holds the caret (see AtspiCaretHolder.h);
    // `focused` itself when it embeds none that does.
    AccessibilityElement caretHolderWithin(const AccessibilityElement& focused);
    // The application's active window, else its first showing one (a new reference).
    _AtspiAccessible* activeFrame(Call& call, bool* marked = nullptr);
    double dotsPerInch();

    static void onEvent(_AtspiEvent* event, void* self);
    void deliver(const QueuedEvent& event);

    foundation::MainExecutor& executor_;
    Workspace& workspace_;
    X11Display& display_;
    LinuxScreens& screens_;
    X11ClientWindows windows_;
    AtspiTrust trust_;
    bool connected_ = false;
    std::map<std::string, std::unique_ptr<Application>> applications_;
    // The object of each application (by bus name) that last reported gaining the focus.
    std::map<std::string, _AtspiAccessible*> lastFocused_;
    // The bus names whose entry there was found inside a shown window.
    std::set<std::string> checkedFocus_;
    // The object of each application whose caret last moved.
    std::map<std::string, _AtspiAccessible*> lastCaret_;
    // The walk of each application's window for its focus that ran out of one read's time.
    std::map<std::string, std::unique_ptr<FocusSearch>> focusSearches_;
    std::map<ProcessIdentifier, std::size_t> callCounts_;
    // The texts read in the open read batch, by bus name and object path: the attributes of one
    // text (its value, selection, length, font, bounds) share one reading.
    struct BatchText {
        std::string utf8;
        std::int64_t count = 0;
        AtspiTextUnit unit = AtspiTextUnit::utf16;
    };
    std::map<std::string, BatchText> batchTexts_;
    std::size_t totalCalls_ = 0;
    // Until when the bus's daemon counts as not answering a question about a process.
    double busUnansweredUntil_ = -1;
    _AtspiEventListener* listener_ = nullptr;
    std::vector<std::weak_ptr<ObserverState>> observers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillora::platform
