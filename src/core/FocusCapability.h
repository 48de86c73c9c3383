#pragma once

#include <string>
#include <utility>

namespace quillora {

// The verdict on the current focus: suggestions refused (blocked), an element that cannot be
// used (unsupported), each with the reason, or a usable text field (supported).
class FocusCapability {
public:
    enum class Kind {
        blocked,
        unsupported,
        supported,
    };

    static FocusCapability blocked(std::string reason) { return {Kind::blocked, std::move(reason)}; }
    static FocusCapability unsupported(std::string reason) { return {Kind::unsupported, std::move(reason)}; }
    static FocusCapability supported() { return {Kind::supported, {}}; }

    // A usable text field, until focus tracking says otherwise.
    FocusCapability() = default;

    Kind kind() const { return kind_; }
    bool isSupported() const { return kind_ == Kind::supported; }
    // Why suggestions cannot run; empty for a supported field.
    const std::string& reason() const { return reason_; }

    // Same case and, for blocked and unsupported, the same reason.
    bool operator==(const FocusCapability&) const = default;

private:
    FocusCapability(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

    Kind kind_ = Kind::supported;
    std::string reason_;
};

}  // namespace quillora
