#include "platform/EventTaps.h"

#include <algorithm>

namespace quillora::platform {

void EventTaps::noteTakenKeyChords(const std::vector<KeyChord>& tried, const std::vector<KeyChord>& taken)
{
    std::vector<KeyChord> updated = takenKeyChords_.value();
    std::erase_if(updated,
                  [&](const KeyChord& chord) { return std::find(tried.begin(), tried.end(), chord) != tried.end(); });
    updated.insert(updated.end(), taken.begin(), taken.end());
    std::sort(updated.begin(), updated.end());
    updated.erase(std::unique(updated.begin(), updated.end()), updated.end());
    if (updated != takenKeyChords_.value()) {
        takenKeyChords_.set(std::move(updated));
    }
}

}  // namespace quillora::platform
