#pragma once

#include "foundation/MainExecutor.h"
#include "foundation/PassthroughSubject.h"
#include "platform/Workspace.h"
#include "platform/linux/LinuxApplicationIdentity.h"
#include "platform/linux/X11ActiveWindowWatch.h"
#include "platform/linux/X11ClientWindows.h"
#include "platform/linux/X11Display.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace quillora::platform {

// The running applications of an X11 desktop: the processes that own client windows, named
// by LinuxApplicationIdentity. The frontmost one owns the active window; activations come
// from the root's _NET_ACTIVE_WINDOW changes under an EWMH window manager, else from a look
// at the input focus every 0.25 s; wakes from logind's PrepareForSleep(false) on the system
// bus. Requests to quit other programs are refused: nothing on Linux needs them. The frontmost
// application is described afresh when the active window changes and at least every 2 s (every
// 0.25 s while the description names no application: a window being mapped may not have told
// who it is yet), otherwise it costs one look at the active window. A server that does not
// answer that look in time leaves the frontmost application as it was.
//
// The display and the executor must outlive it. Main thread only.
class LinuxWorkspace final : public Workspace {
public:
    static constexpr double frontmostLifetime = 2.0;
    static constexpr double unnamedFrontmostLifetime = 0.25;

    LinuxWorkspace(X11Display& display, foundation::MainExecutor& executor, LinuxApplicationIdentity identity);
    ~LinuxWorkspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(ProcessIdentifier processIdentifier) override;
    std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) override;
    foundation::Publisher<RunningApplication> didActivateApplication() override;
    foundation::Publisher<std::monostate> didWake() override;
    bool terminate(ProcessIdentifier processIdentifier) override;
    bool forceTerminate(ProcessIdentifier processIdentifier) override;

    // The facts of a process and the window that shows it, as the identity reads them.
    LinuxProcessFacts processFacts(ProcessIdentifier processIdentifier, std::optional<XWindowId> window);

private:
    struct Notices;
    struct SleepWatch;

    // Each process with client windows, in the stacking order of its windows.
    std::map<ProcessIdentifier, std::vector<XWindowId>> windowsByProcess();
    RunningApplication application(ProcessIdentifier processIdentifier, const std::vector<XWindowId>& windows);
    ActivationPolicy activationPolicy(const std::vector<XWindowId>& windows);
    std::optional<ProcessIdentifier> frontmostProcess();
    void checkActivation();
    // The id of an installed desktop file that WM_CLASS names, remembered per class.
    std::optional<std::string> desktopFileOfClass(const std::string& instance, const std::string& className);

    X11Display& display_;
    foundation::MainExecutor& executor_;
    LinuxApplicationIdentity identity_;
    X11ClientWindows windows_;
    std::shared_ptr<Notices> notices_;
    std::optional<ProcessIdentifier> lastFrontmost_;
    // The frontmost application as last described, with its window and until when it holds.
    struct Frontmost {
        XWindowId window = 0;
        RunningApplication application;
        double until = 0;
    };
    std::optional<Frontmost> frontmost_;
    std::unique_ptr<X11ActiveWindowWatch> activeWindowWatch_;
    std::unique_ptr<SleepWatch> sleepWatch_;
    std::map<std::pair<std::string, std::string>, std::optional<std::string>> desktopFilesByClass_;
};

}  // namespace quillora::platform
