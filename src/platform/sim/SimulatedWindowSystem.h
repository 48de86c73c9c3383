#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Screens.h"
#include "platform/WindowSystem.h"

namespace quillora::platform {

class SimulatedWindowSystem;

// A window of the simulated window system: its configuration, its hosted view, its frame and
// whether it is shown, key and closed.
class SimulatedWindow final : public Window {
public:
    SimulatedWindow(SimulatedWindowSystem& system, std::uint64_t identifier, WindowConfiguration configuration,
                    std::unique_ptr<HostedView> view, std::weak_ptr<WindowDelegate> delegate, foundation::Rect frame);

    std::uint64_t identifier() const override { return identifier_; }
    HostedView& contentView() override { return *view_; }
    foundation::Rect frame() const override { return frame_; }
    foundation::Rect contentLayoutRect() const override;
    std::optional<foundation::Rect> screenVisibleFrame() const override;
    void setFrame(foundation::Rect frame, bool display, bool animate) override;
    void show() override;
    void hideToolbar() override;
    void makeKeyAndOrderFront() override;
    void close() override;
    bool isVisible() const override { return visible_ && !closed_; }

    const WindowConfiguration& configuration() const { return configuration_; }
    bool isClosed() const { return closed_; }
    bool isToolbarHidden() const { return toolbarHidden_; }
    // A press on the close button in the title bar.
    void clickCloseButton() { close(); }

private:
    SimulatedWindowSystem& system_;
    const std::uint64_t identifier_;
    const WindowConfiguration configuration_;
    std::unique_ptr<HostedView> view_;
    std::weak_ptr<WindowDelegate> delegate_;
    foundation::Rect frame_;
    bool visible_ = false;
    bool toolbarHidden_ = false;
    bool closed_ = false;
};

// The window system of the simulated desktop. Windows are laid out on the given screens with
// a scripted chrome (the size the title bar and borders add to the content), and every
// operation is recorded in a journal: "make <title>", "show <title>", "hide toolbar <title>",
// "key and front <title>", "frame <title> <x> <y> <width> <height>" and "close <title>".
class SimulatedWindowSystem final : public WindowSystem {
public:
    // A title bar of 28 points over titled windows, no borders.
    static constexpr foundation::Size standardChrome{0, 28};

    explicit SimulatedWindowSystem(Screens& screens) : screens_(screens) {}

    std::shared_ptr<Window> makeWindow(WindowConfiguration configuration, std::unique_ptr<HostedView> view,
                                       std::weak_ptr<WindowDelegate> delegate) override;
    std::optional<foundation::Rect> mainScreenVisibleFrame() const override;

    // The size the frame of a titled window adds to its content, from the next window made
    // or frame set on.
    void setChrome(foundation::Size chrome) { chrome_ = chrome; }
    foundation::Size chrome(const WindowConfiguration& configuration) const;

    // Every window made so far, oldest first, closed ones included.
    std::vector<std::shared_ptr<SimulatedWindow>> windows() const;
    // The windows that are not closed.
    std::vector<std::shared_ptr<SimulatedWindow>> openWindows() const;
    const std::vector<std::string>& journal() const { return journal_; }
    void clearJournal() { journal_.clear(); }

    // For its windows.
    void record(std::string entry) { journal_.push_back(std::move(entry)); }
    Screens& screens() const { return screens_; }

private:
    Screens& screens_;
    foundation::Size chrome_ = standardChrome;
    std::uint64_t nextIdentifier_ = 1;
    std::vector<std::shared_ptr<SimulatedWindow>> windows_;
    std::vector<std::string> journal_;
};

}  // namespace quillora::platform
