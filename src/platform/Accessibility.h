#pragma once

#include "foundation/Geometry.h"
#include "foundation/Polymorphic.h"
#include "foundation/Subscription.h"
#include "platform/AccessibilityElement.h"
#include "platform/AccessibilityObserver.h"
#include "platform/AccessibilityResult.h"
#include "platform/AccessibilityValue.h"
#include "platform/ProcessIdentifier.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillora::platform {

// The accessibility service of the desktop: the elements of other applications with their
// named attributes, parameterized attributes and writable attributes, the element at a
// screen point, notification observers, and whether this process may use any of it.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the services that reach other applications.
//
// Contract: main thread only, except observeTrustChanges (below). Requests are synchronous
// calls into other applications; they never throw, and answer a value of the type the
// application gave it (which may not be the type the caller expects) or an error. While the
// process is not trusted every request fails. Text positions count UTF-16 units.
class Accessibility : public foundation::Polymorphic {
public:
    // --- Trust

    // Whether this process is a trusted accessibility client; asks nothing of the user.
    bool isProcessTrusted();
    // The same, with the option that asks the system to prompt the user when it is not.
    bool isProcessTrustedPrompting();
    // Calls `callback` after every change of the grant, on the thread that changed it.
    // Subscribe and cancel on any thread.
    foundation::Subscription observeTrustChanges(std::function<void()> callback);

    // --- Elements

    // A new handle of the system-wide element (the focus and hit tests across applications).
    AccessibilityElement systemWideElement();
    // A new handle of the application element of a process; requests fail when no such
    // process runs.
    AccessibilityElement applicationElement(ProcessIdentifier processIdentifier);

    AccessibilityResult<ProcessIdentifier> processIdentifier(const AccessibilityElement& element);
    AccessibilityResult<std::vector<std::string>> attributeNames(const AccessibilityElement& element);
    AccessibilityResult<AccessibilityValue> attributeValue(const AccessibilityElement& element,
                                                           std::string_view attribute);
    AccessibilityResult<std::vector<std::string>> parameterizedAttributeNames(const AccessibilityElement& element);
    AccessibilityResult<AccessibilityValue> parameterizedAttributeValue(const AccessibilityElement& element,
                                                                        std::string_view attribute,
                                                                        const AccessibilityValue& parameter);
    AccessibilityResult<void> setAttributeValue(const AccessibilityElement& element, std::string_view attribute,
                                                const AccessibilityValue& value);
    // Replaces the characters of `range` (UTF-16 units) with `text` by the element's own editing
    // of its text: a deletion of the range, then an insertion at its start. The rest of the text
    // stays as it is, with its formatting and embedded objects, and a key typed meanwhile is
    // neither overwritten nor split, as it would be by a write of the whole "AXValue". Where the
    // caret ends up is the application's choice.
    AccessibilityResult<void> replaceText(const AccessibilityElement& element, AccessibilityRange range,
                                          std::string_view text);
    // The deepest element at a point (top-left global coordinates) among the windows of the
    // desktop (asked of the system-wide element) or of one application (of its element).
    AccessibilityResult<AccessibilityElement> elementAtPosition(const AccessibilityElement& root,
                                                                foundation::Point point);

    // --- Read batches

    // Reads that belong together, such as one resolution of the focused field, which takes the
    // field as it stood when the batch began. While a batch is open, an implementation whose
    // requests are calls into other processes (reusesAnswersInBatches) answers a read it already
    // made in the batch (same element, attribute and parameter) with the answer it got then,
    // instead of asking the application again; answers it deems stable (answerLifetime) serve
    // later batches too, for that long or until it forgets them. A write through
    // setAttributeValue or replaceText forgets every answer. Batches nest; reads outside any batch always ask.
    class ReadBatch {
    public:
        explicit ReadBatch(Accessibility& accessibility);
        ~ReadBatch();
        ReadBatch(const ReadBatch&) = delete;
        ReadBatch& operator=(const ReadBatch&) = delete;

