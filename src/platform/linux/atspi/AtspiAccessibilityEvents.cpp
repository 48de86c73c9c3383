#include "platform/linux/atspi/AtspiAccessibilityParts.h"

#include <algorithm>
#include <array>
#include <memory>

namespace quillora::platform {

// --- Observers

struct AtspiAccessibility::ObserverState {
    struct Registration {
        AccessibilityElement element;
        std::string notification;
        void* context = nullptr;
    };

    ProcessIdentifier processIdentifier = 0;
    AccessibilityObserver::Callback callback;
    std::vector<Registration> registrations;
    bool attached = false;

    bool isRegistered(const AccessibilityElement& element, std::string_view notification) const
    {
        return std::any_of(registrations.begin(), registrations.end(), [&](const Registration& registration) {
            return registration.notification == notification && registration.element == element;
        });
    }
};

struct AtspiAccessibility::QueuedEvent {
    std::string type;
    int detail1 = 0;
    Owned<AtspiAccessible> source;
};

class AtspiAccessibility::Observer final : public AccessibilityObserver {
public:
    explicit Observer(std::shared_ptr<ObserverState> state) : state_(std::move(state)) {}

protected:
    AccessibilityResult<void> add(const AccessibilityElement& element, std::string_view notification,
                                  void* context) override
    {
        static constexpr std::array<std::string_view, 4> supported = {
            "AXFocusedUIElementChanged", "AXFocusedWindowChanged", "AXValueChanged", "AXSelectedTextChanged"};
        const auto* reference = dynamic_cast<const Reference*>(&element.reference());
        if (reference == nullptr || reference->object == nullptr) {
            return AccessibilityError::invalidElement;
        }
        if (reference->processIdentifier != state_->processIdentifier) {
            return AccessibilityError::illegalArgument;
        }
        if (std::find(supported.begin(), supported.end(), notification) == supported.end()) {
            return AccessibilityError::attributeUnsupported;
        }
        if (state_->isRegistered(element, notification)) {
            return AccessibilityError::failure;
        }
        state_->registrations.push_back({element, std::string(notification), context});
        return {};
    }

    AccessibilityResult<void> remove(const AccessibilityElement& element, std::string_view notification) override
    {
        auto& registrations = state_->registrations;
        const auto found = std::find_if(registrations.begin(), registrations.end(), [&](const auto& registration) {
            return registration.notification == notification && registration.element == element;
        });
        if (found == registrations.end()) {
            return AccessibilityError::failure;
        }
        registrations.erase(found);
        return {};
    }

    void attach() override { state_->attached = true; }
    void detach() override { state_->attached = false; }

public:
    ~Observer() override { state_->attached = false; }

private:
    std::shared_ptr<ObserverState> state_;
};

AccessibilityResult<std::unique_ptr<AccessibilityObserver>> AtspiAccessibility::makeObserver(
    ProcessIdentifier processIdentifier, AccessibilityObserver::Callback callback)
{
    if (!trust_.lastKnown() || !connect()) {
        return AccessibilityError::notTrusted;
    }
    auto state = std::make_shared<ObserverState>();
    state->processIdentifier = processIdentifier;
    state->callback = std::move(callback);
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(state);
    return std::unique_ptr<AccessibilityObserver>(std::make_unique<Observer>(std::move(state)));
}

void AtspiAccessibility::onEvent(AtspiEvent* event, void* self)
{
    // Runs while the library dispatches, possibly inside one of our own calls: no call into an
    // application from here, only notes and a hop to the main executor.
    auto& accessibility = *static_cast<AtspiAccessibility*>(self);
    if (event->source != nullptr && event->type != nullptr) {
        const std::string_view type(event->type);
        const std::string busName = busNameOf(event->source);
        // An application that did not answer in time is left alone for a while, lest every look
        // at a stopped one hold the main thread again; one that speaks up has its answers back at
        // once: a busy machine slows an application's answer, and two seconds without the field
        // took the ghost away and let Tab through while the user typed on.
        const auto application = accessibility.applications_.find(busName);
        const bool known = application != accessibility.applications_.end();
        if (known) {
            application->second->unansweredUntil = -1;
        }
        if (type.starts_with(focusedEvent) && event->detail1 == 1) {
            // Another focus may bring other elements around it.
            accessibility.forgetAnswers();
            remember(accessibility.lastFocused_, busName, event->source);
            accessibility.checkedFocus_.erase(busName);
            accessibility.focusSearches_.erase(busName);
        }
        if (type.starts_with(caretMovedEvent)) {
            // The caret in another element (a new paragraph, another field) may mean another
            // structure around it.
            if (const auto previous = accessibility.lastCaret_.find(busName);
                previous == accessibility.lastCaret_.end() || pathOf(previous->second) != pathOf(event->source)) {
                accessibility.forgetAnswers();
            }
            remember(accessibility.lastCaret_, busName, event->source);
        }
        if (type.starts_with(activateEvent)) {
            accessibility.forgetAnswers();
            if (known) {
                application->second->correction.reset();
            }
        }
        auto queued = std::make_shared<QueuedEvent>();
        queued->type = event->type;
        queued->detail1 = event->detail1;
        queued->source.reset(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
        accessibility.executor_.post([alive = std::weak_ptr<bool>(accessibility.alive_), &accessibility, queued] {
            if (const auto living = alive.lock(); living && *living) {
                accessibility.deliver(*queued);
            }
        });
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtspiAccessibility::deliver(const QueuedEvent& event)
{
    const std::string_view type(event.type);
    std::string notification;
    bool ofApplication = false;
    if (type.starts_with(focusedEvent)) {
        if (event.detail1 != 1) {
            return;
        }
        notification = "AXFocusedUIElementChanged";
        ofApplication = true;
    } else if (type.starts_with(activateEvent)) {
        notification = "AXFocusedWindowChanged";
        ofApplication = true;
    } else if (type.starts_with(textChangedEvent)) {
        notification = "AXValueChanged";
    } else if (type.starts_with(caretMovedEvent) || type.starts_with(selectionChangedEvent)) {
        notification = "AXSelectedTextChanged";
    } else {
        return;
    }
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    if (observers_.empty()) {
        return;
    }
    const std::string busName = busNameOf(event.source.get());
    const AccessibilityElement subject = handle(event.source.get());
    const auto* subjectReference = dynamic_cast<const Reference*>(&subject.reference());
    const std::vector<std::weak_ptr<ObserverState>> observers = observers_;
    for (const auto& weak : observers) {
        const auto state = weak.lock();
        if (!state || !state->attached || state->processIdentifier != subjectReference->processIdentifier) {
            continue;
        }
        const auto registrations = state->registrations;
        for (const auto& registration : registrations) {
            if (registration.notification != notification) {
                continue;
            }
            const auto* registered = dynamic_cast<const Reference*>(&registration.element.reference());
            const bool matches = ofApplication ? registered->busName == busName : registration.element == subject;
            // A callback may have removed this registration or detached the observer.
            if (matches && state->attached && state->isRegistered(registration.element, notification)) {
                state->callback(subject, notification, registration.context);
            }
        }
    }
}

}  // namespace quillora::platform
