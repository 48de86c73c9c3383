#include "platform/sim/SimulatedAccessibility.h"

#include "foundation/MainExecutor.h"

#include <algorithm>
#include <stdexcept>

namespace quillora::platform {

struct SimulatedAccessibility::ObserverState {
    struct Registration {
        std::uint64_t id = 0;
        AccessibilityElement element;
        std::string notification;
        void* context = nullptr;
    };

    ProcessIdentifier processIdentifier = 0;
    AccessibilityObserver::Callback callback;
    bool alive = true;
    bool attached = false;
    // Grows at every attach and detach: a delivery queued before one of them is dropped.
    std::uint64_t epoch = 0;
    std::uint64_t nextRegistration = 1;
    std::vector<Registration> registrations;

    bool isRegistered(std::uint64_t id) const
    {
        return std::ranges::any_of(registrations,
                                   [&](const Registration& registration) { return registration.id == id; });
    }
};

class SimulatedAccessibility::Observer final : public AccessibilityObserver {
public:
    Observer(SimulatedAccessibility& owner, std::shared_ptr<ObserverState> state)
        : owner_(owner), state_(std::move(state))
    {
    }
    ~Observer() override
    {
        state_->alive = false;
        state_->attached = false;
    }

protected:
    AccessibilityResult<void> add(const AccessibilityElement& element, std::string_view notification,
                                  void* context) override
    {
        AccessibilityResult<void> result;
        if (const auto reached = owner_.begin(element, Request::addNotification); !reached) {
            result = reached.error();
        } else if (owner_.desktop_.element(reached.value()).processIdentifier != state_->processIdentifier ||
                   find(element, notification) != state_->registrations.end()) {
            result = AccessibilityError::illegalArgument;
        } else {
            state_->registrations.push_back({state_->nextRegistration++, element, std::string(notification), context});
        }
        log(element, notification, true, result.ok());
        return result;
    }

    AccessibilityResult<void> remove(const AccessibilityElement& element, std::string_view notification) override
    {
        AccessibilityResult<void> result;
        if (const auto reached = owner_.begin(element, Request::removeNotification); !reached) {
            result = reached.error();
        } else if (const auto found = find(element, notification); found == state_->registrations.end()) {
            result = AccessibilityError::illegalArgument;
        } else {
            state_->registrations.erase(found);
        }
        log(element, notification, false, result.ok());
        return result;
    }

    void attach() override
    {
        if (!state_->attached) {
            state_->attached = true;
            ++state_->epoch;
        }
    }

    void detach() override
    {
        if (state_->attached) {
            state_->attached = false;
            ++state_->epoch;
        }
    }

private:
    std::vector<ObserverState::Registration>::iterator find(const AccessibilityElement& element,
                                                            std::string_view notification)
    {
        return std::ranges::find_if(state_->registrations, [&](const ObserverState::Registration& registration) {
            return registration.element == element && registration.notification == notification;
        });
    }

    void log(const AccessibilityElement& element, std::string_view notification, bool added, bool accepted)
    {
        owner_.registrations_.push_back(
            {state_->processIdentifier, element, std::string(notification), added, accepted});
    }

