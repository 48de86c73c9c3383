#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/desktop/ChildProcess.h"

namespace quillora::testing {

// A Debian application as a user starts it in the test desktop.
struct RealApplicationSpec {
    // The name a person knows it by ("Mousepad").
    std::string name;
    // The Debian package that installs it; its version is read from dpkg.
    std::string package;
    // The command line and what it adds to the environment (NAME=VALUE).
    std::vector<std::string> command;
    std::vector<std::string> environment;
    // Part of the name it gives itself on the accessibility bus, in any letter case; empty for
    // an application that is not on that bus (a terminal drawn by X11 alone).
    std::string accessibleName;
    // Keys (X keysym names) a user presses before typing, such as Escape for a first-start tip.
    std::vector<std::string> keysBeforeTyping;
    // How long it may take to start and focus its text.
    double startSeconds = 45;
};

// A box in X pixels of the root window.
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What the application reports of its focused, editable text over AT-SPI.
struct FocusedText {
    std::string text;
    int caretOffset = 0;
    // The caret's place: a line as high as the character before it, at its trailing edge.
    std::optional<PixelBox> caret;
};

// A running Debian application, read over AT-SPI from this process as an assistive
// technology reads it (never through the program under test). Ends it (and what it started)
// when it goes.
class RealApplication {
public:
    static std::unique_ptr<RealApplication> start(const RealApplicationSpec& spec);
    ~RealApplication();
    RealApplication(const RealApplication&) = delete;
    RealApplication& operator=(const RealApplication&) = delete;

    const RealApplicationSpec& spec() const { return spec_; }
    // The installed version of its package, as dpkg gives it; empty when it is not installed.
    static std::string packageVersion(const std::string& package);

    // Whether it is on the accessibility bus under its accessible name.
    bool isOnAccessibilityBus() const;
    // The focused editable text of the application, when it shows one now.
    std::optional<FocusedText> focusedText() const;
    // Runs the main context until the application shows a focused editable text whose text
    // satisfies `accept` (any text when empty); false after `seconds`.
    bool waitForFocusedText(double seconds, bool (*accept)(const std::string&) = nullptr);
    bool waitForText(const std::string& text, double seconds);

private:
    explicit RealApplication(RealApplicationSpec spec) : spec_(std::move(spec)) {}

    RealApplicationSpec spec_;
    std::unique_ptr<ChildProcess> process_;
};

// The program's ghost text window as the X server shows it: mapped, with its place in root
// coordinates; none when it is not mapped.
std::optional<PixelBox> ghostWindowOf(int processIdentifier);

}  // namespace quillora::testing
