#include "app/SimulatedAppDesktop.h"

namespace quillora {

SimulatedAppDesktop::SimulatedAppDesktop(foundation::MainExecutor& executor, platform::TextMeasurer& measurer,
                                         bool standardApplications)
    : desktop(measurer), eventTaps(executor), applicationInput(desktop, eventTaps, pasteboard, executor),
      workspace(desktop, executor)
{
    if (standardApplications) {
        standard = platform::StandardSimulatedDesktop::build(desktop);
    }
    accessibility.setTrusted(standardApplications);
    eventTaps.setListenEventAccess(standardApplications);
    screenCapture.setAccess(standardApplications);
}

}  // namespace quillora
