#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/FocusedInputSnapshot.h"

namespace quillora {

// The check that waits, after a text-changing keystroke, until the host application has
// published the keystroke in the focused field before a cycle is scheduled.
struct PostKeystrokeFocusSettlePolicy {
    // Seconds: the first look after the keystroke, the interval of the later looks, and the
    // wait after which the cycle is scheduled whatever the field shows.
    struct Timing {
        double firstRetryInterval = 0.012;
        double steadyPollInterval = 0.016;
        double waitCeiling = 0.06;

        bool operator==(const Timing&) const = default;
    };

    // The field when the check was armed: all three present, or none without a focused field.
    struct Baseline {
        std::optional<std::string> precedingText{};
        std::optional<std::string> elementIdentifier{};
        // The selection's location: the caret when nothing is selected.
        std::optional<int64_t> selectionLocation{};

        static Baseline of(const std::optional<FocusedInputSnapshot>& focusedInput);

        bool operator==(const Baseline&) const = default;
    };

    enum class Outcome {
        // The host has published the keystroke (or there is nothing to wait for): schedule.
        settled,
        // The field still reads as before: look again.
        pending,
        // There is no focused field any more.
        inputLost,
    };

    Timing timing{};

    // Texts compare exactly: an unchanged text with the same caret in the same element is
    // pending; any change of text, caret or element has settled.
    static Outcome evaluate(const Baseline& baseline, const std::optional<FocusedInputSnapshot>& current);

    bool operator==(const PostKeystrokeFocusSettlePolicy&) const = default;
};

}  // namespace quillora
