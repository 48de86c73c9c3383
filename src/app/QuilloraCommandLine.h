#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// What the quillora program does with its launch arguments before Qt sees them. The debug
// arguments are read where they matter (ProcessInfo); any other argument is Qt's or ignored.
struct QuilloraCommandLine {
    // "--help" or "-h": print the usage and exit, starting nothing.
    bool showsUsage = false;
    // "--simulated-desktop": run on the simulated desktop instead of the real one.
    bool simulatedDesktop = false;

    bool operator==(const QuilloraCommandLine&) const = default;

    // `arguments[0]` is the program.
    static QuilloraCommandLine parse(const std::vector<std::string>& arguments);
};

// The usage, ending with a line feed; `program` is the name it was started as.
std::string quilloraUsage(std::string_view program);

// Why Qt could not show a window: none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM names a
// place to draw (an empty value counts as unset). Ends with a line feed.
std::optional<std::string> missingDisplayMessage(const std::map<std::string, std::string>& environment);

// The message for a Qt event loop that does not run GLib's main context (Qt built or started
// with QT_NO_GLIB), which the program's main executor needs. Ends with a line feed.
std::string glibEventLoopRequiredMessage();

}  // namespace quillora
