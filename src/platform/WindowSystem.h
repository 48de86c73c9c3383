#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Geometry.h"
#include "foundation/Polymorphic.h"
#include "platform/SharedService.h"

namespace quillora::platform {

// The decorations and abilities of a window.
struct WindowStyle {
    bool titled = false;
    bool closable = false;
    bool miniaturizable = false;
    bool resizable = false;
    // The content reaches under the title bar.
    bool fullSizeContentView = false;

    bool operator==(const WindowStyle&) const = default;
};

// What a window is made from. Sizes are of the content, in points.
struct WindowConfiguration {
    // Moves to the active workspace when activated, and may sit beside a full-screen window.
    static constexpr std::uint64_t moveToActiveSpaceAndFullScreenAuxiliary = 258;

    std::string title;
    foundation::Size contentSize;
    std::optional<foundation::Size> minimumContentSize;
    WindowStyle style;
    // The title is not drawn in the title bar (it still names the window to the system).
    bool titleHidden = false;
    bool titlebarAppearsTransparent = false;
    // A press on the window's background moves the window.
    bool movableByWindowBackground = false;
    // The name under which the window's frame is kept between runs; empty for none.
    std::string frameAutosaveName;
    bool releasedWhenClosed = false;
    std::uint64_t collectionBehavior = moveToActiveSpaceAndFullScreenAuxiliary;
    // Placed in the middle of the screen when made.
    bool centered = true;

    bool operator==(const WindowConfiguration&) const = default;
};

// The content a window hosts: a view of one of the subsystems. The window system's
// implementation knows how to render the kinds of views it hosts.
class HostedView {
public:
    virtual ~HostedView() = default;
};

class Window;

// Hears of the windows it was given to.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // The window is about to close (by its close button or by close()); it is still whole.
    virtual void windowWillClose(Window& window) = 0;
};

// One window. Frames are in the system's global coordinates (y up, points). A closed window
// stays valid as an object but is no longer on screen and does nothing.
class Window {
public:
    virtual ~Window() = default;

    virtual std::uint64_t identifier() const = 0;
    virtual HostedView& contentView() = 0;
    // The whole window, title bar and borders included.
    virtual foundation::Rect frame() const = 0;
    // The area the content is laid out in, in the window's own coordinates.
    virtual foundation::Rect contentLayoutRect() const = 0;
    // The visible frame of the screen that holds the window; none when it is on none.
    virtual std::optional<foundation::Rect> screenVisibleFrame() const = 0;
    virtual void setFrame(foundation::Rect frame, bool display, bool animate) = 0;
    // Shows the window without taking the keyboard: the application the user is typing in keeps
    // it. For windows that open without the user asking for them at that moment.
    virtual void show() = 0;
    virtual void hideToolbar() = 0;
    // Shows the window in front of the application's others and gives it the keyboard: only for
    // a window the user just asked for (a menu item, a button of ours, the first onboarding).
    virtual void makeKeyAndOrderFront() = 0;
    // Closes the window; its delegate hears of it first.
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
};

// Makes the application's windows.
//
// Implementations are chosen by a program's composition function and installed there; a test
// installs its stand-in for a scope. Contract: main thread only.
class WindowSystem : public foundation::Polymorphic {
public:
    // A window hosting `view`, made as `configuration` says, not yet shown. The delegate is
    // held weakly.
    virtual std::shared_ptr<Window> makeWindow(WindowConfiguration configuration, std::unique_ptr<HostedView> view,
                                               std::weak_ptr<WindowDelegate> delegate) = 0;
    // The visible frame of the main screen; none without any screen.
    virtual std::optional<foundation::Rect> mainScreenVisibleFrame() const = 0;

    using Install = SharedService<WindowSystem>::Scope;
    static WindowSystem& shared() { return SharedService<WindowSystem>::get("WindowSystem"); }
};

}  // namespace quillora::platform
