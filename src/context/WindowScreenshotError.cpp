#include "context/WindowScreenshotError.h"

#include <utility>

namespace quillora {

WindowScreenshotError::WindowScreenshotError(Kind kind, int32_t processIdentifier, std::string failureMessage,
                                             std::string message)
    : kind_(kind), processIdentifier_(processIdentifier), failureMessage_(std::move(failureMessage)),
      message_(std::move(message))
{
}

WindowScreenshotError WindowScreenshotError::noVisibleWindowForProcess(int32_t processIdentifier)
{
    return {Kind::noVisibleWindowForProcess,
            processIdentifier,
            {},
            "No visible frontmost window was found for process " + std::to_string(processIdentifier) + "."};
}

WindowScreenshotError WindowScreenshotError::captureFailed(std::string message)
{
    std::string description = "Unable to capture the frontmost window screenshot: " + message;
    return {Kind::captureFailed, 0, std::move(message), std::move(description)};
}

WindowScreenshotError WindowScreenshotError::screenRecordingPermissionMissing()
{
    return {Kind::screenRecordingPermissionMissing, 0, {}, "Screen access is required to capture screenshot context."};
}

}  // namespace quillora
