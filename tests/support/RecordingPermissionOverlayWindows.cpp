#include "support/RecordingPermissionOverlayWindows.h"

#include <algorithm>

namespace quillora::testing {

namespace {

class RecordingWindow final : public PermissionOverlayWindow {
public:
    explicit RecordingWindow(std::shared_ptr<RecordedOverlayWindow> record) : record_(std::move(record)) {}
    ~RecordingWindow() override { record_->destroyed = true; }

    foundation::Rect frame() const override { return record_->frame; }
    void setFrame(const foundation::Rect& frame, bool) override { record_->frame = frame; }
    void setFrameOrigin(const foundation::Point& origin) override
    {
        record_->frame.x = origin.x;
        record_->frame.y = origin.y;
    }
    void setAlphaValue(double alpha) override { record_->alpha = alpha; }
    void setForm(PermissionOverlayForm form) override { record_->form = form; }
    void orderFrontRegardless() override
    {
        record_->visible = true;
        record_->calls.emplace_back("orderFront");
    }
    void orderOut() override
    {
        record_->visible = false;
        record_->calls.emplace_back("orderOut");
    }
    void close() override
    {
        record_->visible = false;
        record_->closed = true;
        record_->calls.emplace_back("close");
    }

private:
    std::shared_ptr<RecordedOverlayWindow> record_;
};

}  // namespace

PermissionOverlayWindowFactory RecordingPermissionOverlayWindows::factory()
{
    return [this](const PermissionHostApp& hostApp, QuilloraPermissionKind permission,
                  std::function<void()> onDismiss) -> std::unique_ptr<PermissionOverlayWindow> {
        auto record = std::make_shared<RecordedOverlayWindow>();
        record->hostApp = hostApp;
        record->permission = permission;
        record->onDismiss = std::move(onDismiss);
        windows_.push_back(record);
        return std::make_unique<RecordingWindow>(record);
    };
}

std::size_t RecordingPermissionOverlayWindows::liveCount() const
{
    return static_cast<std::size_t>(
        std::count_if(windows_.begin(), windows_.end(), [](const auto& window) { return !window->destroyed; }));
}

}  // namespace quillora::testing
