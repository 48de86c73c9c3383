#include "settings/controls/FlowLayout.h"

#include <algorithm>

namespace quillora {

FlowLayout::Arrangement FlowLayout::arrange(std::span<const foundation::Size> children, double maximumWidth) const
{
    Arrangement arrangement;
    double x = 0;
    double y = 0;
    double lineHeight = 0;
    for (const foundation::Size& child : children) {
        if (x > 0 && x + child.width > maximumWidth) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        arrangement.frames.push_back({x, y, child.width, child.height});
        lineHeight = std::max(lineHeight, child.height);
        x += child.width + spacing;
    }
    arrangement.size = {maximumWidth, y + lineHeight};
    return arrangement;
}

foundation::Size FlowLayout::sizeThatFits(std::span<const foundation::Size> children,
                                          std::optional<double> proposedWidth) const
{
    return arrange(children, proposedWidth.value_or(0)).size;
}

}  // namespace quillora
