#pragma once

#include "foundation/CallbackList.h"
#include "foundation/Subscription.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/Accessibility.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/sim/SimulatedElementAttributes.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillora::platform {

// The accessibility service of a simulated desktop. Elements answer from the model
// (SimulatedElementAttributes); changes of the model become notifications of the observers
// that registered for them, queued on the main executor in the order of the changes.
//
// For tests it keeps a log of attribute writes and of observer registrations, counts
// requests per element and kind, lets each request's cost (SimulatedDesktop::setRequestCost)
// pass on the virtual clock without running other work, and lets a test withdraw the trust
// grant, fail observer creation and post any notification. The process starts trusted.
// The desktop and the clock must outlive it, and it must outlive its observers.
class SimulatedAccessibility final : public Accessibility {
public:
    using ElementId = SimulatedDesktop::ElementId;

    enum class Request {
        processIdentifier,
        attributeNames,
        attributeValue,
        parameterizedAttributeNames,
        parameterizedAttributeValue,
        setAttributeValue,
        replaceText,
        elementAtPosition,
        addNotification,
        removeNotification,
    };

    struct AttributeWrite {
        AccessibilityElement element;
        std::string attribute;
        AccessibilityValue value;
        bool accepted = false;

        bool operator==(const AttributeWrite&) const = default;
    };

    struct RegistrationChange {
        ProcessIdentifier observedProcess = 0;
        AccessibilityElement element;
        std::string notification;
        bool added = false;  // else removed
        bool accepted = false;

        bool operator==(const RegistrationChange&) const = default;
    };

    // Without a clock, a request cost above 0 is a test error (std::logic_error).
    explicit SimulatedAccessibility(SimulatedDesktop& desktop, foundation::VirtualTimeExecutor* clock = nullptr);
    ~SimulatedAccessibility() override;

    // Changes the grant; subscribers hear of a change on the calling thread. Any thread.
    void setTrusted(bool trusted);
    // How often the prompting trust check was asked.
    std::size_t trustPromptCount() const { return trustPrompts_.load(); }
    // Whether the prompting trust check grants the trust, as a user who answers the prompt at
    // once would (false at first).
    void setGrantOnPrompt(bool grants) { grantOnPrompt_ = grants; }

    void setObserverCreationFails(bool fails) { observerCreationFails_ = fails; }
    // Posts a notification as the element's application would: registered observers of its
    // process get it with the element.
    void postNotification(ElementId element, std::string_view notification);

    // One text edit asked for: the range (UTF-16 units) and the text that replaces it.
    struct TextEdit {
        AccessibilityElement element;
        AccessibilityRange range;
        std::string text;
        bool accepted = false;

        bool operator==(const TextEdit&) const = default;
    };

    const std::vector<AttributeWrite>& attributeWrites() const { return writes_; }
    void clearAttributeWrites() { writes_.clear(); }
    const std::vector<TextEdit>& textEdits() const { return edits_; }
    const std::vector<RegistrationChange>& registrationLog() const { return registrations_; }

    std::size_t requestCount() const { return totalRequests_; }
    std::size_t requestCount(ElementId element) const;
    std::size_t requestCount(ElementId element, Request request) const;
    void resetRequestCounts();

protected:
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
    struct ObserverState;

    // Counts a request on the element the handle leads to, lets its cost pass, and answers
    // that element, or the error that stops the request.
    AccessibilityResult<ElementId> begin(const AccessibilityElement& handle, Request request);
    void handleChange(const SimulatedDesktopChange& change);
    // Queues `notification` for every attached observer registered for it on `registeredOn`,
    // reporting `subject` as the element.
    void deliver(ElementId registeredOn, std::string_view notification, ElementId subject);

    SimulatedDesktop& desktop_;
    foundation::VirtualTimeExecutor* clock_;
    SimulatedElementAttributes attributes_;
    std::atomic<bool> trusted_{true};
    std::atomic<std::size_t> trustPrompts_{0};
    std::atomic<bool> grantOnPrompt_{false};
    foundation::CallbackList trustSubscribers_;
    bool observerCreationFails_ = false;
    std::vector<std::weak_ptr<ObserverState>> observers_;
    std::vector<AttributeWrite> writes_;
    std::vector<TextEdit> edits_;
    std::vector<RegistrationChange> registrations_;
    std::map<std::pair<ElementId, Request>, std::size_t> requestCounts_;
    std::size_t totalRequests_ = 0;
    foundation::Subscription desktopChanges_;
};

}  // namespace quillora::platform
