#pragma once

#include <filesystem>
#include <string>

#include "foundation/Polymorphic.h"

namespace quillora::platform {

// Opens a URL the way the desktop would: a settings link opens the settings panel it names, a
// file or folder opens in its application, a web or mail link in the user's browser or mail
// program.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the services that open links. Main thread only.
class UrlOpener : public foundation::Polymorphic {
public:
    // Whether something was started to open it; false when nothing on this desktop can open it.
    virtual bool open(const std::string& url) = 0;

    // Shows a file selected in the desktop's file manager. Here: opens the folder that holds
    // it, which every desktop can do; an implementation that can select the file does so.
    // Whether something was started.
    virtual bool revealFile(const std::filesystem::path& file);
};

}  // namespace quillora::platform
