#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ApplicationObject.h"

namespace quillora::platform {

// The application object of the simulated desktop: keeps the windows the test lists and
// records every change of policy, activation, order-out and terminate.
class SimulatedApplicationObject final : public ApplicationObject {
public:
    struct Relaunch {
        std::string program;
        std::vector<std::string> arguments;
        bool operator==(const Relaunch&) const = default;
    };

    // Starts regular, as an application does before it chooses.
    ActivationPolicy activationPolicy() const override { return policy_; }
    void setActivationPolicy(ActivationPolicy policy) override;
    void activateIgnoringOtherApps() override;
    std::vector<ApplicationWindowInfo> windows() const override { return windows_; }
    void orderOut(std::uint64_t window) override;
    void terminate() override;
    void relaunchAfterTermination(std::string program, std::vector<std::string> arguments) override;

    // The windows the application has, front to back.
    void setWindows(std::vector<ApplicationWindowInfo> windows) { windows_ = std::move(windows); }

    // "policy regular", "policy accessory", "activate", "order out <id>", "terminate" and
    // "relaunch <program>", in the order they happened.
    const std::vector<std::string>& journal() const { return journal_; }
    int activationCount() const { return activations_; }
    bool isTerminated() const { return terminated_; }
    const std::optional<Relaunch>& relaunch() const { return relaunch_; }

private:
    ActivationPolicy policy_ = ActivationPolicy::regular;
    std::vector<ApplicationWindowInfo> windows_;
    std::vector<std::string> journal_;
    int activations_ = 0;
    bool terminated_ = false;
    std::optional<Relaunch> relaunch_;
};

}  // namespace quillora::platform
