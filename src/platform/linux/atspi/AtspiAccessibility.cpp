#include "platform/linux/atspi/AtspiAccessibilityParts.h"

#include "foundation/DebugLog.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quillora::platform {

namespace {

// A call that took this long failed by the time-out rather than by an answer.
constexpr double timedOutAfter = 0.2;
constexpr double unansweredPause = 2.0;
// How long an answer about an element's structure serves later reads, unless a change of the
// focus, the active window or the element holding the caret comes first.
constexpr double structuralAnswerLifetime = 5.0;

}  // namespace

// --- Set-up

AtspiAccessibility::AtspiAccessibility(foundation::MainExecutor& executor, Workspace& workspace, X11Display& display,
                                       LinuxScreens& screens)
    : executor_(executor), workspace_(workspace), display_(display), screens_(screens), windows_(display)
{
}

AtspiAccessibility::~AtspiAccessibility()
{
    *alive_ = false;
    if (listener_ != nullptr) {
        for (const std::string_view type : listenedEvents) {
            atspi_event_listener_deregister(listener_, std::string(type).c_str(), nullptr);
        }
        g_object_unref(listener_);
    }
    for (auto* objects : {&lastFocused_, &lastCaret_}) {
        for (auto& [busName, object] : *objects) {
            g_object_unref(object);
        }
    }
}

bool AtspiAccessibility::connect()
{
    if (connected_) {
        return true;
    }
    if (!trust_.lastKnown()) {
        return false;
    }
    atspi_init();
    atspi_set_timeout(callTimeoutMilliseconds, callTimeoutMilliseconds);
    listener_ = atspi_event_listener_new(&AtspiAccessibility::onEvent, this, nullptr);
    for (const std::string_view type : listenedEvents) {
        atspi_event_listener_register(listener_, std::string(type).c_str(), nullptr);
    }
    connected_ = true;
    return true;
}

std::size_t AtspiAccessibility::callCount(ProcessIdentifier processIdentifier) const
{
    const auto found = callCounts_.find(processIdentifier);
    return found != callCounts_.end() ? found->second : 0;
}

// --- Kept answers

double AtspiAccessibility::answerLifetime(ReadKind kind, std::string_view attribute) const
{
    // What an element is and where it stands in its tree changes with its structure, which a
    // change of the focus, of the active window or of the element that holds the caret
    // announces (a new paragraph brings the caret into it); text, selection and frames change
    // with any key.
    static constexpr std::array<std::string_view, 11> structural = {
        "AXRole",        "AXSubrole", "AXParent",           "AXChildren",      "AXIdentifier",  "AXTitle",
        "AXDescription", "AXHelp",    "AXPlaceholderValue", "AXDOMIdentifier", "AXDOMClassList"};
    const bool kept =
        kind == ReadKind::attributeNames || kind == ReadKind::parameterizedAttributeNames ||
        (kind == ReadKind::attribute && std::find(structural.begin(), structural.end(), attribute) != structural.end());
    return kept ? structuralAnswerLifetime : 0;
}

// --- Trust

bool AtspiAccessibility::checkTrust(bool prompt)
{
    // Listening starts with the trust, before any application is asked anything: an application
    // reports its focus once, when it gets it, and one started meanwhile would otherwise be
    // followed only by searching its windows.
    const bool trusted = trust_.check(prompt);
    if (trusted) {
        connect();
    }
    return trusted;
}

foundation::Subscription AtspiAccessibility::subscribeToTrustChanges(std::function<void()> callback)
{
    return trust_.subscribe(std::move(callback));
}

// --- Applications and calls

AtspiAccessibility::Application* AtspiAccessibility::applicationOf(AtspiAccessible* object)
{
    const std::string busName = busNameOf(object);
    auto& entry = applications_[busName];
    if (!entry) {
        entry = std::make_unique<Application>();
        entry->busName = busName;
    }
    if (entry->processIdentifier == 0 && entry->processIdentifierPending && !busName.empty()) {
        askProcessIdentifier(*entry);
    }
    if (!entry->root && object->parent.app != nullptr && object->parent.app->root != nullptr) {
        entry->root.reset(static_cast<AtspiAccessible*>(g_object_ref(object->parent.app->root)));
    }
    return entry.get();
}

