#include "app/composition/QuilloraApp.h"

#include <unistd.h>

#include "app/composition/SettingsCoordinator.h"
#include "foundation/ProcessInfo.h"

namespace quillora {

QuilloraApp::QuilloraApp(Dependencies dependencies)
{
    const foundation::ProcessInfo& process = foundation::ProcessInfo::current();
    QuilloraSingleInstanceGuard::enforce(dependencies.bundle.bundleIdentifier, static_cast<std::int32_t>(::getpid()),
                                         process.isRunningTests(), dependencies.guard);
    appDelegate_ = dependencies.makeDelegate();
}

QuilloraScene QuilloraApp::body() const
{
    return {
        .label = [this] { return appDelegate_->statusSources(); },
        .content =
            [this] {
                return appDelegate_->contentServices([this] {
                    if (const std::shared_ptr<SettingsCoordinator>& coordinator = appDelegate_->settingsCoordinator()) {
                        coordinator->openSettings();
                    }
                });
            },
    };
}

}  // namespace quillora
