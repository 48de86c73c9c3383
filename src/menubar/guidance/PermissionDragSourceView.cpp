#include "menubar/guidance/PermissionDragSourceView.h"

namespace quillora {

PermissionDragSourceView::StatePresentation PermissionDragSourceView::presentation(DragState state)
{
    using enum MenuNamedColor;
    switch (state) {
    case DragState::ready:
        return {"Drag into the privacy list", "Drag", secondaryLabel, "line.3.horizontal", tertiaryLabel};
    case DragState::dragging: return {"Drop on the System Settings list", "Move", accent, "hand.draw", accent};
    case DragState::dropped:
        return {"Dropped - enable the switch when it appears", "Done", green, "checkmark.circle.fill", green};
    case DragState::retry:
        return {"Drop into the list; try again if it snaps back", "Retry", orange, "arrow.clockwise", orange};
    }
    return {};
}

PermissionDragSourceView::Appearance PermissionDragSourceView::appearance(ColorScheme scheme)
{
    using enum MenuNamedColor;
    if (scheme == ColorScheme::dark) {
        return {Material::hudWindow, {{{white, 0.08}, {clear, 1.0}, {black, 0.15}}},
                {clear, 1.0},        {white, 0.22},
                {white, 0.10},       {white, 0.18},
                {white, 0.18},       {white, 0.10},
                {white, 0.15}};
    }
    return {Material::popover, {{{white, 0.38}, {white, 0.12}, {black, 0.02}}},
            {clear, 1.0},      {black, 0.15},
            {white, 0.88},     {white, 0.72},
            {white, 0.72},     {white, 0.62},
            {black, 0.08}};
}

void PermissionDragSourceView::dragBegan()
{
    dragState_ = DragState::dragging;
    rowHidden_ = true;
}

void PermissionDragSourceView::dragEnded(bool copied)
{
    rowHidden_ = false;
    dragState_ = copied ? DragState::dropped : DragState::retry;
}

}  // namespace quillora
