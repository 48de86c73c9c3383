#include "support/desktop/CompatibilityCheck.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>

#include "support/desktop/GhostPanelWatch.h"
#include "support/desktop/QuilloraProgram.h"
#include "support/desktop/ShownSuggestionWatch.h"
#include "support/desktop/StatusNotifierWatcher.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"

namespace quillora::testing {

namespace {

using Clock = std::chrono::steady_clock;

// How long after the pause a ghost may take, and how long a late one is still waited for so
// that the result says how late it was.
constexpr double lateGhostSeconds = 60.0;
// How long the rest of a suggestion may take to show again after an accepted word.
constexpr double followingGhostSeconds = 5.0;
// How long a field stays quiet when no ghost may come.
constexpr double quietSeconds = 3.0;

void pause(double seconds)
{
    waitUntil([] { return false; }, seconds);
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

StatusNotifierWatcher& trayHost()
{
    // One per test process: the tray host owns its name on the desktop's session bus.
    static StatusNotifierWatcher watcher;
    return watcher;
}

class CaseRun {
public:
    CaseRun(const CompatibilityCase& check, const std::filesystem::path& model) : check_(check)
    {
        result_.label = check.label;
        result_.version = RealApplication::packageVersion(check.application.package);
        StatusNotifierWatcher& watcher = trayHost();
        const std::size_t items = watcher.items().size();
        QuilloraProgramOptions options;
        options.arguments = {"-quillora-debug", "-quillora-private-diagnostics"};
        options.defaults = QuilloraProgram::localEngineDefaults(model);
        options.models = {model};
        program_ = QuilloraProgram::start(options);
        shown_ = std::make_unique<ShownSuggestionWatch>(program_->processIdentifier());
        if (!waitUntil([&] { return watcher.items().size() > items || program_->hasEnded(); }, 20.0) ||
            program_->hasEnded()) {
            fail("the program did not start");
        }
    }

    ~CaseRun()
    {
        application_.reset();
        if (program_) {
            program_->terminate();
        }
    }

    CompatibilityResult run()
    {
        if (!result_.failures.empty()) {
            return result_;
        }
        application_ = RealApplication::start(check_.application);
        if (!startApplication()) {
            noteWhatTheProgramSays();
            return result_;
        }
        result_.started = true;
        if (check_.commandOutput) {
            runCommandLine();
        } else if (check_.passwordField) {
            runPasswordField();
        } else {
            runTextField();
        }
        noteWhatTheProgramSays();
        return result_;
    }

private:
    void fail(std::string failure) { result_.failures.push_back(std::move(failure)); }

    bool ghostShown() { return ghostWindowOf(program_->processIdentifier()).has_value(); }

    bool startApplication()
    {
        const RealApplicationSpec& spec = check_.application;
        if (spec.accessibleName.empty()) {
            // Nothing to ask it: a moment to map its window and take the focus.
            pause(quietSeconds);
            return true;
        }
        if (!spec.keysBeforeTyping.empty()) {
            // A first-start notice takes the focus a moment after the window shows.
            waitUntil([&] { return application_->isOnAccessibilityBus(); }, spec.startSeconds);
            pause(quietSeconds);
            for (const std::string& key : spec.keysBeforeTyping) {
                keyboard_.press(key);
                keyboard_.release(key);
            }
        }
        if (!application_->waitForFocusedText(spec.startSeconds)) {
            fail("no focused editable text over AT-SPI within " + std::to_string(int(spec.startSeconds)) + " s");
            return false;
        }
        // A user starts typing a moment after the field shows its caret, by when the program
        // follows it (or has said why it does not).
        waitUntil(
            [&] {
                const auto& lines = program_->lines();
                const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
                    return line.find("[Focus] ") != std::string::npos;
                });
                return last != lines.rend() && last->find(": Supported") != std::string::npos;
            },
            10.0);
        pause(0.5);
        return true;
    }

