#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ApplicationObject.h"

class QWidget;

namespace quillora {

// The application object over QApplication. Linux has no activation policy (a taskbar lists
// windows, not applications): the policy is kept and has no other visible effect. The windows
// are the top-level widgets, named by their class. Terminate quits the event loop; the program
// then runs its termination steps and, when a relaunch was asked for, calls
// performPendingRelaunch() last.
//
// Needs a QApplication. Contract: main thread only.
class QtApplicationObject final : public platform::ApplicationObject {
public:
    struct Relaunch {
        std::string program;
        std::vector<std::string> arguments;
    };

    platform::ActivationPolicy activationPolicy() const override { return policy_; }
    void setActivationPolicy(platform::ActivationPolicy policy) override { policy_ = policy; }
    void activateIgnoringOtherApps() override;
    std::vector<platform::ApplicationWindowInfo> windows() const override;
    void orderOut(std::uint64_t window) override;
    void terminate() override;
    void relaunchAfterTermination(std::string program, std::vector<std::string> arguments) override;

    const std::optional<Relaunch>& pendingRelaunch() const { return relaunch_; }
    // Replaces this process with the relaunch asked for; returns false (with nothing done)
    // when none was, or when the program cannot be started.
    bool performPendingRelaunch() const;

    // The identifier under which windows() lists a widget.
    static std::uint64_t identifier(const QWidget& window);
    // Raises every visible window of the application and gives it the keyboard.
    static void bringWindowsToFront();

private:
    platform::ActivationPolicy policy_ = platform::ActivationPolicy::regular;
    std::optional<Relaunch> relaunch_;
};

}  // namespace quillora
