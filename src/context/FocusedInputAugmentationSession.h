#pragma once

#include "context/VisualContextExcerpt.h"
#include "core/VisualContextStatus.h"
#include "foundation/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// The screen context of one focused field. The triple (processIdentifier, elementIdentifier,
// focusChangeSequence) identifies the field; sessionID is fresh for every session, so that
// reports of a superseded session can be recognised and dropped, and two sessions of the same
// field are unequal.
struct FocusedInputAugmentationSession {
    foundation::Uuid sessionID;
    int32_t processIdentifier = 0;
    std::string elementIdentifier;
    uint64_t focusChangeSequence = 0;
    VisualContextStatus status;
    // Present once the session is ready; removed when it turns unavailable or failed.
    std::optional<VisualContextExcerpt> excerpt;

    // Whether the session belongs to the field with this identity.
    template <class Field>
    bool belongsTo(const Field& field) const
    {
        return processIdentifier == field.processIdentifier && elementIdentifier == field.elementIdentifier &&
               focusChangeSequence == field.focusChangeSequence;
    }

    bool operator==(const FocusedInputAugmentationSession&) const = default;
};

}  // namespace quillora