void AtspiAccessibility::askProcessIdentifier(Application& application)
{
    const double now = executor_.uptime();
    if (now < busUnansweredUntil_) {
        return;
    }
    // Asked of the bus's daemon, never of the application, and within the call time-out:
    // libatspi's own question (atspi_accessible_get_process_id) waits D-Bus's default 25 s for
    // a daemon that does not answer.
    DBusConnection* bus = atspi_get_a11y_bus();
    DBusMessage* message = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    if (bus == nullptr || message == nullptr) {
        if (message != nullptr) {
            dbus_message_unref(message);
        }
        return;
    }
    const char* name = application.busName.c_str();
    dbus_message_append_args(message, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, message, callTimeoutMilliseconds, &error);
    dbus_message_unref(message);
    dbus_uint32_t processIdentifier = 0;
    if (reply != nullptr) {
        if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &processIdentifier, DBUS_TYPE_INVALID)) {
            application.processIdentifier = static_cast<ProcessIdentifier>(processIdentifier);
        }
        application.processIdentifierPending = false;
        dbus_message_unref(reply);
    } else if (dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT)) {
        // Asked again after the pause: every other name would wait for the daemon as long.
        busUnansweredUntil_ = executor_.uptime() + unansweredPause;
        if (foundation::isDebugLogEnabled()) {
            foundation::writeDebugLine("[Accessibility] the accessibility bus did not name the process of " +
                                       application.busName + " within 250 ms; asked again in 2 s");
        }
    } else {
        // The name has no owner (the application ended): it never gets one.
        application.processIdentifierPending = false;
    }
    dbus_error_free(&error);
}

AtspiAccessibility::Application* AtspiAccessibility::applicationOfProcess(ProcessIdentifier processIdentifier)
{
    if (!connect()) {
        return nullptr;
    }
    Owned<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return nullptr;
    }
    // The desktop's children are the registry's list of applications, kept by the library.
    const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint index = 0; index < count; ++index) {
        Owned<AtspiAccessible> child(atspi_accessible_get_child_at_index(desktop.get(), index, nullptr));
        if (!child) {
            continue;
        }
        Application* application = applicationOf(child.get());
        if (application->processIdentifier == processIdentifier) {
            if (!application->root) {
                application->root.reset(static_cast<AtspiAccessible*>(g_object_ref(child.get())));
            }
            return application;
        }
    }
    return nullptr;
}

AccessibilityElement AtspiAccessibility::handle(AtspiAccessible* object)
{
    return AccessibilityElement(std::make_shared<Reference>(object, applicationOf(object)->processIdentifier));
}

AccessibilityResult<AtspiAccessibility::Call> AtspiAccessibility::begin(const AccessibilityElement& element)
{
    const auto* reference = dynamic_cast<const Reference*>(&element.reference());
    if (reference == nullptr) {
        return AccessibilityError::illegalArgument;
    }
    if (!trust_.lastKnown() || !connect()) {
        return AccessibilityError::notTrusted;
    }
    if (reference->object == nullptr) {
        return AccessibilityError::invalidElement;
    }
    Application* application = applicationOf(reference->object);
    if (application->processIdentifier == static_cast<ProcessIdentifier>(getpid()) ||
        application->processIdentifier == 0) {
        return AccessibilityError::failure;
    }
    if (executor_.uptime() < application->unansweredUntil) {
        return AccessibilityError::cannotComplete;
    }
    return Call{reference->object, application};
}

bool AtspiAccessibility::answered(Call& call, double started, GError* error)
{
    ++callCounts_[call.application->processIdentifier];
    ++totalCalls_;
    const double now = executor_.uptime();
    const bool timedOut = now - started >= timedOutAfter;
    if (timedOut) {
        call.application->unansweredUntil = now + unansweredPause;
        if (foundation::isDebugLogEnabled()) {
            const auto running = workspace_.runningApplication(call.application->processIdentifier);
            const std::string name = running && running->localizedName ? *running->localizedName
                                                                       : call.application->busName;
            foundation::writeDebugLine(
                "[Accessibility] " + name + " (process " + std::to_string(call.application->processIdentifier) +
                ") did not answer within 250 ms (waited " + std::to_string(std::lround((now - started) * 1000)) +
                " ms); its requests fail for 2 s");
        }
    }
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    return !timedOut;
}

// --- Elements

AccessibilityElement AtspiAccessibility::makeSystemWideElement()
{
    return AccessibilityElement(std::make_shared<Reference>(nullptr, 0, true));
}

AccessibilityElement AtspiAccessibility::makeApplicationElement(ProcessIdentifier processIdentifier)
{
    if (trust_.lastKnown()) {
        if (Application* application = applicationOfProcess(processIdentifier); application && application->root) {
            return handle(application->root.get());
        }
    }
    return AccessibilityElement(std::make_shared<Reference>(nullptr, processIdentifier));
}

AccessibilityResult<ProcessIdentifier> AtspiAccessibility::readProcessIdentifier(const AccessibilityElement& element)
{
    const auto* reference = dynamic_cast<const Reference*>(&element.reference());
    if (reference == nullptr || reference->systemWide || reference->processIdentifier == 0) {
        return AccessibilityError::failure;
    }
    if (!trust_.lastKnown()) {
        return AccessibilityError::notTrusted;
    }
    return reference->processIdentifier;
}

}  // namespace quillora::platform
