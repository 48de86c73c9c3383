#pragma once

#include "platform/SyntheticEvents.h"
#include "platform/sim/SimulatedEventTaps.h"

#include <cstddef>
#include <optional>
#include <set>
#include <vector>

namespace quillora::platform {

// Posting into the simulated desktop's event stream. Events carry what the simulated
// keyboard's key types without modifiers. For tests it keeps every posted event and lets
// chosen creations fail.
class SimulatedSyntheticEvents final : public SyntheticEvents {
public:
    explicit SimulatedSyntheticEvents(SimulatedEventTaps& stream) : stream_(stream) {}

    std::optional<InputEvent> createKeyboardEvent(std::uint16_t virtualKey, bool keyDown) override;
    void post(const InputEvent& event) override;
    bool keysTypedSinceHandledKey() const override
    {
        ++keysTypedQueries_;
        return keysTypedSinceHandledKey_ || (keysTypedFromQuery_ && keysTypedQueries_ >= *keysTypedFromQuery_);
    }

    // The creation with this number fails (the first creation is number 1).
    void failCreation(std::size_t number) { failingCreations_.insert(number); }
    // While set, every creation fails.
    void setCreationFails(bool fails) { creationFails_ = fails; }
    // While set, the user is said to have typed on past the key being handled.
    void setKeysTypedSinceHandledKey(bool typed) { keysTypedSinceHandledKey_ = typed; }
    // The user is said to have typed on past the key being handled from this question on (the
    // first is number 1): their key reached the field while the program was reading it.
    void setKeysTypedFromQuery(std::size_t number) { keysTypedFromQuery_ = number; }
    std::size_t creationCount() const { return creations_; }
    const std::vector<InputEvent>& postedEvents() const { return posted_; }

private:
    SimulatedEventTaps& stream_;
    std::set<std::size_t> failingCreations_;
    bool creationFails_ = false;
    bool keysTypedSinceHandledKey_ = false;
    std::optional<std::size_t> keysTypedFromQuery_;
    mutable std::size_t keysTypedQueries_ = 0;
    std::size_t creations_ = 0;
    std::vector<InputEvent> posted_;
};

}  // namespace quillora::platform
