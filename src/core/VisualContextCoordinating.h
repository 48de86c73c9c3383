#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/FocusedInputContext.h"
#include "core/FocusedInputIdentity.h"
#include "core/FocusedInputSnapshot.h"
#include "core/VisualContextStatus.h"

namespace quillora {

// The screen context of the focused field. Main thread only.
class VisualContextCoordinating {
public:
    virtual ~VisualContextCoordinating() = default;

    // Called after every status change with the status and the latest excerpt.
    std::function<void(const VisualContextStatus&, const std::optional<std::string>&)> onStateChange;
    // Called when screen context for that field has become ready.
    std::function<void(const FocusedInputIdentity&)> onInjectedContextReady;

    virtual VisualContextStatus status() const = 0;
    virtual std::optional<std::string> latestExcerpt() const = 0;

    // Keeps the screen-context session of the snapshot's field or schedules a new one.
    virtual void updateVisualContext(const FocusedInputSnapshot& snapshot) = 0;
    // Cancels capture work and forgets the session and excerpt; with `clearCache` it also
    // empties the extraction cache.
    virtual void resetVisualContext(bool clearCache) = 0;
    // The excerpt of the field's session when that session is ready; none otherwise.
    virtual std::optional<std::string> visualContextExcerpt(const FocusedInputContext& context) = 0;
};

}  // namespace quillora
