#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// GLib's types, declared here so that the header goes with Qt's (whose "signals" macro breaks
// GIO's headers).
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GError GError;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;

namespace quillora::testing {

// A system tray host of the test's own on the session bus of the test desktop: it owns
// org.kde.StatusNotifierWatcher, answers that a host is registered (so Qt shows its tray
// icons as StatusNotifierItems), and keeps the items that register. It serves calls on a thread
// of its own: a program asks it synchronously while the test itself may be blocked in a call.
//
// The item calls read and poke a registered item the way a tray host does; they run GLib's
// default main context while they wait for the answer.
class StatusNotifierWatcher {
public:
    // Connects to $DBUS_SESSION_BUS_ADDRESS and owns the watcher's name; throws when it cannot.
    StatusNotifierWatcher();
    ~StatusNotifierWatcher();
    StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
    StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

    // The registered items as the watcher lists them: a bus name followed by an object path.
    std::vector<std::string> items() const;

    // The item's tooltip title; nothing when the item does not answer.
    std::optional<std::string> toolTipTitle(const std::string& item) const;
    // The pixels of the item's largest icon, ARGB32 in network byte order, with its size;
    // nothing when the item gives no pixmap.
    struct Pixmap {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> argb;

        // Whether any pixel has a non-zero alpha.
        bool hasVisiblePixel() const;
    };
    std::optional<Pixmap> iconPixmap(const std::string& item) const;
    // The item's IconName property (a themed name or a file path); empty when it has none.
    std::string iconName(const std::string& item) const;
    // Calls the item's Activate at the given screen point, as a host does on a left click;
    // false when the call fails.
    bool activate(const std::string& item, int x, int y) const;

private:
    static void methodCall(GDBusConnection*, const char* sender, const char* path, const char* interface,
                           const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, void* data);
    static GVariant* property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                              const char* name, GError** error, void* data);
    // The item's property, unwrapped; null when the item does not answer. The caller unrefs it.
    GVariant* itemProperty(const std::string& item, const char* name) const;
    GVariant* callItem(const std::string& service, const std::string& path, const char* interface, const char* method,
                       GVariant* parameters) const;

    void serve(std::string& failure);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    unsigned registration_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> items_;
};

// The session bus names that StatusNotifierItems own right now (Qt's are
// "org.kde.StatusNotifierItem-PID-N"): a program that found no host owns none.
std::vector<std::string> statusNotifierItemBusNames();

}  // namespace quillora::testing
