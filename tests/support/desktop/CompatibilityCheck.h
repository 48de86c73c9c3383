#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/desktop/RealApplication.h"

namespace quillora::testing {

// One application of the compatibility run and what it is expected to do.
struct CompatibilityCase {
    RealApplicationSpec application;
    // What its row is called ("Chromium, contenteditable").
    std::string label;
    // The field is a password input: typing shows no ghost and asks the engine nothing.
    bool passwordField = false;
    // The policy keeps ghosts off here (terminals): typing shows none, every key reaches it.
    bool expectsNoGhost = false;
    // Tab typed without a ghost inserts a tab character (editors); otherwise it moves the
    // focus out of the field (web forms).
    bool tabInsertsTab = true;
    // For an application not on the accessibility bus: the file that the typed command line
    // writes, which shows what reached it.
    std::optional<std::filesystem::path> commandOutput;
    // Tab follows Escape at once, as a user presses it; otherwise a second later.
    bool tabRightAfterEscape = true;
    // How long after the pause the ghost may come; a later one is only reported.
    std::optional<double> ghostDeadlineSeconds = 2.0;
};

// What one run of a case found. Each check is empty when it was not reached.
struct CompatibilityResult {
    std::string label;
    std::string version;
    bool started = false;
    std::optional<double> ghostSeconds;
    std::optional<bool> ghostNearCaret;
    std::string shown;
    std::optional<bool> tabInsertedWord;
    std::optional<bool> escapeHid;
    std::optional<bool> keysPassedUntouched;
    std::optional<bool> noGhost;
    // What the program's debug output says about the application.
    std::vector<std::string> programSays;
    std::vector<std::string> failures;
    // What worked, but not as a user would expect (the run goes on).
    std::vector<std::string> notes;
    // The program's last lines and its prediction log, when a check failed.
    std::string programTail;

    bool passed() const { return started && failures.empty(); }
};

// Starts the quillora program with `model` as its local engine, then the application, and
// checks, as a user types: a ghost within 2 s of the pause after the sentence, Tab pressed the
// moment it is seen inserting exactly the next word of what the ghost panel showed (heard over
// AT-SPI), the rest standing near the caret, Escape hiding it, keys (Tab among them) reaching the
// application untouched while no ghost shows, and no ghost in a password field or where the
// policy keeps ghosts off.
CompatibilityResult runCompatibilityCase(const CompatibilityCase& check, const std::filesystem::path& model);

// The sentence typed, the opening of the fixture model's corpus.
inline constexpr const char* compatibilitySentence = "The quick brown";

}  // namespace quillora::testing
