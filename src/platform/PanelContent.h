#pragma once

#include <string>

#include "foundation/Geometry.h"
#include "platform/TextMeasurer.h"

namespace quillora::platform {

// What a click-through panel shows: a view value that the panel's painter draws inside its
// ideal size. The ideal size follows from the value alone and the fonts it measures with, so
// a panel and its painter agree on every frame.
class PanelContent {
public:
    virtual ~PanelContent() = default;
    // Contents are values: the base adds nothing to their comparison.
    bool operator==(const PanelContent&) const = default;

    // The size the content wants, in points, with text measured by `measurer`.
    virtual foundation::Size idealSize(TextMeasurer& measurer) const = 0;

    // What the content says, for assistive technology: a screen reader reads the text a panel
    // shows as the panel's name and its hint as the description. Both empty for content that
    // only decorates, whose panel keeps its title.
    virtual std::string accessibleText() const { return {}; }
    virtual std::string accessibleHint() const { return {}; }

protected:
    PanelContent() = default;
    PanelContent(const PanelContent&) = default;
    PanelContent& operator=(const PanelContent&) = default;
};

}  // namespace quillora::platform
