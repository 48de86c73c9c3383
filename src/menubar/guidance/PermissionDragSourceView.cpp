#include "menubar/guidance/PermissionDragSourceView.h"

namespace quillora {

PermissionDragSourceView::StatePresentation PermissionDragSourceView::presentation(DragState state)
{
    using enum MenuNamedColor;
    switch (state) {
    case DragState::ready:
        return {"This desktop has no privacy list to drop on", "Drag", secondaryLabel, "line.3.horizontal",
                tertiaryLabel};
    case DragState::dragging: return {"Dropping the card changes nothing here", "Move", accent, "hand.draw", accent};
    case DragState::dropped:
        return {"Nothing changed; follow the line above", "Done", green, "checkmark.circle.fill", green};
    case DragState::retry:
        return {"No list takes the card; follow the line above", "Retry", orange, "arrow.clockwise", orange};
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
