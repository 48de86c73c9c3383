#pragma once

#include "context/FocusedInputAugmentationSession.h"
#include "context/ScreenshotContextGenerator.h"
#include "context/VisualContextFieldIdentity.h"
#include "core/VisualContextCoordinating.h"
#include "foundation/Task.h"
#include "foundation/Uuid.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillora {

// Decides when the screen around the focused field is read and keeps the result: one session
// per field, started 80 ms after focus settles, refreshed every 4 seconds (8 on battery) while
// ready, each status published through onStateChange. Confined to the main executor and held
// through shared ownership; its tasks hold it weakly, so releasing it ends them.
class VisualContextCoordinator final : public VisualContextCoordinating,
                                       public std::enable_shared_from_this<VisualContextCoordinator> {
public:
    VisualContextCoordinator(std::shared_ptr<ScreenshotContextGenerator> screenshotContextGenerator,
                             std::function<bool()> screenRecordingPermissionProvider);
    ~VisualContextCoordinator() override;

    VisualContextStatus status() const override { return status_; }
    std::optional<std::string> latestExcerpt() const override { return latestExcerpt_; }
    void updateVisualContext(const FocusedInputSnapshot& snapshot) override;
    void resetVisualContext(bool clearCache) override;
    std::optional<std::string> visualContextExcerpt(const FocusedInputContext& context) override;

    // Whether the machine runs on battery, which doubles the refresh interval; reads the
    // shared power source monitor unless replaced.
    std::function<bool()> isOnBatteryProvider;

    const std::optional<FocusedInputAugmentationSession>& activeAugmentationSession() const
    {
        return activeAugmentationSession_;
    }

private:
    void scheduleAugmentationSession(const FocusedInputSnapshot& snapshot, bool permitted);
    void startAugmentationSession(const FocusedInputSnapshot& snapshot, bool permitted);
    void applyStageStatus(VisualContextStatus status, const foundation::Uuid& sessionID);
    void applyVisualContextExcerpt(std::string text, const foundation::Uuid& sessionID,
                                   const FocusedInputIdentity& field);
    void scheduleVisualContextRefresh(const FocusedInputSnapshot& snapshot, const foundation::Uuid& sessionID);
    void publish(VisualContextStatus status);
    void cancelTasks();

    static foundation::Task<void> delayedStart(std::weak_ptr<VisualContextCoordinator> weak,
                                               FocusedInputSnapshot snapshot, bool permitted);
    static foundation::Task<void> captureVisualContext(std::weak_ptr<VisualContextCoordinator> weak,
                                                       FocusedInputSnapshot snapshot, foundation::Uuid sessionID,
                                                       bool refreshAfterwards);
    static foundation::Task<void> refreshAfterDelay(std::weak_ptr<VisualContextCoordinator> weak,
                                                    FocusedInputSnapshot snapshot, foundation::Uuid sessionID);

    const std::shared_ptr<ScreenshotContextGenerator> screenshotContextGenerator_;
    const std::function<bool()> screenRecordingPermissionProvider_;
    VisualContextStatus status_ = VisualContextStatus::idle();
    std::optional<std::string> latestExcerpt_;
    std::optional<FocusedInputAugmentationSession> activeAugmentationSession_;
    std::optional<foundation::Task<void>> visualContextTask_;
    std::optional<foundation::Task<void>> pendingStartTask_;
    std::optional<foundation::Task<void>> refreshTask_;
    std::optional<VisualContextFieldIdentity> pendingStartIdentity_;
};

}  // namespace quillora
