#include "platform/linux/atspi/AtspiAccessibility.h"

#include "foundation/DebugLog.h"
#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "platform/linux/atspi/AtspiCaretHolder.h"
#include "platform/linux/atspi/AtspiOwned.h"
#include "platform/linux/atspi/AtspiRoles.h"

#include <atspi/atspi.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string_view>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace quillora::platform {

namespace {

constexpr int callTimeoutMilliseconds = 250;
// A call that took this long failed by the time-out rather than by an answer.
constexpr double timedOutAfter = 0.2;
constexpr double unansweredPause = 2.0;
constexpr double correctionLifetime = 1.0;
// How long an answer about an element's structure serves later reads, unless a change of the
// focus, the active window or the element holding the caret comes first.
constexpr double structuralAnswerLifetime = 5.0;
constexpr int focusSearchDepth = 32;
constexpr int focusSearchObjects = 2000;
constexpr double focusSearchSeconds = 0.05;
constexpr int focusSearchMatches = 8;
constexpr int hitTestDepth = 64;
constexpr int maximumChildren = 10000;
constexpr int maximumFontRuns = 64;
constexpr int maximumUnitedCharacters = 256;
constexpr int maximumMeasuredParagraphs = 400;
// Levels of embedded objects followed to the caret: a list in a quote in a table cell of an
// editor's page is still well within.
constexpr int caretHolderDepth = 8;

constexpr std::string_view focusedEvent = "object:state-changed:focused";
constexpr std::string_view activateEvent = "window:activate";
constexpr std::string_view textChangedEvent = "object:text-changed";
constexpr std::string_view caretMovedEvent = "object:text-caret-moved";
constexpr std::string_view selectionChangedEvent = "object:text-selection-changed";

template <class T>
using Owned = AtspiOwned<T>;

struct FreeText {
    void operator()(gchar* text) const { g_free(text); }
};
using OwnedText = std::unique_ptr<gchar, FreeText>;

std::string busNameOf(AtspiAccessible* object)
{
    return object->parent.app != nullptr && object->parent.app->bus_name != nullptr ? object->parent.app->bus_name
                                                                                    : std::string();
}

std::string pathOf(AtspiAccessible* object)
{
    return object->parent.path != nullptr ? object->parent.path : std::string();
}

// Keeps a new reference to `object` as the bus name's entry, releasing the one it replaces.
void remember(std::map<std::string, AtspiAccessible*>& objects, const std::string& busName, AtspiAccessible* object)
{
    auto& entry = objects[busName];
    if (entry == object) {
        return;
    }
    if (entry != nullptr) {
        g_object_unref(entry);
    }
    entry = static_cast<AtspiAccessible*>(g_object_ref(object));
}

bool hasArea(const XPixelRect& rect) { return rect.width > 0 && rect.height > 0; }

bool contains(const XPixelRect& rect, double x, double y)
{
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

std::string describe(const XPixelRect& rect)
{
    const auto number = [](double value) { return std::to_string(static_cast<long>(std::lround(value))); };
    return number(rect.x) + "," + number(rect.y) + " " + number(rect.width) + "x" + number(rect.height);
}

XPixelRect pixels(const AtspiRect& rect)
{
    return {double(rect.x), double(rect.y), double(rect.width), double(rect.height)};
}

std::string unquoted(std::string value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::optional<std::string> lookup(GHashTable* table, const char* key)
{
    if (table == nullptr) {
        return std::nullopt;
    }
    const auto* value = static_cast<const char*>(g_hash_table_lookup(table, key));
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

bool isRightToLeft(std::string_view text, std::size_t byteOffset)
{
    const auto scalar = foundation::text::scalarAt(text, byteOffset);
    if (!scalar) {
        return false;
    }
    const auto direction = u_charDirection(static_cast<UChar32>(scalar->scalar));
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

}  // namespace

// --- Handles

class AtspiAccessibility::Reference final : public AccessibilityElement::Reference {
public:
    Reference(AtspiAccessible* object, ProcessIdentifier processIdentifier, bool systemWide = false)
        : object(object != nullptr ? static_cast<AtspiAccessible*>(g_object_ref(object)) : nullptr),
          busName(object != nullptr ? busNameOf(object) : std::string()),
          path(object != nullptr ? pathOf(object) : std::string()), processIdentifier(processIdentifier),
          systemWide(systemWide)
    {
    }
    ~Reference() override
    {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }

    bool denotesSameObject(const AccessibilityElement::Reference& other) const override
    {
        const auto* reference = dynamic_cast<const Reference*>(&other);
        if (reference == nullptr || reference->systemWide != systemWide) {
            return false;
        }
        if (busName.empty() || reference->busName.empty()) {
            return busName == reference->busName && processIdentifier == reference->processIdentifier;
        }
        return busName == reference->busName && path == reference->path;
    }

    // FNV-1a of the bus name and the object path: the same for every handle of one object.
    std::uint64_t hash() const override
    {
        std::uint64_t value = 14695981039346656037ULL;
        const auto mix = [&](std::string_view part) {
            for (const char character : part) {
                value = (value ^ static_cast<unsigned char>(character)) * 1099511628211ULL;
            }
            value = (value ^ 0xFFU) * 1099511628211ULL;
        };
        mix(systemWide ? "system-wide" : busName);
        mix(busName.empty() ? std::to_string(processIdentifier) : path);
        return value;
    }

    AtspiAccessible* object;
    std::string busName;
    std::string path;
    ProcessIdentifier processIdentifier;
    bool systemWide;
};

struct AtspiAccessibility::Application {
    std::string busName;
    // 0 until the bus named it; asked again at the next meeting while still pending.
    ProcessIdentifier processIdentifier = 0;
    bool processIdentifierPending = true;
    Owned<AtspiAccessible> root;
    std::optional<AtspiTextUnit> unit;
    double unansweredUntil = -1;
    std::optional<AtspiCoordinateCorrection> correction;
    double correctionMeasuredAt = 0;
};

struct AtspiAccessibility::Call {
    AtspiAccessible* object = nullptr;
    Application* application = nullptr;
};

struct AtspiAccessibility::Text {
    Owned<AtspiText> interface;
    std::string utf8;
    std::int64_t count = 0;
    AtspiTextUnit unit = AtspiTextUnit::utf16;
};

struct AtspiAccessibility::TextRange {
    Text text;
    AccessibilityRange range;
    std::int64_t start = 0;
    std::int64_t end = 0;
};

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
        for (const std::string_view type :
             {focusedEvent, activateEvent, textChangedEvent, caretMovedEvent, selectionChangedEvent}) {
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
    for (const std::string_view type :
         {focusedEvent, activateEvent, textChangedEvent, caretMovedEvent, selectionChangedEvent}) {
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

template <class Function>
auto AtspiAccessibility::invoke(Call& call, Function&& function) -> std::optional<decltype(function(nullptr))>
{
    if (executor_.uptime() < call.application->unansweredUntil) {
        return std::nullopt;
    }
    GError* error = nullptr;
    const double started = executor_.uptime();
    auto result = function(&error);
    if (!answered(call, started, error)) {
        return std::nullopt;
    }
    return result;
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

AccessibilityResult<AtspiAccessibility::Text> AtspiAccessibility::readText(Call& call)
{
    Text text;
    const auto interface = invoke(call, [&](GError**) { return atspi_accessible_get_text_iface(call.object); });
    if (!interface || *interface == nullptr) {
        return AccessibilityError::attributeUnsupported;
    }
    text.interface.reset(*interface);
    const std::string batchKey = inReadBatch() ? busNameOf(call.object) + '\n' + pathOf(call.object) : std::string();
    if (const auto read = batchTexts_.find(batchKey); !batchKey.empty() && read != batchTexts_.end()) {
        text.utf8 = read->second.utf8;
        text.count = read->second.count;
        text.unit = read->second.unit;
        return text;
    }
    const auto count =
        invoke(call, [&](GError** error) { return atspi_text_get_character_count(text.interface.get(), error); });
    if (!count) {
        return AccessibilityError::cannotComplete;
    }
    const auto characters =
        invoke(call, [&](GError** error) { return atspi_text_get_text(text.interface.get(), 0, *count, error); });
    if (!characters || *characters == nullptr) {
        return AccessibilityError::cannotComplete;
    }
    text.utf8 = foundation::text::decodeUtf8Lossy(std::string_view(*characters));
    g_free(*characters);
    text.count = *count;
    // Qt hides a password field's text but counts its characters: it reads as GTK's does, one
    // mask character each, so that the field keeps its length and caret.
    if (text.utf8.empty() && text.count > 0) {
        for (std::int64_t index = 0; index < text.count; ++index) {
            text.utf8 += "\u25CF";
        }
    }
    if (const auto unit = AtspiTextUnits::unitOfCount(text.utf8, text.count)) {
        call.application->unit = unit;
    }
    // Where the text's two lengths agree, so do the units.
    text.unit = call.application->unit.value_or(AtspiTextUnit::utf16);
    if (!batchKey.empty()) {
        batchTexts_[batchKey] = {text.utf8, text.count, text.unit};
    }
    return text;
}

AccessibilityResult<AtspiAccessibility::TextRange> AtspiAccessibility::readTextRange(Call& call,
                                                                                     const AccessibilityValue& value)
{
    const auto* range = value.as<AccessibilityRange>();
    if (range == nullptr || range->location < 0 || range->length < 0) {
        return AccessibilityError::illegalArgument;
    }
    auto read = readText(call);
    if (!read) {
        return read.error();
    }
    TextRange result{std::move(read).value(), *range};
    const auto ends =
        AtspiTextUnits::toToolkitRange(result.text.utf8, range->location, range->length, result.text.unit);
    if (!ends) {
        return AccessibilityError::illegalArgument;
    }
    result.start = ends->first;
    result.end = ends->second;
    return result;
}

AccessibilityResult<std::vector<std::string>> AtspiAccessibility::readAttributeNames(
    const AccessibilityElement& element)
{
    const auto* reference = dynamic_cast<const Reference*>(&element.reference());
    if (reference != nullptr && reference->systemWide) {
        if (!trust_.lastKnown()) {
            return AccessibilityError::notTrusted;
        }
        return std::vector<std::string>{"AXFocusedUIElement"};
    }
    auto call = begin(element);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    const auto role = invoke(active, [&](GError** error) { return atspi_accessible_get_role(active.object, error); });
    if (!role) {
        return AccessibilityError::invalidElement;
    }
    const auto interfaces = invoke(active, [&](GError**) { return atspi_accessible_get_interfaces(active.object); });
    const auto states = invoke(active, [&](GError**) { return atspi_accessible_get_state_set(active.object); });
    const auto attributes =
        invoke(active, [&](GError** error) { return atspi_accessible_get_attributes(active.object, error); });
    if (!interfaces || !states) {
        return AccessibilityError::cannotComplete;
    }
    const auto has = [&](const char* name) {
        for (guint index = 0; *interfaces != nullptr && index < (*interfaces)->len; ++index) {
            if (std::string_view(g_array_index(*interfaces, gchar*, index)) == name) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> names = {"AXRole", "AXParent", "AXChildren", "AXTitle", "AXDescription", "AXIdentifier"};
    const std::string xmlRoles = lookup(attributes.value_or(nullptr), "xml-roles").value_or("");
    if (AtspiRoles::subrole(*role, xmlRoles)) {
        names.emplace_back("AXSubrole");
    }
    if (atspi_state_set_contains(*states, ATSPI_STATE_FOCUSABLE)) {
        names.emplace_back("AXFocused");
    }
    if (has("Component")) {
        names.emplace_back("AXFrame");
    }
    if (has("Text")) {
        for (const char* name : {"AXValue", "AXSelectedTextRange", "AXNumberOfCharacters", "AXEditable", "AXFont"}) {
            names.emplace_back(name);
        }
    }
    if (*role == ATSPI_ROLE_DOCUMENT_WEB && has("Document")) {
        names.emplace_back("AXURL");
    }
    if (*role == ATSPI_ROLE_APPLICATION) {
        names.emplace_back("AXFocusedWindow");
    }
    for (const auto& [key, name] : {std::pair{"placeholder-text", "AXPlaceholderValue"},
                                    std::pair{"id", "AXDOMIdentifier"}, std::pair{"class", "AXDOMClassList"}}) {
        if (lookup(attributes.value_or(nullptr), key)) {
            names.emplace_back(name);
        }
    }
    if (*interfaces != nullptr) {
        for (guint index = 0; index < (*interfaces)->len; ++index) {
            g_free(g_array_index(*interfaces, gchar*, index));
        }
        g_array_free(*interfaces, TRUE);
    }
    g_object_unref(*states);
    if (attributes && *attributes != nullptr) {
        g_hash_table_unref(*attributes);
    }
    return names;
}

AccessibilityResult<AccessibilityValue> AtspiAccessibility::readAttribute(const AccessibilityElement& element,
                                                                          std::string_view attribute)
{
    const auto* reference = dynamic_cast<const Reference*>(&element.reference());
    if (reference != nullptr && reference->systemWide) {
        if (!trust_.lastKnown() || !connect()) {
            return AccessibilityError::notTrusted;
        }
        if (attribute != "AXFocusedUIElement") {
            return AccessibilityError::attributeUnsupported;
        }
        if (auto focused = focusedElement()) {
            return AccessibilityValue(caretHolderWithin(*focused));
        }
        return AccessibilityError::noValue;
    }
    auto call = begin(element);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    return readObjectAttribute(active, attribute);
}

AccessibilityResult<AccessibilityValue> AtspiAccessibility::readObjectAttribute(Call& call, std::string_view attribute)
{
    AtspiAccessible* object = call.object;
    const auto text = [&](auto read) -> AccessibilityResult<AccessibilityValue> {
        const auto value = invoke(call, [&](GError** error) { return read(object, error); });
        if (!value) {
            return AccessibilityError::cannotComplete;
        }
        if (*value == nullptr) {
            return AccessibilityError::noValue;  // answered: it has none
        }
        std::string result = foundation::text::decodeUtf8Lossy(std::string_view(*value));
        g_free(*value);
        return AccessibilityValue(std::move(result));
    };
    const auto objectAttribute = [&](const char* key) -> std::optional<std::string> {
        const auto attributes =
            invoke(call, [&](GError** error) { return atspi_accessible_get_attributes(object, error); });
        if (!attributes || *attributes == nullptr) {
            return std::nullopt;
        }
        auto value = lookup(*attributes, key);
        g_hash_table_unref(*attributes);
        return value;
    };
    const auto hasState = [&](AtspiStateType state) -> std::optional<bool> {
        const auto states = invoke(call, [&](GError**) { return atspi_accessible_get_state_set(object); });
        if (!states || *states == nullptr) {
            return std::nullopt;
        }
        const bool contains = atspi_state_set_contains(*states, state);
        g_object_unref(*states);
        return contains;
    };
    const auto role = [&]() {
        return invoke(call, [&](GError** error) { return atspi_accessible_get_role(object, error); });
    };

    if (attribute == "AXRole" || attribute == "AXSubrole") {
        const auto value = role();
        if (!value) {
            return AccessibilityError::invalidElement;
        }
        if (attribute == "AXSubrole") {
            auto subrole = AtspiRoles::subrole(
                *value, *value == ATSPI_ROLE_ENTRY ? objectAttribute("xml-roles").value_or("") : "");
            return subrole ? AccessibilityResult<AccessibilityValue>(AccessibilityValue(*subrole))
                           : AccessibilityError::noValue;
        }
        bool multiLine = false;
        if (*value == ATSPI_ROLE_TEXT || *value == ATSPI_ROLE_PARAGRAPH || *value == ATSPI_ROLE_DOCUMENT_TEXT) {
            const auto state = hasState(ATSPI_STATE_MULTI_LINE);
            if (!state) {
                return AccessibilityError::cannotComplete;
            }
            multiLine = *state;
        }
        return AccessibilityValue(AtspiRoles::role(*value, multiLine));
    }
    if (attribute == "AXTitle") {
        return text(atspi_accessible_get_name);
    }
    if (attribute == "AXDescription") {
        return text(atspi_accessible_get_description);
    }
    if (attribute == "AXIdentifier") {
        return text(atspi_accessible_get_accessible_id);
    }
    if (attribute == "AXFocused" || attribute == "AXEditable") {
        const auto state = hasState(attribute == "AXFocused" ? ATSPI_STATE_FOCUSED : ATSPI_STATE_EDITABLE);
        if (!state) {
            return AccessibilityError::cannotComplete;
        }
        return AccessibilityValue(*state);
    }
    if (attribute == "AXPlaceholderValue" || attribute == "AXDOMIdentifier" || attribute == "AXDOMClassList") {
        const char* key = attribute == "AXPlaceholderValue" ? "placeholder-text"
                          : attribute == "AXDOMIdentifier"  ? "id"
                                                            : "class";
        auto value = objectAttribute(key);
        if (!value) {
            return AccessibilityError::noValue;
        }
        if (attribute != "AXDOMClassList") {
            return AccessibilityValue(*value);
        }
        AccessibilityArray classes;
        for (const auto& name : foundation::text::splitOnWhitespaceAndNewlines(*value)) {
            classes.emplace_back(name);
        }
        return AccessibilityValue(std::move(classes));
    }
    if (attribute == "AXParent") {
        const auto parent = invoke(call, [&](GError** error) { return atspi_accessible_get_parent(object, error); });
        if (!parent || *parent == nullptr) {
            return AccessibilityError::noValue;
        }
        Owned<AtspiAccessible> owned(*parent);
        if (atspi_accessible_get_role(owned.get(), nullptr) == ATSPI_ROLE_DESKTOP_FRAME) {
            return AccessibilityError::noValue;
        }
        return AccessibilityValue(handle(owned.get()));
    }
    if (attribute == "AXChildren") {
        const auto count =
            invoke(call, [&](GError** error) { return atspi_accessible_get_child_count(object, error); });
        if (!count) {
            return AccessibilityError::cannotComplete;
        }
        AccessibilityArray children;
        for (gint index = 0; index < std::min(*count, maximumChildren); ++index) {
            const auto child =
                invoke(call, [&](GError** error) { return atspi_accessible_get_child_at_index(object, index, error); });
            if (!child) {
                return AccessibilityError::cannotComplete;
            }
            if (*child != nullptr) {
                Owned<AtspiAccessible> owned(*child);
                children.emplace_back(handle(owned.get()));
            }
        }
        return AccessibilityValue(std::move(children));
    }
    if (attribute == "AXFrame") {
        const auto frame = extentsOf(call, object);
        if (!frame) {
            return AccessibilityError::attributeUnsupported;
        }
        if (auto points = toPoints(*call.application, *frame)) {
            return AccessibilityValue(*points);
        }
        return AccessibilityError::noValue;
    }
    if (attribute == "AXFocusedWindow") {
        AtspiAccessible* frame = activeFrame(call);
        if (frame == nullptr) {
            return AccessibilityError::noValue;
        }
        Owned<AtspiAccessible> owned(frame);
        return AccessibilityValue(handle(frame));
    }
    if (attribute == "AXURL") {
        const auto value = role();
        if (!value || *value != ATSPI_ROLE_DOCUMENT_WEB) {
            return AccessibilityError::attributeUnsupported;
        }
        Owned<AtspiDocument> document(atspi_accessible_get_document_iface(object));
        if (!document) {
            return AccessibilityError::attributeUnsupported;
        }
        for (const char* name : {"DocURL", "URI"}) {
            const auto url = invoke(call, [&](GError** error) {
                return atspi_document_get_document_attribute_value(document.get(), const_cast<gchar*>(name), error);
            });
            if (url && *url != nullptr) {
                std::string absolute = *url;
                g_free(*url);
                if (!absolute.empty()) {
                    return AccessibilityValue(AccessibilityURL{absolute});
                }
            }
        }
        return AccessibilityError::noValue;
    }
    if (attribute == "AXValue" || attribute == "AXSelectedTextRange" || attribute == "AXNumberOfCharacters" ||
        attribute == "AXFont") {
        auto read = readText(call);
        if (!read) {
            return read.error();
        }
        Text& current = const_cast<Text&>(read.value());
        if (attribute == "AXValue") {
            return AccessibilityValue(current.utf8);
        }
        if (attribute == "AXNumberOfCharacters") {
            return AccessibilityValue(static_cast<std::int64_t>(foundation::text::utf16Length(current.utf8)));
        }
        const auto caret =
            invoke(call, [&](GError** error) { return atspi_text_get_caret_offset(current.interface.get(), error); });
        if (!caret) {
            return AccessibilityError::cannotComplete;
        }
        if (attribute == "AXFont") {
            std::int64_t runEnd = 0;
            const std::int64_t at = current.count > 0 ? std::clamp<std::int64_t>(*caret, 0, current.count - 1) : 0;
            if (auto font = fontAt(call, current, at, runEnd)) {
                return AccessibilityValue(*std::move(font));
            }
            return AccessibilityError::noValue;
        }
        std::int64_t start = *caret;
        std::int64_t end = *caret;
        const auto selections =
            invoke(call, [&](GError** error) { return atspi_text_get_n_selections(current.interface.get(), error); });
        if (selections && *selections > 0) {
            const auto range = invoke(
                call, [&](GError** error) { return atspi_text_get_selection(current.interface.get(), 0, error); });
            if (range && *range != nullptr) {
                start = std::min((*range)->start_offset, (*range)->end_offset);
                end = std::max((*range)->start_offset, (*range)->end_offset);
                g_free(*range);
            }
        }
        if (start < 0) {
            return AccessibilityError::noValue;
        }
        const auto location = AtspiTextUnits::fromToolkit(current.utf8, start, current.unit);
        const auto stop = AtspiTextUnits::fromToolkit(current.utf8, end, current.unit);
        if (!location || !stop) {
            return AccessibilityError::noValue;
        }
        return AccessibilityValue(AccessibilityRange{*location, *stop - *location});
    }
    return AccessibilityError::attributeUnsupported;
}

std::optional<XPixelRect> AtspiAccessibility::extentsOf(Call& call, AtspiAccessible* object)
{
    Owned<AtspiComponent> component(atspi_accessible_get_component_iface(object));
    if (!component) {
        return std::nullopt;
    }
    const auto rect = invoke(call, [&](GError** error) {
        return atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error);
    });
    if (!rect || *rect == nullptr) {
        return std::nullopt;
    }
    const XPixelRect result = pixels(**rect);
    g_free(*rect);
    return result;
}

std::optional<AccessibilityDictionary> AtspiAccessibility::fontAt(Call& call, const Text& text, std::int64_t offset,
                                                                  std::int64_t& runEnd)
{
    gint start = 0;
    gint end = 0;
    const auto run = invoke(call, [&](GError** error) {
        return atspi_text_get_attribute_run(text.interface.get(), static_cast<gint>(offset), TRUE, &start, &end, error);
    });
    runEnd = end;
    if (!run || *run == nullptr) {
        return std::nullopt;
    }
    const auto family = lookup(*run, "family-name");
    const auto size = lookup(*run, "size");
    g_hash_table_unref(*run);
    if (!family || !size) {
        return std::nullopt;
    }
    char* parsedEnd = nullptr;
    const double typographic = std::strtod(size->c_str(), &parsedEnd);
    if (parsedEnd == size->c_str() || typographic <= 0) {
        return std::nullopt;
    }
    return AccessibilityDictionary{{"AXFontName", AccessibilityValue(unquoted(*family))},
                                   {"AXFontSize", AccessibilityValue(AtspiGeometry::fontSizeInPoints(
                                                      typographic, dotsPerInch(), LinuxScreens::scaleFactor()))}};
}

double AtspiAccessibility::dotsPerInch()
{
    // Xft.dpi among the X resources, as the toolkits read it; 96 without one.
    const char* resources = XResourceManagerString(display_.native());
    if (resources != nullptr) {
        const std::string_view all(resources);
        const auto found = all.find("Xft.dpi:");
        if (found != std::string_view::npos) {
            const double value = std::strtod(resources + found + 8, nullptr);
            if (value > 0) {
                return value;
            }
        }
    }
    return 96;
}

// --- Parameterized attributes

AccessibilityResult<std::vector<std::string>> AtspiAccessibility::readParameterizedAttributeNames(
    const AccessibilityElement& element)
{
    auto call = begin(element);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    Owned<AtspiText> text(atspi_accessible_get_text_iface(active.object));
    ++callCounts_[active.application->processIdentifier];
    ++totalCalls_;
    if (!text) {
        return std::vector<std::string>{};
    }
    return std::vector<std::string>{"AXStringForRange", "AXBoundsForRange", "AXAttributedStringForRange"};
}

AccessibilityResult<AccessibilityValue> AtspiAccessibility::readParameterizedAttribute(
    const AccessibilityElement& element, std::string_view attribute, const AccessibilityValue& parameter)
{
    auto call = begin(element);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    if (attribute != "AXStringForRange" && attribute != "AXBoundsForRange" &&
        attribute != "AXAttributedStringForRange") {
        return AccessibilityError::attributeUnsupported;
    }
    auto read = readTextRange(active, parameter);
    if (!read) {
        return read.error();
    }
    const Text& text = read.value().text;
    const AccessibilityRange* range = &read.value().range;
    const std::int64_t start = read.value().start;
    const std::int64_t end = read.value().end;
    const auto bytes = foundation::text::byteRangeFromUtf16(text.utf8, static_cast<std::size_t>(range->location),
                                                            static_cast<std::size_t>(range->length));
    const std::string slice = text.utf8.substr(bytes->begin, bytes->size());
    if (attribute == "AXStringForRange") {
        return AccessibilityValue(slice);
    }
    if (attribute == "AXAttributedStringForRange") {
        AccessibilityAttributedText attributed{slice, {}};
        std::int64_t offset = start;
        for (int runs = 0; offset < end && runs < maximumFontRuns; ++runs) {
            std::int64_t runEnd = 0;
            const auto font = fontAt(active, text, offset, runEnd);
            runEnd = std::min(runEnd, end);
            if (font) {
                const auto from = AtspiTextUnits::fromToolkit(text.utf8, offset, text.unit);
                const auto to = AtspiTextUnits::fromToolkit(text.utf8, runEnd, text.unit);
                if (from && to && *to > *from) {
                    attributed.runs.push_back({{*from - range->location, *to - *from},
                                               *font->at("AXFontName").as<std::string>(),
                                               font->at("AXFontSize").as<AccessibilityNumber>()->doubleValue()});
                }
            }
            if (runEnd <= offset) {
                break;
            }
            offset = runEnd;
        }
        return AccessibilityValue(std::move(attributed));
    }
    return boundsForRange(active, text, start, end);
}

AccessibilityResult<AccessibilityValue> AtspiAccessibility::boundsForRange(Call& call, const Text& text,
                                                                           std::int64_t start, std::int64_t end)
{
    // An empty field has no characters to place a caret by.
    if (text.utf8.empty()) {
        return AccessibilityError::noValue;
    }
    const auto characterExtents = [&](std::int64_t offset) -> std::optional<XPixelRect> {
        const auto rect = invoke(call, [&](GError** error) {
            return atspi_text_get_character_extents(text.interface.get(), static_cast<gint>(offset),
                                                    ATSPI_COORD_TYPE_SCREEN, error);
        });
        if (!rect || *rect == nullptr) {
            return std::nullopt;
        }
        const XPixelRect result = pixels(**rect);
        g_free(*rect);
        return result;
    };
    // Qt's plain-text editors lay out each paragraph on its own and report every paragraph's
    // characters as if it were the first one (and cannot map a point to an offset either). The
    // line break ending each earlier paragraph sits on that paragraph's last line, so its
    // extents give the paragraph's height, and their sum the paragraph's real top. None when
    // too many paragraphs precede to measure.
    const auto paragraphShift = [&](std::int64_t offset) -> std::optional<double> {
        const auto byte = foundation::text::byteOffsetFromUtf16(
            text.utf8, static_cast<std::size_t>(*AtspiTextUnits::fromToolkit(text.utf8, offset, text.unit)));
        if (!byte || *byte == 0 || text.utf8.rfind('\n', *byte - 1) == std::string::npos) {
            return 0.0;
        }
        const auto toolkitOffset = [&](std::size_t byteOffset) {
            return AtspiTextUnits::toToolkit(
                text.utf8, static_cast<std::int64_t>(*foundation::text::utf16OffsetFromByte(text.utf8, byteOffset)),
                text.unit);
        };
        const std::size_t lastBreak = text.utf8.rfind('\n', *byte - 1);
        const auto paragraph = toolkitOffset(lastBreak + 1);
        if (!paragraph || *paragraph >= text.count) {
            return 0.0;
        }
        const auto first = characterExtents(0);
        const auto head = characterExtents(*paragraph);
        if (!first || !head || first->height <= 0 || head->height <= 0 || head->y != first->y) {
            return 0.0;
        }
        double shift = 0;
        int measured = 0;
        for (std::size_t at = text.utf8.find('\n'); at != std::string::npos && at <= lastBreak;
             at = text.utf8.find('\n', at + 1)) {
            if (++measured > maximumMeasuredParagraphs) {
                return std::nullopt;
            }
            const auto lineBreak = toolkitOffset(at);
            const auto extents = lineBreak ? characterExtents(*lineBreak) : std::nullopt;
            if (!extents || extents->height <= 0) {
                return std::nullopt;
            }
            shift += extents->y + extents->height - first->y;
        }
        return shift;
    };
    if (start == end) {
        const auto byte = foundation::text::byteOffsetFromUtf16(
            text.utf8, static_cast<std::size_t>(*AtspiTextUnits::fromToolkit(text.utf8, start, text.unit)));
        const auto at = characterExtents(start);
        std::optional<XPixelRect> before;
        bool rightToLeft = false;
        if ((!at || at->height <= 0 || start == text.count) && start > 0) {
            before = characterExtents(start - 1);
            const auto previous = foundation::text::byteOffsetFromUtf16(
                text.utf8, static_cast<std::size_t>(*AtspiTextUnits::fromToolkit(text.utf8, start - 1, text.unit)));
            rightToLeft = previous && isRightToLeft(text.utf8, *previous);
        } else {
            rightToLeft = byte && isRightToLeft(text.utf8, *byte);
        }
        auto caret = AtspiGeometry::caret(at, before, rightToLeft);
        if (!caret) {
            return AccessibilityError::noValue;
        }
        const auto shift = paragraphShift(at && at->height > 0 && caret->y == at->y ? start : start - 1);
        if (!shift) {
            return AccessibilityError::noValue;
        }
        caret->y += *shift;
        auto points = toPoints(*call.application, *caret);
        if (!points) {
            return AccessibilityError::noValue;
        }
        points->width = 1;
        return AccessibilityValue(*points);
    }
    std::optional<XPixelRect> bounds;
    const auto rect = invoke(call, [&](GError** error) {
        return atspi_text_get_range_extents(text.interface.get(), static_cast<gint>(start), static_cast<gint>(end),
                                            ATSPI_COORD_TYPE_SCREEN, error);
    });
    if (rect && *rect != nullptr) {
        if (hasArea(pixels(**rect))) {
            bounds = pixels(**rect);
        }
        g_free(*rect);
    }
    for (std::int64_t offset = start; !bounds && offset < std::min(end, start + maximumUnitedCharacters);) {
        // Without the range's extents, the union of its characters' extents.
        std::optional<XPixelRect> united;
        for (; offset < std::min(end, start + maximumUnitedCharacters); ++offset) {
            const auto character = characterExtents(offset);
            if (character && hasArea(*character)) {
                united = united ? AtspiGeometry::united(*united, *character) : *character;
            }
        }
        bounds = united;
        break;
    }
    if (!bounds) {
        return AccessibilityError::noValue;
    }
    const auto shift = paragraphShift(start);
    if (!shift) {
        return AccessibilityError::noValue;
    }
    bounds->y += *shift;
    if (auto points = toPoints(*call.application, *bounds)) {
        return AccessibilityValue(*points);
    }
    return AccessibilityError::noValue;
}

// --- Writes

AccessibilityResult<void> AtspiAccessibility::writeAttribute(const AccessibilityElement& element,
                                                             std::string_view attribute,
                                                             const AccessibilityValue& value)
{
    auto call = begin(element);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    // Chromium and Electron take this as a request to expose their text; AT-SPI has it on
    // already, so accepting it is all there is to do.
    if (attribute == "AXManualAccessibility") {
        return {};
    }
    if (attribute == "AXValue") {
        const auto* contents = value.as<std::string>();
        if (contents == nullptr) {
            return AccessibilityError::illegalArgument;
        }
        Owned<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(active.object));
        if (!editable) {
            return AccessibilityError::attributeUnsupported;
        }
        const auto written = invoke(active, [&](GError** error) {
            return atspi_editable_text_set_text_contents(editable.get(), contents->c_str(), error);
        });
        return written && *written ? AccessibilityResult<void>() : AccessibilityError::cannotComplete;
    }
    if (attribute == "AXSelectedTextRange") {
        if (value.as<AccessibilityRange>() == nullptr) {
            return AccessibilityError::illegalArgument;
        }
        const auto states = invoke(active, [&](GError**) { return atspi_accessible_get_state_set(active.object); });
        if (!states || *states == nullptr) {
            return AccessibilityError::cannotComplete;
        }
        const bool editable = atspi_state_set_contains(*states, ATSPI_STATE_EDITABLE);
        g_object_unref(*states);
        if (!editable) {
            return AccessibilityError::attributeUnsupported;
        }
        auto read = readTextRange(active, value);
        if (!read) {
            return read.error();
        }
        const Text& text = read.value().text;
        const std::int64_t start = read.value().start;
        const std::int64_t end = read.value().end;
        std::optional<gboolean> done;
        if (start == end) {
            done = invoke(active, [&](GError** error) {
                return atspi_text_set_caret_offset(text.interface.get(), static_cast<gint>(start), error);
            });
        } else {
            const auto selections = invoke(
                active, [&](GError** error) { return atspi_text_get_n_selections(text.interface.get(), error); });
            done = invoke(active, [&](GError** error) {
                return selections && *selections > 0
                           ? atspi_text_set_selection(text.interface.get(), 0, static_cast<gint>(start),
                                                      static_cast<gint>(end), error)
                           : atspi_text_add_selection(text.interface.get(), static_cast<gint>(start),
                                                      static_cast<gint>(end), error);
            });
        }
        return done && *done ? AccessibilityResult<void>() : AccessibilityError::cannotComplete;
    }
    return AccessibilityError::attributeUnsupported;
}

AccessibilityResult<void> AtspiAccessibility::editText(const AccessibilityElement& element, AccessibilityRange range,
                                                       std::string_view text)
{
    auto call = begin(element);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    Owned<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(active.object));
    if (!editable) {
        return AccessibilityError::attributeUnsupported;
    }
    // The range in the application's own offsets.
    auto read = readTextRange(active, range);
    if (!read) {
        return read.error();
    }
    const auto start = static_cast<gint>(read.value().start);
    const auto end = static_cast<gint>(read.value().end);
    if (end > start) {
        const auto deleted = invoke(
            active, [&](GError** error) { return atspi_editable_text_delete_text(editable.get(), start, end, error); });
        if (!deleted || !*deleted) {
            return AccessibilityError::cannotComplete;
        }
    }
    if (!text.empty()) {
        const std::string inserted(text);
        const auto done = invoke(active, [&](GError** error) {
            return atspi_editable_text_insert_text(editable.get(), start, inserted.c_str(),
                                                   static_cast<gint>(inserted.size()), error);
        });
        if (!done || !*done) {
            return AccessibilityError::cannotComplete;
        }
    }
    return {};
}

// --- Geometry

std::optional<foundation::Rect> AtspiAccessibility::toPoints(Application& application, const XPixelRect& reported)
{
    const auto space = screens_.screenSpace();
    if (!space) {
        return std::nullopt;
    }
    return space->topLeftPoints(correction(application).apply(reported));
}

AtspiCoordinateCorrection AtspiAccessibility::correction(Application& application)
{
    const double now = executor_.uptime();
    if (application.correction && now - application.correctionMeasuredAt < correctionLifetime) {
        return *application.correction;
    }
    application.correction = AtspiCoordinateCorrection{};
    application.correctionMeasuredAt = now;
    if (!application.root) {
        return *application.correction;
    }
    Call call{application.root.get(), &application};
    Owned<AtspiAccessible> frame(activeFrame(call));
    if (!frame) {
        return *application.correction;
    }
    const auto reported = extentsOf(call, frame.get());
    if (!reported || !hasArea(*reported)) {
        return *application.correction;
    }
    // The application's top-level X windows; the one with the frame's title, else the only one.
    std::vector<XWindowId> candidates;
    for (const XWindowId window : windows_.frontToBack()) {
        if (windows_.owner(window) == application.processIdentifier) {
            candidates.push_back(window);
        }
    }
    const auto title = invoke(call, [&](GError** error) { return atspi_accessible_get_name(frame.get(), error); });
    std::optional<XWindowId> chosen;
    if (title && *title != nullptr) {
        for (const XWindowId window : candidates) {
            if (display_.readUtf8String(window, "_NET_WM_NAME") == std::string(*title)) {
                chosen = window;
                break;
            }
        }
        g_free(*title);
    }
    if (!chosen && candidates.size() == 1) {
        chosen = candidates.front();
    }
    if (!chosen) {
        return *application.correction;
    }
    const auto undecorated = windows_.geometry(*chosen);
    const bool ok = undecorated.has_value();
    XPixelRect actual = undecorated.value_or(XPixelRect{});
    // GTK reports its top-level window with the window manager's decoration around it, Qt
    // without: when the reported size is the decorated one, the decorated frame stands for it.
    const auto sameSize = [](const XPixelRect& one, const XPixelRect& other) {
        return std::abs(one.width - other.width) <= 1 && std::abs(one.height - other.height) <= 1;
    };
    if (const auto decorated = windows_.frame(*chosen);
        ok && decorated && !sameSize(*reported, actual) && sameSize(*reported, *decorated)) {
        actual = *decorated;
    }
    if (ok && hasArea(actual)) {
        application.correction = AtspiCoordinateCorrection::measure(*reported, actual);
        if (!application.correction->isIdentity() && foundation::isDebugLogEnabled()) {
            foundation::writeDebugLine("[Accessibility] process " + std::to_string(application.processIdentifier) +
                                       " reports its window at " + describe(*reported) + ", which stands at " +
                                       describe(actual) + ": its coordinates are corrected");
        }
    }
    return *application.correction;
}

AtspiAccessible* AtspiAccessibility::activeFrame(Call& call)
{
    AtspiAccessible* root = call.application->root ? call.application->root.get() : call.object;
    const auto count = invoke(call, [&](GError** error) { return atspi_accessible_get_child_count(root, error); });
    if (!count) {
        return nullptr;
    }
    AtspiAccessible* showing = nullptr;
    for (gint index = 0; index < std::min(*count, maximumChildren); ++index) {
        const auto child =
            invoke(call, [&](GError** error) { return atspi_accessible_get_child_at_index(root, index, error); });
        if (!child || *child == nullptr) {
            continue;
        }
        const auto states = invoke(call, [&](GError**) { return atspi_accessible_get_state_set(*child); });
        const bool active = states && *states != nullptr && atspi_state_set_contains(*states, ATSPI_STATE_ACTIVE);
        const bool visible = states && *states != nullptr && atspi_state_set_contains(*states, ATSPI_STATE_SHOWING);
        if (states && *states != nullptr) {
            g_object_unref(*states);
        }
        if (active) {
            if (showing != nullptr) {
                g_object_unref(showing);
            }
            return *child;
        }
        if (visible && showing == nullptr) {
            showing = *child;
        } else {
            g_object_unref(*child);
        }
    }
    // Without a window manager no window may be marked active; the shown one stands for it.
    return showing;
}

// --- Focus and hit tests

std::optional<AccessibilityElement> AtspiAccessibility::focusedElement()
{
    const auto frontmost = workspace_.frontmostApplication();
    if (!frontmost || frontmost->processIdentifier == static_cast<ProcessIdentifier>(getpid())) {
        return std::nullopt;
    }
    Application* application = applicationOfProcess(frontmost->processIdentifier);
    if (application == nullptr || !application->root || executor_.uptime() < application->unansweredUntil) {
        return std::nullopt;
    }
    Call call{application->root.get(), application};
    struct States {
        bool showing = false;
        // Focused and shown: Qt leaves the focused state on the current item of a hidden list.
        bool focused = false;
        bool editable = false;
        // Whether the search looks below the object: hidden subtrees (closed menus, other tabs)
        // hold no focus, and containers that manage their descendants may hold thousands.
        bool searched = false;
    };
    const auto statesOf = [&](AtspiAccessible* object) {
        States result;
        const auto states = invoke(call, [&](GError**) { return atspi_accessible_get_state_set(object); });
        if (!states || *states == nullptr) {
            return result;
        }
        result.showing = atspi_state_set_contains(*states, ATSPI_STATE_SHOWING);
        result.focused = result.showing && atspi_state_set_contains(*states, ATSPI_STATE_FOCUSED);
        result.editable = atspi_state_set_contains(*states, ATSPI_STATE_EDITABLE);
        result.searched = result.showing && !atspi_state_set_contains(*states, ATSPI_STATE_MANAGES_DESCENDANTS);
        g_object_unref(*states);
        return result;
    };
    // Whether an object lies in a shown window of the application: Qt also reports focus for
    // objects of windows it has not shown, which hang below no window at all. Asked once for each
    // object that reported the focus.
    const auto inShownWindow = [&](AtspiAccessible* object) {
        Owned<AtspiAccessible> current(static_cast<AtspiAccessible*>(g_object_ref(object)));
        for (int depth = 0; depth < focusSearchDepth; ++depth) {
            const auto parent =
                invoke(call, [&](GError** error) { return atspi_accessible_get_parent(current.get(), error); });
            if (!parent || *parent == nullptr) {
                return false;
            }
            current.reset(*parent);
            const auto role =
                invoke(call, [&](GError** error) { return atspi_accessible_get_role(current.get(), error); });
            if (role && *role == ATSPI_ROLE_APPLICATION) {
                return true;
            }
            if (!statesOf(current.get()).showing) {
                return false;
            }
        }
        return false;
    };
    const std::string& busName = application->busName;
    if (const auto last = lastFocused_.find(busName); last != lastFocused_.end() && statesOf(last->second).focused) {
        if (!checkedFocus_.contains(busName) && inShownWindow(last->second)) {
            checkedFocus_.insert(busName);
        }
        if (checkedFocus_.contains(busName)) {
            return handle(last->second);
        }
    }
    // An application that reported its focus before we listened still reports its caret as the
    // user types: the text whose caret moved is the focus while it says it is focused.
    if (const auto caret = lastCaret_.find(busName);
        caret != lastCaret_.end() && statesOf(caret->second).focused && inShownWindow(caret->second)) {
        remember(lastFocused_, busName, caret->second);
        checkedFocus_.insert(busName);
        return handle(caret->second);
    }
    // No event names the focus: a bounded search of the shown part of the active window. Qt marks
    // more than the focus as focused (the tab of the document, the viewport of an editor), so a
    // focused editable object wins over the first focused one met. What it finds stands for the
    // focus until that loses it, so the search runs once rather than at every poll.
    Owned<AtspiAccessible> frame(activeFrame(call));
    if (!frame) {
        return std::nullopt;
    }
    // Where the application offers it, it searches itself in one call (GTK, LibreOffice, the
    // browsers), also below containers too large to walk from here (a document's paragraphs).
    if (Owned<AtspiCollection> collection(atspi_accessible_get_collection_iface(frame.get())); collection) {
        GArray* wanted = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
        const AtspiStateType focusedState = ATSPI_STATE_FOCUSED;
        g_array_append_val(wanted, focusedState);
        Owned<AtspiStateSet> states(atspi_state_set_new(wanted));
        g_array_free(wanted, TRUE);
        Owned<AtspiMatchRule> rule(
            atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE,
                                 nullptr, ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
        const auto matches = invoke(call, [&](GError** error) {
            return atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                                focusSearchMatches, TRUE, error);
        });
        if (matches && *matches != nullptr) {
            Owned<AtspiAccessible> chosen;
            bool chosenEditable = false;
            for (guint index = 0; index < (*matches)->len; ++index) {
                Owned<AtspiAccessible> match(g_array_index(*matches, AtspiAccessible*, index));
                const States found = statesOf(match.get());
                if (found.focused && (!chosen || (found.editable && !chosenEditable))) {
                    chosen = std::move(match);
                    chosenEditable = found.editable;
                }
            }
            g_array_free(*matches, TRUE);
            if (chosen && chosenEditable) {
                remember(lastFocused_, busName, chosen.get());
                checkedFocus_.insert(busName);
            }
            return chosen ? std::optional(handle(chosen.get())) : std::nullopt;
        }
    }
    const double started = executor_.uptime();
    std::deque<std::pair<Owned<AtspiAccessible>, int>> queue;
    queue.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(frame.get())), 0);
    Owned<AtspiAccessible> firstFocused;
    int visited = 0;
    while (!queue.empty() && visited < focusSearchObjects && executor_.uptime() - started < focusSearchSeconds) {
        Owned<AtspiAccessible> object = std::move(queue.front().first);
        const int depth = queue.front().second;
        queue.pop_front();
        ++visited;
        const States states = statesOf(object.get());
        if (states.focused && states.editable) {
            remember(lastFocused_, busName, object.get());
            checkedFocus_.insert(busName);
            return handle(object.get());
        }
        if (states.focused && !firstFocused) {
            firstFocused.reset(static_cast<AtspiAccessible*>(g_object_ref(object.get())));
        }
        if (depth >= focusSearchDepth || (depth > 0 && !states.searched)) {
            continue;
        }
        const auto count =
            invoke(call, [&](GError** error) { return atspi_accessible_get_child_count(object.get(), error); });
        for (gint index = 0; count && index < std::min(*count, maximumChildren); ++index) {
            const auto child = invoke(
                call, [&](GError** error) { return atspi_accessible_get_child_at_index(object.get(), index, error); });
            if (child && *child != nullptr) {
                queue.emplace_back(*child, depth + 1);
            }
        }
    }
    if (firstFocused) {
        return handle(firstFocused.get());
    }
    return std::nullopt;
}

AccessibilityElement AtspiAccessibility::caretHolderWithin(const AccessibilityElement& focused)
{
    auto call = begin(focused);
    if (!call) {
        return focused;
    }
    Call active = *call;
    // A field whose text embeds no objects (an entry, a text view) costs no call.
    if (Owned<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(active.object)); !hypertext) {
        return focused;
    }
    const auto caretOf = [&](const Owned<AtspiAccessible>& object) -> std::optional<std::int64_t> {
        Owned<AtspiText> text(atspi_accessible_get_text_iface(object.get()));
        if (!text) {
            return std::nullopt;
        }
        return invoke(active, [&](GError** error) { return atspi_text_get_caret_offset(text.get(), error); });
    };
    const auto editableEmbeddedAt = [&](const Owned<AtspiAccessible>& object,
                                        std::int64_t offset) -> std::optional<Owned<AtspiAccessible>> {
        Owned<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(object.get()));
        if (!hypertext) {
            return std::nullopt;
        }
        const auto index = invoke(active, [&](GError** error) {
            return atspi_hypertext_get_link_index(hypertext.get(), static_cast<gint>(offset), error);
        });
        if (!index || *index < 0) {
            return std::nullopt;
        }
        const auto link =
            invoke(active, [&](GError** error) { return atspi_hypertext_get_link(hypertext.get(), *index, error); });
        if (!link || *link == nullptr) {
            return std::nullopt;
        }
        Owned<AtspiHyperlink> owned(*link);
        const auto embedded =
            invoke(active, [&](GError** error) { return atspi_hyperlink_get_object(owned.get(), 0, error); });
        if (!embedded || *embedded == nullptr) {
            return std::nullopt;
        }
        Owned<AtspiAccessible> child(*embedded);
        if (busNameOf(child.get()) != active.application->busName) {
            return std::nullopt;
        }
        const auto states = invoke(active, [&](GError**) { return atspi_accessible_get_state_set(child.get()); });
        if (!states || *states == nullptr) {
            return std::nullopt;
        }
        const bool editable = atspi_state_set_contains(*states, ATSPI_STATE_EDITABLE);
        g_object_unref(*states);
        return editable ? std::optional(std::move(child)) : std::nullopt;
    };
    Owned<AtspiAccessible> start(static_cast<AtspiAccessible*>(g_object_ref(active.object)));
    Owned<AtspiAccessible> holder = caretHolder(std::move(start), caretOf, editableEmbeddedAt, caretHolderDepth);
    return holder.get() == active.object ? focused : handle(holder.get());
}

AccessibilityResult<AccessibilityElement> AtspiAccessibility::hitTest(const AccessibilityElement& root,
                                                                      foundation::Point point)
{
    const auto* reference = dynamic_cast<const Reference*>(&root.reference());
    if (reference == nullptr) {
        return AccessibilityError::illegalArgument;
    }
    if (!trust_.lastKnown() || !connect()) {
        return AccessibilityError::notTrusted;
    }
    const auto space = screens_.screenSpace();
    if (!space) {
        return AccessibilityError::cannotComplete;
    }
    const XPixelRect pixel = space->pixelsFromTopLeftPoints({point.x, point.y, 0, 0});
    AccessibilityElement start = root;
    if (reference->systemWide) {
        // The topmost client window under the point names the application.
        std::optional<ProcessIdentifier> owner;
        for (const XWindowId window : windows_.frontToBack()) {
            const auto frame = windows_.frame(window);
            if (frame && contains(*frame, pixel.x, pixel.y)) {
                owner = windows_.owner(window);
                break;
            }
        }
        if (!owner || *owner == static_cast<ProcessIdentifier>(getpid())) {
            return AccessibilityError::noValue;
        }
        Application* application = applicationOfProcess(*owner);
        if (application == nullptr || !application->root) {
            return AccessibilityError::noValue;
        }
        start = handle(application->root.get());
    }
    auto call = begin(start);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    const AtspiCoordinateCorrection fix = correction(*active.application);
    double x = 0;
    double y = 0;
    fix.reverse(pixel.x, pixel.y, x, y);
    Owned<AtspiAccessible> current(static_cast<AtspiAccessible*>(g_object_ref(active.object)));
    const auto role = invoke(active, [&](GError** error) { return atspi_accessible_get_role(active.object, error); });
    if (role && *role == ATSPI_ROLE_APPLICATION) {
        // An application has no extents of its own: its showing window under the point.
        const auto count =
            invoke(active, [&](GError** error) { return atspi_accessible_get_child_count(active.object, error); });
        current.reset();
        for (gint index = 0; count && index < std::min(*count, maximumChildren) && !current; ++index) {
            const auto child = invoke(active, [&](GError** error) {
                return atspi_accessible_get_child_at_index(active.object, index, error);
            });
            if (!child || *child == nullptr) {
                continue;
            }
            Owned<AtspiAccessible> frame(*child);
            const auto states = invoke(active, [&](GError**) { return atspi_accessible_get_state_set(frame.get()); });
            const bool showing = states && *states != nullptr && atspi_state_set_contains(*states, ATSPI_STATE_SHOWING);
            if (states && *states != nullptr) {
                g_object_unref(*states);
            }
            const auto extents = showing ? extentsOf(active, frame.get()) : std::nullopt;
            if (extents && contains(*extents, x, y)) {
                current = std::move(frame);
            }
        }
        if (!current) {
            return AccessibilityError::noValue;
        }
    }
    for (int depth = 0; depth < hitTestDepth; ++depth) {
        Owned<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
        if (!component) {
            break;
        }
        const auto child = invoke(active, [&](GError** error) {
            return atspi_component_get_accessible_at_point(component.get(), static_cast<gint>(x), static_cast<gint>(y),
                                                           ATSPI_COORD_TYPE_SCREEN, error);
        });
        if (!child || *child == nullptr) {
            break;
        }
        Owned<AtspiAccessible> next(*child);
        if (pathOf(next.get()) == pathOf(current.get()) || busNameOf(next.get()) != active.application->busName) {
            break;
        }
        // A text field is the element the user points at, not the viewport inside it.
        Owned<AtspiText> currentText(atspi_accessible_get_text_iface(current.get()));
        Owned<AtspiText> nextText(atspi_accessible_get_text_iface(next.get()));
        if (currentText && !nextText) {
            break;
        }
        current = std::move(next);
    }
    // Qt answers the deepest widget, the viewport inside a text editor: the editor it shows.
    if (Owned<AtspiText> currentText(atspi_accessible_get_text_iface(current.get())); !currentText) {
        const auto parent =
            invoke(active, [&](GError** error) { return atspi_accessible_get_parent(current.get(), error); });
        if (parent && *parent != nullptr) {
            Owned<AtspiAccessible> owned(*parent);
            Owned<AtspiText> parentText(atspi_accessible_get_text_iface(owned.get()));
            if (parentText) {
                current = std::move(owned);
            }
        }
    }
    return handle(current.get());
}

// --- Observers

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
        if (type.starts_with(focusedEvent) && event->detail1 == 1) {
            // Another focus may bring other elements around it.
            accessibility.forgetAnswers();
            remember(accessibility.lastFocused_, busName, event->source);
            accessibility.checkedFocus_.erase(busName);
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
            if (const auto found = accessibility.applications_.find(busName);
                found != accessibility.applications_.end()) {
                found->second->correction.reset();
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
