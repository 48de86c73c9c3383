#include "platform/sim/SimulatedApplicationObject.h"

#include <algorithm>

namespace quillora::platform {

namespace {

const char* policyName(ActivationPolicy policy)
{
    switch (policy) {
    case ActivationPolicy::regular: return "regular";
    case ActivationPolicy::accessory: return "accessory";
    case ActivationPolicy::prohibited: return "prohibited";
    }
    return "unknown";
}

}  // namespace

void SimulatedApplicationObject::setActivationPolicy(ActivationPolicy policy)
{
    policy_ = policy;
    journal_.push_back(std::string("policy ") + policyName(policy));
}

void SimulatedApplicationObject::activateIgnoringOtherApps()
{
    ++activations_;
    journal_.push_back("activate");
}

void SimulatedApplicationObject::orderOut(std::uint64_t window)
{
    const auto found = std::ranges::find(windows_, window, &ApplicationWindowInfo::identifier);
    if (found == windows_.end()) {
        return;
    }
    found->isVisible = false;
    journal_.push_back("order out " + std::to_string(window));
}

void SimulatedApplicationObject::terminate()
{
    terminated_ = true;
    journal_.push_back("terminate");
}

void SimulatedApplicationObject::relaunchAfterTermination(std::string program, std::vector<std::string> arguments)
{
    journal_.push_back("relaunch " + program);
    relaunch_ = Relaunch{std::move(program), std::move(arguments)};
}

}  // namespace quillora::platform