    private:
        Accessibility& accessibility_;
    };
    // How many reads the batches answered without a request (for tests and benchmarks).
    std::size_t reusedAnswerCount() const { return reusedAnswers_; }

    // --- Observers

    // An observer of one process's notifications, detached until attachToMainLoop().
    AccessibilityResult<std::unique_ptr<AccessibilityObserver>> createObserver(
        ProcessIdentifier processIdentifier, AccessibilityObserver::Callback callback);

protected:
    enum class ReadKind { attributeNames, attribute, parameterizedAttributeNames, parameterizedAttribute };

    // Whether reads in a batch reuse earlier answers; false for an implementation whose reads
    // cost nothing worth saving, or whose tests count every request.
    virtual bool reusesAnswersInBatches() const { return false; }
    // How long (seconds of the main executor's uptime) an answer read in a batch keeps serving
    // later batches; 0, the default, keeps it for its own batch only. For answers that change
    // only with the element's structure (a role, a parent), never for text, selection or frames.
    virtual double answerLifetime(ReadKind kind, std::string_view attribute) const
    {
        (void)kind;
        (void)attribute;
        return 0;
    }
    // Forgets every kept answer: the elements may have changed (another focus, another window).
    void forgetAnswers() { answers_.clear(); }
    // Whether a batch is open whose reads reuse answers: an implementation may then reuse what
    // its own reads share (one text behind several attributes) until batchAnswersDropped().
    bool inReadBatch() const { return remembers(); }
    // Called when the outermost batch ends and when a write drops the answers.
    virtual void batchAnswersDropped() {}

    virtual bool checkTrust(bool prompt) = 0;
    virtual foundation::Subscription subscribeToTrustChanges(std::function<void()> callback) = 0;
    virtual AccessibilityElement makeSystemWideElement() = 0;
    virtual AccessibilityElement makeApplicationElement(ProcessIdentifier processIdentifier) = 0;
    virtual AccessibilityResult<ProcessIdentifier> readProcessIdentifier(const AccessibilityElement& element) = 0;
    virtual AccessibilityResult<std::vector<std::string>> readAttributeNames(const AccessibilityElement& element) = 0;
    virtual AccessibilityResult<AccessibilityValue> readAttribute(const AccessibilityElement& element,
                                                                  std::string_view attribute) = 0;
    virtual AccessibilityResult<std::vector<std::string>> readParameterizedAttributeNames(
        const AccessibilityElement& element) = 0;
    virtual AccessibilityResult<AccessibilityValue> readParameterizedAttribute(const AccessibilityElement& element,
                                                                               std::string_view attribute,
                                                                               const AccessibilityValue& parameter) = 0;
    virtual AccessibilityResult<void> writeAttribute(const AccessibilityElement& element, std::string_view attribute,
                                                     const AccessibilityValue& value) = 0;
    virtual AccessibilityResult<void> editText(const AccessibilityElement& element, AccessibilityRange range,
                                               std::string_view text) = 0;
    virtual AccessibilityResult<AccessibilityElement> hitTest(const AccessibilityElement& root,
                                                              foundation::Point point) = 0;
    virtual AccessibilityResult<std::unique_ptr<AccessibilityObserver>> makeObserver(
        ProcessIdentifier processIdentifier, AccessibilityObserver::Callback callback) = 0;

private:
    struct Answer {
        AccessibilityElement element;
        ReadKind kind;
        std::string attribute;
        std::optional<AccessibilityValue> parameter;
        AccessibilityResult<AccessibilityValue> value;
        AccessibilityResult<std::vector<std::string>> names;
        // The uptime until which later batches may use it; 0 for its own batch only.
        double keptUntil = 0;
    };

    bool remembers() const { return batchDepth_ > 0 && reusesAnswersInBatches(); }
    const Answer* earlierAnswer(const AccessibilityElement& element, ReadKind kind, std::string_view attribute,
                                const AccessibilityValue* parameter);
    void rememberAnswer(Answer answer);

    int batchDepth_ = 0;
    std::unordered_multimap<std::uint64_t, Answer> answers_;
    std::size_t reusedAnswers_ = 0;
};

}  // namespace quillora::platform
