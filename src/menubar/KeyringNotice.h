#pragma once

#include <optional>
#include <string_view>

#include "core/KeyringAccess.h"

namespace quillora {

// What the menu and Settings say while a key read for typing is out of reach (KeyringAccess):
// why the history and learned phrases wait, and the one action that asks the user to unlock or
// create the keyring, disabled while the desktop is asking.
struct KeyringNotice {
    static constexpr std::string_view symbol = "lock";

    KeyringProblem problem = KeyringProblem::locked;
    std::string_view title{};
    std::string_view detail{};
    // None where the program can do nothing about it.
    std::optional<std::string_view> action{};
    bool isActionEnabled = true;

    bool operator==(const KeyringNotice&) const = default;
};

// None without a problem.
std::optional<KeyringNotice> keyringNotice(std::optional<KeyringProblem> problem, bool isOpening);

}  // namespace quillora
