#pragma once

// What the files of AtspiAccessibility share: the library's handles, the objects it keeps of
// each application and the one way every call into an application goes. Included by those
// files only.

#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/atspi/AtspiOwned.h"

#include <atspi/atspi.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::platform {

namespace atspi {

constexpr int callTimeoutMilliseconds = 250;
constexpr int maximumChildren = 10000;

constexpr std::string_view focusedEvent = "object:state-changed:focused";
constexpr std::string_view activateEvent = "window:activate";
constexpr std::string_view textChangedEvent = "object:text-changed";
constexpr std::string_view caretMovedEvent = "object:text-caret-moved";
constexpr std::string_view selectionChangedEvent = "object:text-selection-changed";
// The events listened to, from the connection on.
constexpr std::array<std::string_view, 5> listenedEvents = {focusedEvent, activateEvent, textChangedEvent,
                                                            caretMovedEvent, selectionChangedEvent};

template <class T>
using Owned = AtspiOwned<T>;

inline std::string busNameOf(AtspiAccessible* object)
{
    return object->parent.app != nullptr && object->parent.app->bus_name != nullptr ? object->parent.app->bus_name
                                                                                    : std::string();
}

inline std::string pathOf(AtspiAccessible* object)
{
    return object->parent.path != nullptr ? object->parent.path : std::string();
}

// Keeps a new reference to `object` as the bus name's entry, releasing the one it replaces.
inline void remember(std::map<std::string, AtspiAccessible*>& objects, const std::string& busName,
                     AtspiAccessible* object)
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

inline std::optional<std::string> lookup(GHashTable* table, const char* key)
{
    if (table == nullptr) {
        return std::nullopt;
    }
    const auto* value = static_cast<const char*>(g_hash_table_lookup(table, key));
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace atspi

// The files of AtspiAccessibility use these names as their own.
using namespace atspi;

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

// A walk of an application's window in search of its focus that ran out of one read's time:
// the next read goes on from where it stopped, so that a large window, or an application slow
// to answer on a busy machine, is still searched to its end over a few reads.
struct AtspiAccessibility::FocusSearch {
    // The window walked, by identity only.
    const AtspiAccessible* frame = nullptr;
    double startedAt = 0;
    // The objects still to look at, with their depth below the window.
    std::deque<std::pair<Owned<AtspiAccessible>, int>> queue;
    Owned<AtspiAccessible> firstFocused;
    int visited = 0;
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

// Fails at once while the call's application does not answer (see answered()).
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

}  // namespace quillora::platform
