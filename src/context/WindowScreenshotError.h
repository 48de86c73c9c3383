#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace quillora {

// Why a window capture failed. message() (and what()) is the user-facing description.
class WindowScreenshotError : public std::exception {
public:
    enum class Kind {
        // The frontmost application is not the field's process, or it shows no window that
        // can be captured.
        noVisibleWindowForProcess,
        captureFailed,
        screenRecordingPermissionMissing,
    };

    // "No visible frontmost window was found for process <pid>."
    static WindowScreenshotError noVisibleWindowForProcess(int32_t processIdentifier);
    // "Unable to capture the frontmost window screenshot: <message>"
    static WindowScreenshotError captureFailed(std::string message);
    // "Screen access is required to capture screenshot context."
    static WindowScreenshotError screenRecordingPermissionMissing();

    Kind kind() const { return kind_; }
    // The process of noVisibleWindowForProcess; 0 for the other cases.
    int32_t processIdentifier() const { return processIdentifier_; }
    // The message carried by captureFailed; empty for the other cases.
    const std::string& failureMessage() const { return failureMessage_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const WindowScreenshotError& other) const
    {
        return kind_ == other.kind_ && processIdentifier_ == other.processIdentifier_ &&
               failureMessage_ == other.failureMessage_;
    }

private:
    WindowScreenshotError(Kind kind, int32_t processIdentifier, std::string failureMessage, std::string message);

    Kind kind_;
    int32_t processIdentifier_;
    std::string failureMessage_;
    std::string message_;
};

}  // namespace quillora
