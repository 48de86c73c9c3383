#include "app/QuilloraCommandLine.h"

namespace quillora {

namespace {

bool isSet(const std::map<std::string, std::string>& environment, const std::string& name)
{
    const auto found = environment.find(name);
    return found != environment.end() && !found->second.empty();
}

}  // namespace

QuilloraCommandLine QuilloraCommandLine::parse(const std::vector<std::string>& arguments)
{
    QuilloraCommandLine result;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--help" || argument == "-h") {
            result.showsUsage = true;
        } else if (argument == "--simulated-desktop") {
            result.simulatedDesktop = true;
        }
    }
    return result;
}

std::string quilloraUsage(std::string_view program)
{
    std::string usage = "Usage: ";
    usage += program;
    usage += " [--help] [--simulated-desktop] [-quillora-debug] [-quillora-private-diagnostics]\n"
             "\n"
             "Quillora suggests how the text you type goes on, as ghost text at the caret of the\n"
             "focused text field, and inserts it on an accept key. It lives in the system tray, or in\n"
             "a window of its own where the desktop has no tray, until you quit it.\n"
             "\n"
             "Options:\n"
             "  -h, --help                     Print this help and exit.\n"
             "  --simulated-desktop            Run on a simulated desktop with its own sample applications\n"
             "                                 and every access granted instead of the X11 desktop\n"
             "                                 (for tests and demonstrations).\n"
             "  -quillora-debug                Write debug lines to standard output, keep a prediction log\n"
             "                                 and show the focus debug overlay.\n"
             "  -quillora-private-diagnostics  With -quillora-debug: show private text (prompts,\n"
             "                                 suggestions, clipboard and screen text) in the\n"
             "                                 diagnostics instead of counts and placeholders.\n"
             "Other arguments are passed to Qt.\n"
             "\n"
             "Environment:\n"
             "  NO_COLOR         When set (to any value), debug lines are written without colours.\n"
             "  QT_QPA_PLATFORM  Qt's window-system plugin: xcb (X11, the default with DISPLAY) or\n"
             "                   offscreen, which needs no display (suggestions then need\n"
             "                   --simulated-desktop).\n";
    return usage;
}

std::optional<std::string> missingDisplayMessage(const std::map<std::string, std::string>& environment)
{
    if (isSet(environment, "DISPLAY") || isSet(environment, "WAYLAND_DISPLAY") ||
        isSet(environment, "QT_QPA_PLATFORM")) {
        return std::nullopt;
    }
    return "quillora: no display: DISPLAY is not set. Start it in an X11 session, or without a display "
           "with QT_QPA_PLATFORM=offscreen (add --simulated-desktop to try it on the simulated desktop).\n";
}

std::string glibEventLoopRequiredMessage()
{
    return "quillora: Qt's event loop does not run GLib's main loop, which Quillora needs; unset QT_NO_GLIB "
           "and start it again.\n";
}

}  // namespace quillora
