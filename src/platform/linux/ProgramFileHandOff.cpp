#include "platform/linux/ProgramFileHandOff.h"

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Files.h"

namespace quillora::platform {

namespace {

constexpr mode_t programMode = 0755;

}  // namespace

ProgramFileHandOff::ProgramFileHandOff(ApplicationObject& application, std::optional<std::string> programPath,
                                       std::vector<std::string> arguments, RenameCall rename)
    : application_(application), programPath_(std::move(programPath)), arguments_(std::move(arguments)),
      rename_(std::move(rename))
{
}

HandOffOutcome ProgramFileHandOff::install(const std::filesystem::path& verifiedFile, SoftwareUpdaterDelegate* delegate)
{
    if (!replaceProgram(verifiedFile)) {
        return HandOffOutcome::programNotWritable;
    }
    if (delegate != nullptr) {
        delegate->updaterWillRelaunchApplication();
    }
    std::vector<std::string> arguments = arguments_;
    if (arguments.empty()) {
        arguments.push_back(*programPath_);
    } else {
        arguments.front() = *programPath_;
    }
    application_.relaunchAfterTermination(*programPath_, std::move(arguments));
    application_.terminate();
    return HandOffOutcome::installed;
}

bool ProgramFileHandOff::replaceProgram(const std::filesystem::path& verifiedFile) const
{
    if (!programPath_ || programPath_->empty() || ::access(programPath_->c_str(), W_OK) != 0 ||
        ::chmod(verifiedFile.c_str(), programMode) != 0) {
        return false;
    }
    // A rename over the program; from another file system, a copy made in the program's own
    // folder and renamed over it. Either way the program is replaced whole or not at all.
    try {
        foundation::files::moveItem(verifiedFile, *programPath_, {.renameSystemCall = rename_});
    } catch (const foundation::files::FileError&) {
        return false;
    }
    return true;
}

}  // namespace quillora::platform
