#pragma once

#include <string>
#include <utility>

#include "core/SuggestionOverlayGeometry.h"

namespace quillora {

// What the overlay must show: nothing (with the reason, a whole English sentence) or ghost
// text at a geometry.
class OverlayState {
public:
    static OverlayState hidden(std::string reason) { return {false, std::move(reason), {}, {}}; }
    static OverlayState visible(std::string text, SuggestionOverlayGeometry geometry)
    {
        return {true, {}, std::move(text), geometry};
    }

    bool isVisible() const { return visible_; }
    // Why nothing is shown; empty when visible.
    const std::string& reason() const { return reason_; }
    // The ghost text and where it goes; empty and default when hidden.
    const std::string& text() const { return text_; }
    const SuggestionOverlayGeometry& geometry() const { return geometry_; }

    // Hidden: the reason itself. Visible: "Showing <n> characters near (<x>, <y>) using <quality>
    // caret geometry.", with the caret's minimum corner truncated toward zero.
    std::string debugDescription() const;

    bool operator==(const OverlayState&) const = default;

private:
    OverlayState(bool visible, std::string reason, std::string text, SuggestionOverlayGeometry geometry)
        : visible_(visible), reason_(std::move(reason)), text_(std::move(text)), geometry_(geometry)
    {
    }

    bool visible_;
    std::string reason_;
    std::string text_;
    SuggestionOverlayGeometry geometry_;
};

}  // namespace quillora
