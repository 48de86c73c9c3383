#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ApplicationObject.h"
#include "platform/SoftwareUpdater.h"

namespace quillora::platform {

// What becomes of a verified update handed off for installation.
enum class HandOffOutcome {
    // The program was replaced; the application terminates and starts the new program.
    installed,
    // The program's file or folder cannot be written (a system package): nothing was replaced.
    programNotWritable,
};

// Installs a downloaded, verified update.
class UpdateHandOff {
public:
    virtual ~UpdateHandOff() = default;
    // `verifiedFile` holds the update (an installation takes it away); `delegate` hears of the
    // relaunch before it is asked for.
    virtual HandOffOutcome install(const std::filesystem::path& verifiedFile, SoftwareUpdaterDelegate* delegate) = 0;
};

// The Linux hand-off: the program's file (an AppImage or the executable) is replaced by an
// atomic rename of the verified file (or of a copy made in the program's own folder, from
// another file system), with mode 0755; then the delegate hears of
// the relaunch and the application terminates, starting the new file with the same arguments
// after its termination steps.
class ProgramFileHandOff final : public UpdateHandOff {
public:
    // How the verified file is renamed over the program: ::rename by default (tests make it
    // fail as a folder without write permission would).
    using RenameCall = std::function<int(const char* from, const char* to)>;

    ProgramFileHandOff(ApplicationObject& application, std::optional<std::string> programPath,
                       std::vector<std::string> arguments, RenameCall rename = {});

    HandOffOutcome install(const std::filesystem::path& verifiedFile, SoftwareUpdaterDelegate* delegate) override;

private:
    bool replaceProgram(const std::filesystem::path& verifiedFile) const;

    ApplicationObject& application_;
    std::optional<std::string> programPath_;
    std::vector<std::string> arguments_;
    RenameCall rename_;
};

}  // namespace quillora::platform
