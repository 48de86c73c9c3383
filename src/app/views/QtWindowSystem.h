#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/UserDefaults.h"
#include "platform/WindowSystem.h"

class QWidget;

namespace quillora {

// Windows as top-level Qt widgets. Frames are converted between the system's y-up space and
// Qt's at this edge. A window manager draws the title bar on Linux, so a hidden title and a
// transparent title bar keep the title (it names the window in the taskbar); "movable by its
// background" starts a system move on a press on the background; the collection behaviour has
// no equivalent (windows open on the current workspace). A window with a frame autosave name
// keeps its frame in the standard user defaults under "NSWindow Frame <name>" when it closes
// and takes it again when a window of that name is made. Closing hides a window: it is not
// destroyed while someone holds it.
//
// Needs a QApplication. Contract: main thread only; the user defaults outlive the windows.
class QtWindowSystem final : public platform::WindowSystem {
public:
    // Makes the widget that renders a hosted view; the window takes it over.
    using WidgetMaker = std::function<QWidget*(platform::HostedView& view)>;

    static constexpr std::string_view frameKeyPrefix = "NSWindow Frame ";

    explicit QtWindowSystem(platform::UserDefaults& standardDefaults, WidgetMaker makeWidget = {});

    std::shared_ptr<platform::Window> makeWindow(platform::WindowConfiguration configuration,
                                                 std::unique_ptr<platform::HostedView> view,
                                                 std::weak_ptr<platform::WindowDelegate> delegate) override;
    std::optional<foundation::Rect> mainScreenVisibleFrame() const override;

    // The top-level widget of one of this system's windows; null for another window.
    static QWidget* widget(platform::Window& window);

private:
    platform::UserDefaults& defaults_;
    WidgetMaker makeWidget_;
};

}  // namespace quillora
