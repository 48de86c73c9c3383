#pragma once

#include <memory>
#include <string>

#include "overlay/ColorScheme.h"
#include "platform/ClickThroughPanel.h"
#include "platform/TextMeasurer.h"

class QPalette;
class QWidget;

namespace quillora {

// The colour scheme a palette stands for: dark when its window colour is dark.
ColorScheme colorScheme(const QPalette& palette);

// Whether top-level windows are X11 windows that no compositing manager blends with what lies
// below: translucent pixels then show unblended, the transparent ones black. Asks the server,
// waiting 100 ms at most for each answer; the last answer serves when none comes in time, and
// true (the safe side) while none ever came.
bool isUncompositedX11();

// Click-through panels as Qt top-level widgets: frameless tool windows, always on top, that
// never take the focus and let every mouse event through (on X11 override-redirect windows
// with an empty input shape), with a translucent background and no shadow. A panel paints its
// content with the painter of the content's view value, in the colour scheme of its palette
// and with the palette's highlight as the accent colour, and repaints when the palette
// changes. On an X server without a compositing manager, which would show translucent pixels
// unblended, a panel is cut to the pixels its content covers.
//
// Frames come in y up from the bottom-left corner of the primary screen and become Qt's y down
// geometry. Bringing a panel to the front raises after it every visible panel of a higher
// level, so the levels keep their order whatever was shown last.
//
// Needs a QApplication; the text of the contents is measured with `measurer`, which must
// outlive the panels. Contract: main thread only.
class QtClickThroughPanels final : public platform::ClickThroughPanels {
public:
    explicit QtClickThroughPanels(platform::TextMeasurer& measurer);
    ~QtClickThroughPanels() override;

    std::unique_ptr<platform::ClickThroughPanel> makePanel(int level, std::string title) override;

    // The widget of a panel made here, for inspection; null for any other panel.
    static QWidget* widget(const platform::ClickThroughPanel& panel);

    struct Registry;

private:
    platform::TextMeasurer& measurer_;
    std::shared_ptr<Registry> registry_;
};

}  // namespace quillora
