#pragma once

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "profile/ProfileSelfCheck.h"

namespace quillora {

// Why the profile build driver failed on its own account, after every step below it
// succeeded. Two errors are equal when case and values are.
class ACPFCLIError : public std::runtime_error {
public:
    // The self-check found problems in the profile just written; in the order it reported
    // them.
    struct selfCheckFailed {
        std::vector<ProfileSelfCheck::Failure> failures;
        bool operator==(const selfCheckFailed&) const = default;
    };

    using Case = std::variant<selfCheckFailed>;

    // selfCheckFailed: "Profile self-check failed:" and one line "  - [check] detail" per
    // failure.
    explicit ACPFCLIError(Case errorCase);

    const Case& errorCase() const { return case_; }
    std::string message() const { return what(); }

    bool operator==(const ACPFCLIError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

}  // namespace quillora