    SimulatedAccessibility& owner_;
    std::shared_ptr<ObserverState> state_;
};

SimulatedAccessibility::SimulatedAccessibility(SimulatedDesktop& desktop, foundation::VirtualTimeExecutor* clock)
    : desktop_(desktop), clock_(clock), attributes_(desktop)
{
    desktopChanges_ = desktop_.changes().sink([this](const SimulatedDesktopChange& change) { handleChange(change); });
}

SimulatedAccessibility::~SimulatedAccessibility() = default;

// --- Trust ----------------------------------------------------------------------------------

void SimulatedAccessibility::setTrusted(bool trusted)
{
    if (trusted_.exchange(trusted) == trusted) {
        return;
    }
    trustSubscribers_.callAll();
}

bool SimulatedAccessibility::checkTrust(bool prompt)
{
    if (prompt) {
        ++trustPrompts_;
        if (grantOnPrompt_) {
            setTrusted(true);
        }
    }
    return trusted_;
}

foundation::Subscription SimulatedAccessibility::subscribeToTrustChanges(std::function<void()> callback)
{
    return trustSubscribers_.add(std::move(callback));
}

// --- Requests -------------------------------------------------------------------------------

AccessibilityResult<SimulatedAccessibility::ElementId> SimulatedAccessibility::begin(const AccessibilityElement& handle,
                                                                                     Request request)
{
    const auto resolution = desktop_.resolve(handle);
    ++totalRequests_;
    if (resolution) {
        ++requestCounts_[{resolution->element, request}];
        if (const double cost = desktop_.requestCost(resolution->element); cost > 0) {
            if (!clock_) {
                throw std::logic_error("A simulated accessibility request cost needs the virtual clock.");
            }
            clock_->passTime(cost);
        }
    }
    if (!trusted_) {
        return AccessibilityError::notTrusted;
    }
    if (!resolution || !resolution->live) {
        return AccessibilityError::invalidElement;
    }
    return resolution->element;
}

AccessibilityElement SimulatedAccessibility::makeSystemWideElement()
{
    return desktop_.handle(desktop_.systemWideElement());
}

AccessibilityElement SimulatedAccessibility::makeApplicationElement(ProcessIdentifier processIdentifier)
{
    return desktop_.applicationHandle(processIdentifier);
}

AccessibilityResult<ProcessIdentifier> SimulatedAccessibility::readProcessIdentifier(
    const AccessibilityElement& element)
{
    const auto reached = begin(element, Request::processIdentifier);
    if (!reached) {
        return reached.error();
    }
    const SimulatedDesktop::Element& target = desktop_.element(reached.value());
    if (target.processIdentifierReadFails) {
        return AccessibilityError::failure;
    }
    if (reached.value() == desktop_.systemWideElement()) {
        return AccessibilityError::illegalArgument;
    }
    return target.processIdentifier;
}

AccessibilityResult<std::vector<std::string>> SimulatedAccessibility::readAttributeNames(
    const AccessibilityElement& element)
{
    const auto reached = begin(element, Request::attributeNames);
    if (!reached) {
        return reached.error();
    }
    return attributes_.names(reached.value());
}

AccessibilityResult<AccessibilityValue> SimulatedAccessibility::readAttribute(const AccessibilityElement& element,
                                                                              std::string_view attribute)
{
    const auto reached = begin(element, Request::attributeValue);
    if (!reached) {
        return reached.error();
    }
    return attributes_.value(reached.value(), attribute);
}

AccessibilityResult<std::vector<std::string>> SimulatedAccessibility::readParameterizedAttributeNames(
    const AccessibilityElement& element)
{
    const auto reached = begin(element, Request::parameterizedAttributeNames);
    if (!reached) {
        return reached.error();
    }
    return attributes_.parameterizedNames(reached.value());
}

AccessibilityResult<AccessibilityValue> SimulatedAccessibility::readParameterizedAttribute(
    const AccessibilityElement& element, std::string_view attribute, const AccessibilityValue& parameter)
{
    const auto reached = begin(element, Request::parameterizedAttributeValue);
    if (!reached) {
        return reached.error();
    }
    return attributes_.parameterizedValue(reached.value(), attribute, parameter);
}

AccessibilityResult<void> SimulatedAccessibility::writeAttribute(const AccessibilityElement& element,
                                                                 std::string_view attribute,
                                                                 const AccessibilityValue& value)
{
    const auto reached = begin(element, Request::setAttributeValue);
    const AccessibilityResult<void> result = reached ? attributes_.write(reached.value(), attribute, value)
                                                     : AccessibilityResult<void>(reached.error());
    writes_.push_back({element, std::string(attribute), value, result.ok()});
    return result;
}

AccessibilityResult<void> SimulatedAccessibility::editText(const AccessibilityElement& element,
                                                           AccessibilityRange range, std::string_view text)
{
    const auto reached = begin(element, Request::replaceText);
    const AccessibilityResult<void> result = reached ? attributes_.edit(reached.value(), range, text)
                                                     : AccessibilityResult<void>(reached.error());
    edits_.push_back({element, range, std::string(text), result.ok()});
    return result;
}

AccessibilityResult<AccessibilityElement> SimulatedAccessibility::hitTest(const AccessibilityElement& root,
                                                                          foundation::Point point)
{
    const auto reached = begin(root, Request::elementAtPosition);
    if (!reached) {
        return reached.error();
    }
    std::optional<ProcessIdentifier> within;
    if (reached.value() != desktop_.systemWideElement()) {
        const ProcessIdentifier processIdentifier = desktop_.element(reached.value()).processIdentifier;
        if (desktop_.application(processIdentifier).element != reached.value()) {
            return AccessibilityError::illegalArgument;
        }
        within = processIdentifier;
    }
    const auto hit = desktop_.elementAt(point, within);
    if (!hit) {
        return AccessibilityError::noValue;
    }
    return desktop_.handle(*hit);
}

// --- Observers and notifications ----------------------------------------------------------------

AccessibilityResult<std::unique_ptr<AccessibilityObserver>> SimulatedAccessibility::makeObserver(
    ProcessIdentifier processIdentifier, AccessibilityObserver::Callback callback)
{
    if (!trusted_) {
        return AccessibilityError::notTrusted;
    }
    const std::vector<ProcessIdentifier> applications = desktop_.applications();
    if (observerCreationFails_ || std::ranges::find(applications, processIdentifier) == applications.end() ||
        !desktop_.application(processIdentifier).running) {
        return AccessibilityError::failure;
    }
    auto state = std::make_shared<ObserverState>();
    state->processIdentifier = processIdentifier;
    state->callback = std::move(callback);
    std::erase_if(observers_, [](const std::weak_ptr<ObserverState>& observer) { return observer.expired(); });
    observers_.push_back(state);
    return std::unique_ptr<AccessibilityObserver>(std::make_unique<Observer>(*this, std::move(state)));
}

void SimulatedAccessibility::postNotification(ElementId element, std::string_view notification)
{
    deliver(element, notification, element);
}

void SimulatedAccessibility::handleChange(const SimulatedDesktopChange& change)
{
    using Kind = SimulatedDesktopChange::Kind;
    switch (change.kind) {
    case Kind::focusedElementChanged:
    case Kind::focusedWindowChanged: {
        const SimulatedDesktop::Application& application = desktop_.application(change.processIdentifier);
        if (application.running && !application.asleep) {
            deliver(application.element,
                    change.kind == Kind::focusedElementChanged ? "AXFocusedUIElementChanged" : "AXFocusedWindowChanged",
                    change.element.value_or(application.element));
        }
        break;
    }
    case Kind::valueChanged: deliver(*change.element, "AXValueChanged", *change.element); break;
    case Kind::selectionChanged: deliver(*change.element, "AXSelectedTextChanged", *change.element); break;
    default: break;
    }
}

void SimulatedAccessibility::deliver(ElementId registeredOn, std::string_view notification, ElementId subject)
{
    const ProcessIdentifier processIdentifier = desktop_.element(registeredOn).processIdentifier;
    for (const std::weak_ptr<ObserverState>& observer : observers_) {
        const auto state = observer.lock();
        if (!state || !state->alive || !state->attached || state->processIdentifier != processIdentifier) {
            continue;
        }
        for (const ObserverState::Registration& registration : state->registrations) {
            const auto resolution = desktop_.resolve(registration.element);
            if (registration.notification != notification || !resolution || !resolution->live ||
                resolution->element != registeredOn) {
                continue;
            }
            foundation::MainExecutor::current().post(
                [observer, id = registration.id, epoch = state->epoch, element = desktop_.handle(subject),
                 name = std::string(notification), context = registration.context] {
                    const auto current = observer.lock();
                    if (!current || !current->alive || !current->attached || current->epoch != epoch ||
                        !current->isRegistered(id)) {
                        return;
                    }
                    const AccessibilityObserver::Callback callback = current->callback;
                    callback(element, name, context);
                });
        }
    }
}

// --- Counters --------------------------------------------------------------------------------

std::size_t SimulatedAccessibility::requestCount(ElementId element) const
{
    std::size_t count = 0;
    for (const auto& [key, requests] : requestCounts_) {
        if (key.first == element) {
            count += requests;
        }
    }
    return count;
}

std::size_t SimulatedAccessibility::requestCount(ElementId element, Request request) const
{
    const auto found = requestCounts_.find({element, request});
    return found == requestCounts_.end() ? 0 : found->second;
}

void SimulatedAccessibility::resetRequestCounts()
{
    requestCounts_.clear();
    totalRequests_ = 0;
}

}  // namespace quillora::platform
