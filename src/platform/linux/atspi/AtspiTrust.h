#pragma once

#include "foundation/CallbackList.h"
#include "foundation/Subscription.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

struct _GDBusConnection;
struct _GVariant;

namespace quillora::platform {

// Whether this process may read other applications over AT-SPI: the accessibility bus answers
// on the session bus and its `org.a11y.Status` `IsEnabled` is true. The prompting check turns
// `IsEnabled` on (the desktop keeps it for the user's toolkits; applications started earlier
// expose their text after a restart). A change of the status, from anyone, notifies the
// subscribers once, from the default main context. Main thread only, except subscribing.
class AtspiTrust {
public:
    AtspiTrust();
    ~AtspiTrust();
    AtspiTrust(const AtspiTrust&) = delete;
    AtspiTrust& operator=(const AtspiTrust&) = delete;

    // Asks the bus now; with `prompt`, first switches accessibility on when it is off. A bus that
    // does not answer in time leaves the last answer standing.
    bool check(bool prompt);
    // The answer of the last check or change, without asking.
    bool lastKnown() const { return trusted_.load(); }
    // How often the prompting check turned accessibility on.
    std::size_t promptCount() const { return prompts_.load(); }
    foundation::Subscription subscribe(std::function<void()> callback) { return subscribers_.add(std::move(callback)); }

private:
    static void statusChanged(_GDBusConnection*, const char*, const char*, const char*, const char*, _GVariant*,
                              void* self);
    // IsEnabled as the bus answers it: false without an accessibility bus; none when it did not
    // answer in time (a busy desktop), which says nothing about the setting.
    std::optional<bool> readEnabled();
    void update(bool trusted);

    _GDBusConnection* session_ = nullptr;
    unsigned int subscription_ = 0;
    std::atomic<bool> trusted_{false};
    std::atomic<std::size_t> prompts_{0};
    foundation::CallbackList subscribers_;
};

}  // namespace quillora::platform
