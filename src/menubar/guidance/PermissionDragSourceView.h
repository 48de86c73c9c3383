#pragma once

#include "menubar/guidance/GuidanceShade.h"
#include "menubar/guidance/PermissionHostApp.h"
#include "overlay/ColorScheme.h"

#include <array>
#include <string_view>

namespace quillora {

// The access card of the permission overlay: a 56-point row with the application's icon and
// name that the user drags into a privacy list. Dragging carries the application's file URL,
// copy only. The card tells the outcome of the last drag by its subtitle, a badge and a handle
// symbol; it never learns whether the permission was granted.
//
// This is the card's state and look; PermissionDragSourceViewWidget draws it and runs the drag.
// Main thread only.
class PermissionDragSourceView {
public:
    enum class DragState { ready, dragging, dropped, retry };

    // What the card shows in a drag state.
    struct StatePresentation {
        std::string_view subtitle;
        std::string_view badge;
        MenuNamedColor badgeColor;
        std::string_view handleSymbol;
        MenuNamedColor handleTint;

        bool operator==(const StatePresentation&) const = default;
    };

    // The backdrop the card stands for: the heads-up window material in dark, the popover's in
    // light.
    enum class Material { hudWindow, popover };

    // The card's colours in one colour scheme.
    struct Appearance {
        Material material;
        // Three evenly spaced stops from the top-leading to the bottom-trailing corner.
        std::array<GuidanceShade, 3> sheen;
        GuidanceShade rowBackground;
        GuidanceShade rowBorder;
        GuidanceShade iconChromeBackground;
        GuidanceShade iconChromeBorder;
        GuidanceShade topHighlight;
        GuidanceShade badgeBackground;
        GuidanceShade badgeBorder;

        bool operator==(const Appearance&) const = default;
    };

    // Metrics of the row, in points.
    static constexpr double rowHeight = 56;
    static constexpr double cornerRadius = 16;
    static constexpr double borderWidth = 0.8;
    static constexpr double shadowOpacity = 0.14;
    static constexpr double shadowRadius = 14;
    static constexpr double shadowOffsetDown = 4;
    static constexpr double iconChromeInset = 12;
    static constexpr double iconChromeSize = 34;
    static constexpr double iconChromeRadius = 11;
    static constexpr double iconChromeBorderWidth = 0.7;
    static constexpr double iconSize = 27;
    static constexpr double titleSpacing = 12;
    static constexpr double titleTop = 10;
    static constexpr double titleFontSize = 14;
    static constexpr double titleOpacity = 0.82;
    static constexpr double subtitleSpacing = 2;
    static constexpr double subtitleFontSize = 11.5;
    static constexpr double textToBadge = 10;
    static constexpr double badgeWidth = 42;
    static constexpr double badgeHeight = 20;
    static constexpr double badgeRadius = 9;
    static constexpr double badgeBorderWidth = 0.5;
    static constexpr double badgeFontSize = 10.5;
    static constexpr double badgeToHandle = 8;
    static constexpr double handleSize = 18;
    static constexpr double handlePointSize = 14;
    static constexpr double handleTrailing = 16;

    explicit PermissionDragSourceView(PermissionHostApp hostApp) : hostApp_(std::move(hostApp)) {}

    static StatePresentation presentation(DragState state);
    static Appearance appearance(ColorScheme scheme);

    const PermissionHostApp& hostApp() const { return hostApp_; }
    DragState dragState() const { return dragState_; }
    StatePresentation presentation() const { return presentation(dragState_); }
    // While a drag runs the row is hidden: only its image moves.
    bool isRowHidden() const { return rowHidden_; }

    // A drag of the card began.
    void dragBegan();
    // The drag ended: `copied` when the target took a copy, else it was refused or cancelled.
    void dragEnded(bool copied);

private:
    PermissionHostApp hostApp_;
    DragState dragState_ = DragState::ready;
    bool rowHidden_ = false;
};

}  // namespace quillora
