#pragma once

#include <functional>
#include <string>

#include "core/OverlayState.h"
#include "core/SuggestionOverlayGeometry.h"
#include "core/SuggestionOverlayPlacement.h"

namespace quillora {

// The ghost-text panel. Main thread only.
class SuggestionOverlayControlling {
public:
    virtual ~SuggestionOverlayControlling() = default;

    // Called by the overlay after every change of state(); installed and emptied by its user.
    std::function<void(const OverlayState&)> onStateChange;

    virtual OverlayState state() const = 0;
    // Shows the text at the geometry, drawn as the placement says, or moves it there. The
    // overlay presenter is its only caller.
    virtual void show(const std::string& text, const SuggestionOverlayGeometry& geometry,
                      const SuggestionOverlayPlacement& placement) = 0;
    // Hides the panel; state() becomes hidden with the reason (a whole English sentence).
    virtual void hide(const std::string& reason) = 0;
    // After a partial acceptance: hides with "Overlay hidden because the suggestion tail was
    // exhausted." when nothing remains, else moves the drawn text past the accepted part.
    virtual void advanceAfterAcceptance(const std::string& acceptedText, const std::string& remainingText) = 0;
};

}  // namespace quillora