    void runTextField()
    {
        const std::string sentence = compatibilitySentence;
        keyboard_.type(sentence);
        const Clock::time_point paused = Clock::now();
        if (!application_->waitForText(sentence, 5.0)) {
            const auto now = application_->focusedText();
            fail("the field holds \"" + (now ? now->text : std::string("(none)")) + "\" after typing");
            return;
        }
        if (check_.expectsNoGhost) {
            result_.noGhost = !waitUntil([&] { return ghostShown(); }, quietSeconds);
            if (!*result_.noGhost) {
                fail("a ghost where the policy keeps them off");
            }
            return;
        }
        if (!waitUntil([&] { return ghostShown(); }, lateGhostSeconds)) {
            fail("no ghost within " + std::to_string(int(lateGhostSeconds)) + " s");
            return;
        }
        result_.ghostSeconds = secondsSince(paused);
        if (check_.ghostDeadlineSeconds && *result_.ghostSeconds > *check_.ghostDeadlineSeconds) {
            char text[80];
            std::snprintf(text, sizeof text, "the ghost came %.1f s after the pause", *result_.ghostSeconds);
            fail(text);
        }
        // A fast typist presses Tab the moment the ghost is seen. It inserts the next word of what
        // the ghost panel showed when the program took the key (heard over AT-SPI, as a screen
        // reader hears it): the rest is shown after it, or the panel is gone.
        const long long pressed = GhostPanelWatch::now();
        keyboard_.type("\t");
        std::string accepted;
        result_.tabInsertedWord = waitUntil(
            [&] {
                const auto now = application_->focusedText();
                if (!now || !now->text.starts_with(sentence) || now->text == sentence) {
                    return false;
                }
                const std::optional<std::string> shownThen =
                    shown_->tookIn(pressed, now->text.substr(sentence.size()), AcceptKey::word);
                result_.shown = shownThen.value_or("");
                accepted = now->text;
                return shownThen.has_value();
            },
            3.0);
        if (!*result_.tabInsertedWord) {
            const auto now = application_->focusedText();
            fail("Tab left \"" + (now ? now->text : std::string("(none)")) +
                 "\", not the text before with the next word of what the panel showed:" + shown_->describe());
            return;
        }

        // What remains of the suggestion, or the next one, stands at the caret after the accepted
        // word and is dismissed with Escape. When the rest does not come back (the field's focus
        // flickered at the accept, and that session ended), the user types on and dismisses the
        // next one.
        if (waitUntil([&] { return ghostShown(); }, followingGhostSeconds)) {
            checkGhostAtCaret();
        } else {
            result_.notes.push_back("the rest of the suggestion did not show again after Tab");
            keyboard_.type(" ");
            accepted += " ";
            if (!application_->waitForText(accepted, 2.0) ||
                !waitUntil([&] { return ghostShown(); }, followingGhostSeconds * 2)) {
                fail("no ghost after the accepted word to dismiss");
                return;
            }
            checkGhostAtCaret();
        }
        keyboard_.press("Escape");
        keyboard_.release("Escape");
        // Within 2 s; a test, which leaves timings to the benchmark, waits as long as a starved
        // main thread may take to handle the key.
        const double hideSeconds = check_.ghostDeadlineSeconds ? 2.0 : 15.0;
        result_.escapeHid = waitUntil([&] { return !ghostShown(); }, hideSeconds) &&
                            application_->waitForText(accepted, 1.0);
        if (!*result_.escapeHid) {
            fail("Escape left the ghost shown or changed the text");
            return;
        }

        // With no ghost shown Tab is the application's own key again, at once (as a user presses
        // it) and a second later.
        if (!check_.tabRightAfterEscape) {
            pause(1.0);
        }
        result_.keysPassedUntouched = tabPassesUntouched(accepted);
        if (!*result_.keysPassedUntouched) {
            const auto now = application_->focusedText();
            std::string failure = std::string(check_.tabInsertsTab ? "Tab after Escape inserted no tab"
                                                                   : "Tab after Escape kept the focus") +
                                  " (the field holds \"" + (now ? now->text : std::string("(none)")) + "\")";
            if (check_.tabRightAfterEscape && now && now->text == accepted) {
                pause(1.0);
                failure += tabPassesUntouched(accepted) ? "; a second later it did" : "; nor a second later";
            }
            fail(failure);
        }
    }

