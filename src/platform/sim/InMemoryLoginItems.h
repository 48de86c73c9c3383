#pragma once

#include <optional>
#include <string>

#include "platform/LoginItems.h"

namespace quillora::platform {

// A login item held in memory. A test sets its status, makes registration need approval, and
// makes the next switch fail with a description of its choice.
class InMemoryLoginItems final : public LoginItems {
public:
    LoginItemStatus status() override { return status_; }
    void registerItem() override;
    void unregisterItem() override;

    void setStatus(LoginItemStatus status) { status_ = status; }
    // A registration then ends in requiresApproval instead of enabled.
    void setRequiresApproval(bool needed) { requiresApproval_ = needed; }
    // The next registration or removal throws LoginItemError(description) and changes nothing.
    void failNextSwitch(std::string description) { nextFailure_ = std::move(description); }

private:
    void failIfAsked();

    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    bool requiresApproval_ = false;
    std::optional<std::string> nextFailure_;
};

}  // namespace quillora::platform
