#pragma once

#include <memory>
#include <string>

#include "foundation/Geometry.h"
#include "foundation/Polymorphic.h"
#include "platform/PanelContent.h"

namespace quillora::platform {

// A transparent panel above other applications' windows that never takes the keyboard focus,
// never becomes the main window and lets every mouse event through: it has no shadow and no
// animation, shows on every workspace and beside full-screen windows, and stays out of
// window cycling.
//
// Contract: main thread only.
class ClickThroughPanel : public foundation::Polymorphic {
public:
    // Replaces what the panel shows; the panel keeps its frame.
    virtual void setContent(std::shared_ptr<const PanelContent> content) = 0;
    // Moves and sizes the panel: global points, origin at the bottom left of the primary
    // screen, y growing upwards; drawn again at once when `display` is true.
    virtual void setFrame(foundation::Rect frame, bool display) = 0;
    // Brings the panel in front of other windows without activating this application.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;

    virtual bool isVisible() const = 0;
    virtual foundation::Rect frame() const = 0;
    // The ideal size of the content; zero without content.
    virtual foundation::Size fittingSize() const = 0;
};

// Creates click-through panels.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the controllers that own panels.
//
// Contract: main thread only.
class ClickThroughPanels : public foundation::Polymorphic {
public:
    // The levels the program's panels stand at: the ghost text and the debug panels two
    // above the status level, the activation indicator at it.
    static constexpr int ghostPanelLevel = 27;
    static constexpr int indicatorPanelLevel = 25;

    // A new panel at the window level, ordered out, 10 x 10 points at the origin, empty. The
    // title is the window's name for window tools and tests; users never see it.
    virtual std::unique_ptr<ClickThroughPanel> makePanel(int level, std::string title) = 0;
};

}  // namespace quillora::platform