    bool tabPassesUntouched(const std::string& before)
    {
        keyboard_.type("\t");
        if (check_.tabInsertsTab) {
            return application_->waitForText(before + "\t", 2.0);
        }
        return waitUntil(
            [&] {
                const auto now = application_->focusedText();
                return !now || now->text != before;
            },
            2.0);
    }

    void checkGhostAtCaret()
    {
        std::optional<PixelBox> ghost;
        std::optional<PixelBox> caret;
        result_.ghostNearCaret = waitUntil(
            [&] {
                ghost = ghostWindowOf(program_->processIdentifier());
                const auto focused = application_->focusedText();
                caret = focused ? focused->caret : std::nullopt;
                return ghost && caret && ghost->x >= caret->x - 4 && ghost->x <= caret->x + 16 &&
                       ghost->y < caret->y + caret->height && ghost->y + ghost->height > caret->y;
            },
            2.0);
        if (!*result_.ghostNearCaret) {
            const auto box = [](const std::optional<PixelBox>& value) {
                return value ? std::to_string(value->x) + "," + std::to_string(value->y) + " " +
                                   std::to_string(value->width) + "x" + std::to_string(value->height)
                             : std::string("(none)");
            };
            fail("the ghost stands at " + box(ghost) + ", the caret at " + box(caret));
        }
    }

    void runPasswordField()
    {
        const std::size_t outcomes = program_->countPredictionLogLines("outcome=");
        keyboard_.type(compatibilitySentence);
        const std::size_t length = std::string(compatibilitySentence).size();
        const bool typed = waitUntil(
            [&] {
                const auto now = application_->focusedText();
                return now && now->caretOffset == static_cast<int>(length);
            },
            5.0);
        if (!typed) {
            fail("the password field did not take the keys");
            return;
        }
        result_.noGhost = !waitUntil([&] { return ghostShown(); }, quietSeconds) &&
                          program_->countPredictionLogLines("outcome=") == outcomes;
        if (!*result_.noGhost) {
            fail("a ghost or a suggestion for a password field");
        }
    }

    void runCommandLine()
    {
        const std::filesystem::path& file = *check_.commandOutput;
        std::filesystem::remove(file);
        const std::string sentence = compatibilitySentence;
        keyboard_.type("printf '%s' '" + sentence + "' > " + file.string() + "\n");
        result_.noGhost = !waitUntil([&] { return ghostShown(); }, quietSeconds);
        if (!*result_.noGhost) {
            fail("a ghost in a terminal");
        }
        std::ifstream in(file);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        result_.keysPassedUntouched = written == sentence;
        if (!*result_.keysPassedUntouched) {
            fail("the command line wrote \"" + written + "\"");
        }
    }

    void noteWhatTheProgramSays()
    {
        if (!program_) {
            return;
        }
        if (!result_.failures.empty()) {
            std::ifstream log(program_->predictionLog());
            result_.programTail = program_->tail(150) + "--- prediction log\n" +
                                  std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
        }
        for (const std::string& line : program_->lines()) {
            if (line.find("[Focus]") != std::string::npos &&
                std::ranges::find(result_.programSays, line) == result_.programSays.end()) {
                result_.programSays.push_back(line);
            }
        }
    }

    const CompatibilityCase& check_;
    CompatibilityResult result_;
    std::unique_ptr<QuilloraProgram> program_;
    std::unique_ptr<ShownSuggestionWatch> shown_;
    std::unique_ptr<RealApplication> application_;
    XTestKeyboard keyboard_;
};

}  // namespace

CompatibilityResult runCompatibilityCase(const CompatibilityCase& check, const std::filesystem::path& model)
{
    CaseRun run(check, model);
    return run.run();
}

}  // namespace quillora::testing
