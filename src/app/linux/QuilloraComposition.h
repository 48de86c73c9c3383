#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/composition/AppPlatformServices.h"
#include "foundation/MainExecutor.h"
#include "platform/ApplicationInstances.h"
#include "platform/ApplicationObject.h"

namespace quillora {

// The application's composition function: it chooses the platform implementation of every
// service the program uses and installs the process-wide ones (spell checking, language
// recognition, text measurement, the pasteboard, power state, memory pressure, hardware facts,
// the HTTP session, the desktop and window appearance, the updater, the application object
// and window system, and the shared power-source monitor) for as long as it lives. The
// application environment is then built over platformServices(), and receives nothing else.
//
// The desktop is X11 with AT-SPI, over one shared X display. Where no X display can be opened
// (a Wayland session without XWayland, or the offscreen platform without DISPLAY) the desktop
// interfaces are the simulated ones, with an empty desktop and nothing granted, so that the
// program starts and shows what is missing; one line on standard error says so. With the
// simulated-desktop choice everything desktop-side is simulated, with the standard fixture
// applications and every access granted.
//
// Needs the program's QApplication and its main executor; made once, on the main thread,
// before the environment; destroyed after it.
class QuilloraComposition {
public:
    enum class Desktop {
        // X11 and AT-SPI.
        x11,
        // The simulated desktop that the program was asked for.
        simulated,
        // No display could be opened: an empty simulated desktop with nothing granted.
        unavailable,
    };

    struct Options {
        foundation::MainExecutor& executor;
        bool simulatedDesktop = false;
        // The program's identity: what its own process answers in the workspace, its login
        // item and its running-copies registry. The main bundle's when not given.
        std::optional<std::string> bundleIdentifier = std::nullopt;
        // Receives the line that explains a missing display; standard error by default.
        std::function<void(std::string_view line)> reportProblem = {};
    };

    static std::unique_ptr<QuilloraComposition> compose(Options options);
    ~QuilloraComposition();
    QuilloraComposition(const QuilloraComposition&) = delete;
    QuilloraComposition& operator=(const QuilloraComposition&) = delete;

    Desktop desktop() const { return desktop_; }
    AppPlatformServices platformServices() const;
    // The running copies of the program, for the single-instance guard.
    platform::ApplicationInstances& instances() const;
    // The application object installed; the program's main asks it for a pending relaunch
    // after its event loop ended.
    platform::ApplicationObject& application() const;

    // The line reported when no display can be opened.
    static constexpr std::string_view missingDisplayMessage =
        "Quillora: no X11 display could be opened (DISPLAY is not set or cannot be reached); suggestions need "
        "X11, so the desktop is simulated and empty.";

private:
    struct Parts;
    explicit QuilloraComposition(std::unique_ptr<Parts> parts, Desktop desktop);

    std::unique_ptr<Parts> parts_;
    Desktop desktop_;
};

}  // namespace quillora
