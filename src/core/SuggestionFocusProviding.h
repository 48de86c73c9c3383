#pragma once

#include "core/FocusSnapshot.h"
#include "foundation/Publisher.h"

namespace quillora {

// The focused field as focus tracking publishes it. Main thread only.
class SuggestionFocusProviding {
public:
    virtual ~SuggestionFocusProviding() = default;

    // The latest published snapshot.
    virtual FocusSnapshot snapshot() const = 0;
    // Delivers the current snapshot on subscription, then every change.
    virtual foundation::Publisher<FocusSnapshot> snapshotPublisher() const = 0;
    // Re-reads the focused field at once and republishes the snapshot when it differs, so
    // that a following snapshot() describes the field as it reads now.
    virtual void refreshSnapshot() = 0;
};

}  // namespace quillora
