#pragma once

#include <optional>

#include "foundation/CallbackList.h"
#include "platform/DesktopAppearance.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GObject GObject;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GCancellable GCancellable;

namespace quillora::platform {

// The desktop's colour scheme from the desktop portal: the key "color-scheme" of the namespace
// "org.freedesktop.appearance", read once with org.freedesktop.portal.Settings.Read and
// followed through its SettingChanged signal. 1 means dark; 0 (no preference), 2 (light), an
// answer of another type and a session without a portal all mean light.
//
// The first read waits at most `readTimeoutMs` so that the first window is drawn in the right
// scheme; a portal that does not answer that soon is asked again without waiting, and its late
// answer counts as a change. The answers and the signal are delivered through the main
// thread's GLib main context, which the Qt event loop runs. Main thread only.
class PortalColorScheme final {
public:
    static constexpr const char* portalName = "org.freedesktop.portal.Desktop";
    static constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char* colorSchemeKey = "color-scheme";
    static constexpr int readTimeoutMs = 250;
    static constexpr int lateReadTimeoutMs = 25'000;

    // Connects to the session bus; without one the scheme stays light.
    PortalColorScheme();
    ~PortalColorScheme();
    PortalColorScheme(const PortalColorScheme&) = delete;
    PortalColorScheme& operator=(const PortalColorScheme&) = delete;

    DesktopColorScheme colorScheme() const { return scheme_; }
    foundation::Subscription observe(std::function<void()> onChange) { return observers_.add(std::move(onChange)); }

    // The scheme a portal value stands for, unwrapping variants within variants; none for a
    // value that is not a number.
    static std::optional<DesktopColorScheme> schemeOf(GVariant* value);

private:
    static void onSettingChanged(GDBusConnection* connection, const char* sender, const char* path,
                                 const char* interface, const char* signal, GVariant* parameters, void* self);
    static void onLateRead(GObject* source, GAsyncResult* result, void* self);
    static std::optional<DesktopColorScheme> schemeOfReply(GVariant* reply);
    void update(DesktopColorScheme scheme);

    GDBusConnection* connection_ = nullptr;
    GCancellable* lateRead_ = nullptr;
    unsigned subscription_ = 0;
    DesktopColorScheme scheme_ = DesktopColorScheme::light;
    foundation::CallbackList observers_;
};

}  // namespace quillora::platform
