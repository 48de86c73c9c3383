#include "platform/sim/SimulatedWindowSystem.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace quillora::platform {

namespace {

std::string describe(const foundation::Rect& frame)
{
    std::ostringstream text;
    text << frame.minX() << ' ' << frame.minY() << ' ' << (frame.maxX() - frame.minX()) << ' '
         << (frame.maxY() - frame.minY());
    return text.str();
}

}  // namespace

SimulatedWindow::SimulatedWindow(SimulatedWindowSystem& system, std::uint64_t identifier,
                                 WindowConfiguration configuration, std::unique_ptr<HostedView> view,
                                 std::weak_ptr<WindowDelegate> delegate, foundation::Rect frame)
    : system_(system), identifier_(identifier), configuration_(std::move(configuration)), view_(std::move(view)),
      delegate_(std::move(delegate)), frame_(frame)
{
}

foundation::Rect SimulatedWindow::contentLayoutRect() const
{
    const foundation::Size chrome = system_.chrome(configuration_);
    return {0, 0, std::max(0.0, frame_.maxX() - frame_.minX() - chrome.width),
            std::max(0.0, frame_.maxY() - frame_.minY() - chrome.height)};
}

std::optional<foundation::Rect> SimulatedWindow::screenVisibleFrame() const
{
    // The screen that holds the largest part of the window, as the system decides.
    std::optional<foundation::Rect> best;
    double bestArea = 0;
    for (const Screen& screen : system_.screens().screens()) {
        if (const auto common = screen.frame.intersection(frame_)) {
            const double area = common->width * common->height;
            if (area > bestArea) {
                bestArea = area;
                best = screen.visibleFrame;
            }
        }
    }
    return best;
}

void SimulatedWindow::setFrame(foundation::Rect frame, bool, bool)
{
    if (closed_) {
        return;
    }
    frame_ = frame;
    system_.record("frame " + configuration_.title + " " + describe(frame));
}

void SimulatedWindow::show()
{
    if (closed_) {
        return;
    }
    visible_ = true;
    system_.record("show " + configuration_.title);
}

void SimulatedWindow::hideToolbar()
{
    if (closed_) {
        return;
    }
    toolbarHidden_ = true;
    system_.record("hide toolbar " + configuration_.title);
}

void SimulatedWindow::makeKeyAndOrderFront()
{
    if (closed_) {
        return;
    }
    visible_ = true;
    system_.record("key and front " + configuration_.title);
}

void SimulatedWindow::close()
{
    if (closed_) {
        return;
    }
    if (const auto delegate = delegate_.lock()) {
        delegate->windowWillClose(*this);
    }
    closed_ = true;
    visible_ = false;
    system_.record("close " + configuration_.title);
}

std::shared_ptr<Window> SimulatedWindowSystem::makeWindow(WindowConfiguration configuration,
                                                          std::unique_ptr<HostedView> view,
                                                          std::weak_ptr<WindowDelegate> delegate)
{
    const foundation::Size chrome = this->chrome(configuration);
    const double width = configuration.contentSize.width + chrome.width;
    const double height = configuration.contentSize.height + chrome.height;
    foundation::Rect frame{0, 0, width, height};
    if (const auto area = mainScreenVisibleFrame(); area && configuration.centered) {
        frame = {std::floor(area->midX() - width / 2), std::floor(area->midY() - height / 2), width, height};
    }
    record("make " + configuration.title);
    auto window = std::make_shared<SimulatedWindow>(*this, nextIdentifier_++, std::move(configuration), std::move(view),
                                                    std::move(delegate), frame);
    windows_.push_back(window);
    return window;
}

std::optional<foundation::Rect> SimulatedWindowSystem::mainScreenVisibleFrame() const
{
    const auto screen = screens_.mainScreen();
    return screen ? std::optional(screen->visibleFrame) : std::nullopt;
}

foundation::Size SimulatedWindowSystem::chrome(const WindowConfiguration& configuration) const
{
    return configuration.style.titled ? chrome_ : foundation::Size{};
}

std::vector<std::shared_ptr<SimulatedWindow>> SimulatedWindowSystem::windows() const { return windows_; }

std::vector<std::shared_ptr<SimulatedWindow>> SimulatedWindowSystem::openWindows() const
{
    std::vector<std::shared_ptr<SimulatedWindow>> open;
    std::ranges::copy_if(windows_, std::back_inserter(open), [](const auto& window) { return !window->isClosed(); });
    return open;
}

}  // namespace quillora::platform
