#include "core/FocusedInputContext.h"

namespace quillora {

FocusedInputContext FocusedInputContext::fromSnapshot(const FocusedInputSnapshot& snapshot, uint64_t generation)
{
    return FocusedInputContext{
        .applicationName = snapshot.applicationName,
        .bundleIdentifier = snapshot.bundleIdentifier,
        .processIdentifier = snapshot.processIdentifier,
        .elementIdentifier = snapshot.elementIdentifier,
        .role = snapshot.role,
        .subrole = snapshot.subrole,
        .caretRect = snapshot.caretRect,
        .inputFrameRect = snapshot.inputFrameRect,
        .caretQuality = snapshot.caretQuality,
        .observedCharWidth = snapshot.observedCharWidth,
        .axFontPointSize = snapshot.axFontPointSize,
        .precedingText = snapshot.precedingText,
        .trailingText = snapshot.trailingText,
        .selection = snapshot.selection,
        .isSecure = snapshot.isSecure,
        .webContext = snapshot.webContext,
        .isWebContent = snapshot.isWebContent,
        .focusChangeSequence = snapshot.focusChangeSequence,
        .generation = generation,
    };
}

std::string FocusedInputContext::identityKey() const
{
    return focusedInputIdentityKey(selection, precedingText, trailingText, isSecure, webContext);
}

}  // namespace quillora
