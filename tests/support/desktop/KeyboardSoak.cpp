#include "support/desktop/KeyboardSoak.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "support/EnglishTestCorpus.h"
#include "support/desktop/GhostPanelWatch.h"
#include "support/desktop/ShownSuggestionWatch.h"
#include "support/linux/MainContextWait.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quillora::testing {

namespace {

long long nowMicroseconds() { return GhostPanelWatch::now(); }

enum class Action { character, backSpace, left, right, returnKey, tab, shiftTab, escape };

struct TypedKey {
    std::string field;
    Action action = Action::character;
    char character = 0;
    // The keysym the field reports for the key.
    unsigned long keysym = 0;
    long long typedAt = 0;
    // How long the field had waited for a processor as the key was typed.
    std::optional<long long> fieldWaitedAtTyping;
    // For Tab and Shift-Tab: whether the ghost panel was on the screen as the key was pressed,
    // and what the program did with it.
    bool ghostVisible = false;
    // When the panel was last mapped before the key, if ever.
    long long ghostMappedAt = LLONG_MIN;
    std::string outcome;
};

// What the program said it did with an accept key.
struct AcceptOutcome {
    // "inserted", "swallowed", "queued" or "passed"; a queued key that a later suggestion then
    // dropped is "swallowed".
    std::string kind;
    // A queued key that a later suggestion took or dropped.
    bool taken = false;
    std::u32string text;
    std::size_t replaced = 0;
    // Why it inserted nothing: the stage and message the program named.
    std::string reason;
    // Whether the program had its ghost up as the key came. The window may still be on the
    // screen after the program took it down for a key handled before this one (typed an instant
    // earlier, which the ghost no longer fits): what the user then sees is already outdated.
    bool ghostShown = false;
};

std::optional<AcceptOutcome> parseOutcome(const std::string& line)
{
    const std::string marker = "[Suggestion accept] ";
    const std::size_t start = line.find(marker);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t colon = line.find(" key: ", start);
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::string rest = line.substr(colon + 6);
    AcceptOutcome outcome;
    outcome.taken = line.compare(start + marker.size(), 7, "queued ") == 0;
    if (rest.rfind("inserted ", 0) == 0) {
        outcome.kind = "inserted";
        const std::size_t replacing = rest.rfind(" replacing ");
        const std::string quoted = rest.substr(9, replacing == std::string::npos ? std::string::npos : replacing - 9);
        try {
            outcome.text = utf32(nlohmann::json::parse(quoted).get<std::string>());
        } catch (const nlohmann::json::exception&) {
            throw std::runtime_error("runKeyboardSoak: the program's accepted text is not shown (run it with "
                                     "-quillora-private-diagnostics): " +
                                     line);
        }
        if (replacing != std::string::npos) {
            outcome.replaced = std::stoul(rest.substr(replacing + 11));
        }
    } else if (rest.rfind("swallowed", 0) == 0 || rest.rfind("dropped: ", 0) == 0) {
        outcome.kind = "swallowed";
        const std::size_t colon = rest.find(": ");
        outcome.reason = colon == std::string::npos ? std::string() : rest.substr(colon + 2);
    } else if (rest.rfind("queued", 0) == 0) {
        outcome.kind = "queued";
    } else {
        outcome.kind = "passed";
    }
    return outcome;
}

// How the inserter says that the field was no longer as the accept was decided on, checked at
// the field just before writing.
constexpr std::string_view failClosedReasons[] = {
    "Keys typed after the accept key reached the field first.",
    "The focused field is not the one whose text the suggestion replaces.",
    "The field no longer holds the text that the suggestion replaces.",
};

// Whether the program's line that follows is about a key that came while its ghost was up.
bool parseGhostShown(const std::string& line) { return line.find("[Suggestion accept ghost] ") != std::string::npos; }

// Why the program handed an accept key back to the tap whose line follows.
std::optional<std::string> parseReason(const std::string& line)
{
    const std::string marker = "[Suggestion accept reason] ";
    const std::size_t start = line.find(marker);
    const std::size_t colon = start == std::string::npos ? start : line.find(" key: ", start);
    return colon == std::string::npos ? std::nullopt : std::optional(line.substr(colon + 6));
}

// A field's text and caret as the keys leave it.
struct FieldModel {
    std::u32string text;
    std::size_t caret = 0;

    void insert(const std::u32string& inserted)
    {
        text.insert(caret, inserted);
        caret += inserted.size();
    }
    void deleteBackward(std::size_t count)
    {
        const std::size_t removed = std::min(count, caret);
        text.erase(caret - removed, removed);
        caret -= removed;
    }
};

// The user's keyboard and eyes: keys through XTest, and the ghost panel's window appearing.
class Desk {
public:
    Desk()
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            throw std::runtime_error("runKeyboardSoak: no X display");
        }
    }
    ~Desk() { XCloseDisplay(display_); }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    // Returns once the server has taken every key sent so far (and handed it to the window with
    // the focus, unless a grab holds the keyboard).
    void sync() { XSync(display_, False); }

    // Presses and releases a key (with Shift when asked); the moment it was sent.
    long long tap(KeySym keysym, bool shift)
    {
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        const KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
        if (code == 0) {
            throw std::runtime_error("runKeyboardSoak: no key for keysym " + std::to_string(keysym));
        }
        // The moment before sending: the field may get the key before this thread runs again.
        const long long sent = nowMicroseconds();
        if (shift) {
            XTestFakeKeyEvent(display_, shiftCode, True, CurrentTime);
        }
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shift) {
            XTestFakeKeyEvent(display_, shiftCode, False, CurrentTime);
        }
        XFlush(display_);
        return sent;
    }

    // Presses an accept key and tells whether the ghost panel was on the screen at that instant:
    // the server, grabbed for the moment, answers and takes the key before any other client's
    // request (the program mapping or unmapping the panel) can come between.
    // The key's time, whether the panel was on the screen as it was pressed and when the panel
    // was last mapped before it.
    std::tuple<long long, bool, long long> tapAtGhost(KeySym keysym, bool shift)
    {
        const long long mappedAt = ghost_.mappedSince(LLONG_MIN).value_or(LLONG_MIN);
        const std::optional<unsigned long> window = ghost_.window();
        XGrabServer(display_);
        bool mapped = false;
        if (window) {
            const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            XWindowAttributes attributes{};
            mapped = XGetWindowAttributes(display_, *window, &attributes) != 0 && attributes.map_state == IsViewable;
            XSetErrorHandler(previous);
        }
        const long long sent = tap(keysym, shift);
        XUngrabServer(display_);
        XFlush(display_);
        return {sent, mapped, mappedAt};
    }

    bool needsShift(char character)
    {
        const KeySym keysym = static_cast<unsigned char>(character);
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        return XkbKeycodeToKeysym(display_, code, 0, 0) != keysym && XkbKeycodeToKeysym(display_, code, 0, 1) == keysym;
    }

    std::optional<long long> ghostMappedSince(long long since) { return ghost_.mappedSince(since); }

private:
    Display* display_ = nullptr;
    GhostPanelWatch ghost_;
};

const char* toolkitName(TestFieldToolkit toolkit) { return toolkit == TestFieldToolkit::gtk ? "gtk" : "qt"; }

std::string describe(const TypedKey& key)
{
    switch (key.action) {
    case Action::character: return std::string("'") + key.character + "'";
    case Action::backSpace: return "BackSpace";
    case Action::left: return "Left";
    case Action::right: return "Right";
    case Action::returnKey: return "Return";
    case Action::tab: return "Tab";
    case Action::shiftTab: return "Shift-Tab";
    case Action::escape: return "Escape";
    }
    return "?";
}

// The text of the corpus that the soak types, sentence after sentence from a place the seed
// chooses.
std::string scriptText(std::mt19937& random)
{
    const std::vector<std::string>& corpus = englishTestCorpus();
    std::string text = "The quick brown ";
    std::size_t sentence = std::uniform_int_distribution<std::size_t>(0, corpus.size() - 1)(random);
    while (text.size() < 20000) {
        text += corpus[sentence % corpus.size()] + " ";
        ++sentence;
    }
    return text;
}

}  // namespace

KeyboardSoakResult runKeyboardSoak(QuilloraProgram& program, const KeyboardSoakOptions& options)
{
    KeyboardSoakResult result;
    std::mt19937 random(options.seed);
    const std::string script = scriptText(random);
    std::size_t scriptPosition = 0;
    const std::size_t firstProgramLine = program.lines().size();
    Desk desk;
    ShownSuggestionWatch shown(program.processIdentifier());
    std::ostringstream transcript;

    struct Window {
        TestFieldToolkit toolkit;
        std::unique_ptr<TestField> field;
        std::vector<TypedKey> keys;
    };
    std::vector<Window> windows;
    const auto chance = [&](double probability) {
        return std::uniform_real_distribution<>(0, 1)(random) < probability;
    };
    // Each field's share of the keys, rounded down; the last field of the last window takes
    // what rounding left, so that exactly `keys` are typed besides the accept keys pressed the
    // instant a ghost appears.
    const std::vector<std::pair<std::string, double>> fields{{"single", 0.4}, {"multi", 0.45}, {"password", 0.15}};
    const auto windowCount = static_cast<int>(std::max<std::size_t>(options.toolkits.size(), 1));
    const int keysPerWindow = options.keys / windowCount;
    int keysPlanned = 0;

    for (const TestFieldToolkit toolkit : options.toolkits) {
        Window window{toolkit, TestField::start(toolkit, {.x = 60, .y = 60, .width = 900, .tabStays = true}), {}};
        for (const auto& [fieldName, share] : fields) {
            const std::string& name = fieldName;
            const bool lastField = &fieldName == &fields.back().first && windows.size() + 1 == options.toolkits.size();
            const int count = lastField ? options.keys - keysPlanned : static_cast<int>(keysPerWindow * share);
            keysPlanned += count;
            // The keys typed into the field before go there, as a click on the next one would
            // come after them: the server has them before the field is told to move its focus.
            desk.sync();
            window.field->send("focus " + name);
            if (!window.field->waitFor([&] { return window.field->focused() == name; })) {
                throw std::runtime_error("runKeyboardSoak: the field " + name + " took no focus");
            }
            // A user starts typing a moment after clicking.
            waitUntil([] { return false; }, 0.6);
            bool tabOnGhost = false;
            for (int index = 0; index < count; ++index) {
                TypedKey key;
                key.field = name;
                const double roll = std::uniform_real_distribution<>(0, 1)(random);
                if (roll < 0.72) {
                    key.action = Action::character;
                    key.character = script[scriptPosition++ % script.size()];
                    if (chance(0.03)) {
                        key.character = static_cast<char>('a' + std::uniform_int_distribution<>(0, 25)(random));
                    }
                } else if (roll < 0.79) {
                    key.action = Action::backSpace;
                } else if (roll < 0.82) {
                    key.action = Action::left;
                } else if (roll < 0.85) {
                    key.action = Action::right;
                } else if (roll < 0.87) {
                    key.action = name == "multi" ? Action::returnKey : Action::character;
                    key.character = ' ';
                } else if (roll < 0.95) {
                    key.action = Action::tab;
                } else if (roll < 0.98) {
                    key.action = Action::shiftTab;
                } else {
                    key.action = Action::escape;
                }
                const auto send = [&](TypedKey& typed) {
                    typed.fieldWaitedAtTyping = window.field->runQueueWait();
                    switch (typed.action) {
                    case Action::character: {
                        const bool shift = desk.needsShift(typed.character);
                        typed.keysym = static_cast<unsigned char>(typed.character);
                        typed.typedAt = desk.tap(typed.keysym, shift);
                        break;
                    }
                    case Action::backSpace: typed.typedAt = desk.tap(typed.keysym = XK_BackSpace, false); break;
                    case Action::left: typed.typedAt = desk.tap(typed.keysym = XK_Left, false); break;
                    case Action::right: typed.typedAt = desk.tap(typed.keysym = XK_Right, false); break;
                    case Action::returnKey: typed.typedAt = desk.tap(typed.keysym = XK_Return, false); break;
                    case Action::tab:
                        std::tie(typed.typedAt, typed.ghostVisible, typed.ghostMappedAt) =
                            desk.tapAtGhost(typed.keysym = XK_Tab, false);
                        break;
                    case Action::shiftTab:
                        std::tie(typed.typedAt, typed.ghostVisible, typed.ghostMappedAt) =
                            desk.tapAtGhost(XK_Tab, true);
                        typed.keysym = XK_ISO_Left_Tab;
                        break;
                    case Action::escape: typed.typedAt = desk.tap(typed.keysym = XK_Escape, false); break;
                    }
                    window.keys.push_back(typed);
                    ++result.keysTyped;
                };
                send(key);
                if (key.action == Action::character && chance(0.4)) {
                    tabOnGhost = true;
                }
                int pause = std::uniform_int_distribution<>(options.shortestPauseMilliseconds,
                                                            options.longestPauseMilliseconds)(random);
                // Now and then the user stops after a word to think: until a ghost shows, or
                // a few seconds.
                bool thinking = key.action == Action::character && key.character == ' ' && chance(0.2);
                if (thinking) {
                    pause = options.thinkingPauseMilliseconds;
                }
                long long until = key.typedAt + pause * 1000LL;
                bool ghostTimed = key.action != Action::character;
                const auto nextPause = [&] {
                    return 1000LL * std::uniform_int_distribution<>(options.shortestPauseMilliseconds,
                                                                    options.longestPauseMilliseconds)(random);
                };
                const auto paused = [&] {
                    if (const std::optional<long long> mapped = desk.ghostMappedSince(key.typedAt)) {
                        if (std::exchange(thinking, false)) {
                            // Seen: the user goes on a moment later.
                            until = nowMicroseconds() + nextPause();
                        }
                        if (!std::exchange(ghostTimed, true)) {
                            result.keyToGhostMilliseconds.push_back((*mapped - key.typedAt) / 1000.0);
                        }
                        if (tabOnGhost) {
                            // The instant the ghost appears.
                            tabOnGhost = false;
                            TypedKey tab;
                            tab.field = name;
                            tab.action = Action::tab;
                            send(tab);
                            // The next key comes a pause after it.
                            until = tab.typedAt + nextPause();
                        }
                    }
                    return nowMicroseconds() >= until;
                };
                // The pause may grow while it runs (a ghost seen, an accept key pressed).
                while (!paused()) {
                    waitUntil(paused, static_cast<double>(until - nowMicroseconds()) / 1e6);
                }
            }
        }
        windows.push_back(std::move(window));
    }

    // Every accept key's outcome, in order: the program's line for it, with the reason it gave
    // before handing the key back to the tap whose line follows.
    int acceptKeys = 0;
    for (const Window& window : windows) {
        acceptKeys += static_cast<int>(std::ranges::count_if(window.keys, [](const TypedKey& key) {
            return key.action == Action::tab || key.action == Action::shiftTab;
        }));
    }
    result.acceptKeys = acceptKeys;
    std::vector<AcceptOutcome> outcomes;
    const auto readOutcomes = [&] {
        outcomes.clear();
        std::string reason;
        bool ghostShown = false;
        for (std::size_t index = firstProgramLine; index < program.lines().size(); ++index) {
            const std::string& line = program.lines()[index];
            if (std::optional<std::string> given = parseReason(line)) {
                reason = std::move(*given);
                continue;
            }
            if (parseGhostShown(line)) {
                ghostShown = true;
                continue;
            }
            std::optional<AcceptOutcome> outcome = parseOutcome(line);
            if (!outcome) {
                continue;
            }
            if (outcome->reason.empty()) {
                outcome->reason = reason;
            }
            reason.clear();
            if (!outcome->taken) {
                outcome->ghostShown = std::exchange(ghostShown, false);
            }
            if (!outcome->taken) {
                outcomes.push_back(std::move(*outcome));
                continue;
            }
            const auto queued = std::find_if(outcomes.rbegin(), outcomes.rend(),
                                             [](const AcceptOutcome& earlier) { return earlier.kind == "queued"; });
            if (queued != outcomes.rend()) {
                *queued = std::move(*outcome);
            }
        }
        return static_cast<int>(outcomes.size()) >= acceptKeys;
    };
    if (!waitUntil(readOutcomes, 10.0)) {
        transcript << "the program told of " << outcomes.size() << " accept keys of " << acceptKeys << "\n";
    }
    // Settled: the last insertions are in and reported, and the panel's last changes heard.
    waitUntil([] { return false; }, 1.0);
    readOutcomes();
    const std::vector<ShownSuggestionChange>& changes = shown.changes();
    // The change up to which an earlier accept took its text: a later key acts on what followed.
    std::size_t taken = 0;

    std::size_t nextOutcome = 0;
    for (Window& window : windows) {
        std::map<std::string, FieldModel> models;
        for (std::size_t keyIndex = 0; keyIndex < window.keys.size(); ++keyIndex) {
            TypedKey& key = window.keys[keyIndex];
            FieldModel& model = models[key.field];
            const bool singleLine = key.field != "multi";
            switch (key.action) {
            case Action::character: model.insert(std::u32string(1, static_cast<char32_t>(key.character))); break;
            case Action::backSpace: model.deleteBackward(1); break;
            case Action::left: model.caret = model.caret > 0 ? model.caret - 1 : 0; break;
            case Action::right: model.caret = std::min(model.caret + 1, model.text.size()); break;
            case Action::returnKey: model.insert(U"\n"); break;
            case Action::escape: break;
            case Action::tab:
            case Action::shiftTab: {
                const AcceptOutcome outcome = nextOutcome < outcomes.size() ? outcomes[nextOutcome]
                                                                            : AcceptOutcome{.kind = "unknown"};
                ++nextOutcome;
                std::ostringstream where;
                where << toolkitName(window.toolkit) << " " << key.field << " @"
                      << (key.typedAt - window.keys.front().typedAt) / 1000 << " " << describe(key);
                key.outcome = outcome.kind;
                if (outcome.kind == "inserted") {
                    const AcceptKey chunkKey = key.action == Action::tab ? AcceptKey::word : AcceptKey::phrase;
                    const std::string inserted = utf8(outcome.text);
                    // The texts shown from the key's press until the panel took the accept in
                    // (the rest of the text shown, or the panel gone), or until the next key.
                    const long long nextKeyAt = keyIndex + 1 < window.keys.size() ? window.keys[keyIndex + 1].typedAt
                                                                                  : LLONG_MAX;
                    std::size_t first = static_cast<std::size_t>(
                        std::ranges::upper_bound(changes, key.typedAt, {}, &ShownSuggestionChange::heardAt) -
                        changes.begin());
                    first = std::max(first > 0 ? first - 1 : 0, taken);
                    std::size_t end = first + 1;
                    for (; end < changes.size(); ++end) {
                        const ShownSuggestionChange& before = changes[end - 1];
                        const ShownSuggestionChange& after = changes[end];
                        if ((before.showing && !after.showing) ||
                            (after.text != before.text && before.text == inserted + after.text) ||
                            before.heardAt > nextKeyAt) {
                            break;
                        }
                    }
                    std::vector<std::string> candidates;
                    for (std::size_t index = first; index < std::min(end, changes.size()); ++index) {
                        candidates.push_back(changes[index].text);
                    }
                    const auto chunkOf = [&](const std::string& text) {
                        // A replacing suggestion is taken whole.
                        return outcome.replaced > 0 ? text : acceptedChunk(text, chunkKey);
                    };
                    const bool matches = std::ranges::any_of(
                        candidates, [&](const std::string& text) { return chunkOf(text) == inserted; });
                    const std::string last = candidates.empty() ? std::string() : candidates.back();
                    taken = std::max(taken, std::min(end, changes.size()));
                    model.deleteBackward(outcome.replaced);
                    if (matches) {
                        ++result.outcomes.inserted;
                        result.outcomes.insertedWithoutGhost += key.ghostVisible ? 0 : 1;
                        ++result.accepts;
                        model.insert(outcome.text);
                    } else {
                        ++result.outcomes.wrong;
                        result.wrongAccepts.push_back(where.str() + " inserted \"" + inserted +
                                                      "\" while the ghost showed \"" + last + "\"");
                        model.insert(utf32(chunkOf(last)));
                    }
                    key.outcome += " \"" + inserted + "\" replacing " + std::to_string(outcome.replaced) +
                                   " (shown \"" + last + "\")";
                } else if (outcome.kind == "passed") {
                    ++result.outcomes.passed;
                    result.outcomes.passedAtGhost += key.ghostVisible ? 1 : 0;
                    if (key.action == Action::tab && !singleLine) {
                        model.insert(U"\t");
                    }
                } else if (outcome.kind == "swallowed" || outcome.kind == "queued") {
                    const std::string reason = outcome.kind == "queued" ? "queued: no suggestion took it"
                                               : outcome.reason.empty() ? "(no reason given)"
                                                                        : outcome.reason;
                    ++result.outcomes.swallowed;
                    ++result.outcomes.swallowedFor[reason.substr(0, reason.find(": "))];
                    key.outcome = "swallowed (" + reason + ")";
                    // Keys the user typed (or caret moves) after the ghost last changed, before
                    // this one: the ghost on the screen was not made for the field as it is now,
                    // whatever the program had read of it yet.
                    const auto lastChange =
                        std::ranges::upper_bound(changes, key.typedAt, {}, &ShownSuggestionChange::heardAt);
                    const long long shownSince = std::max(
                        key.ghostMappedAt, lastChange == changes.begin() ? LLONG_MIN : std::prev(lastChange)->heardAt);
                    const bool typedPastGhost =
                        std::any_of(window.keys.begin(), window.keys.begin() + static_cast<std::ptrdiff_t>(keyIndex),
                                    [&](const TypedKey& earlier) {
                                        return earlier.typedAt > shownSince && earlier.action != Action::tab &&
                                               earlier.action != Action::shiftTab;
                                    });
                    // The inserter's own look at the live field, just before it writes, found it
                    // moved on from what the accept was decided on (keys came first, the caret or
                    // the focus went elsewhere): nothing goes in rather than something in the
                    // wrong place. The field's text is checked against the keys below all the same.
                    const bool failedClosed = std::ranges::any_of(failClosedReasons, [&](std::string_view failClosed) {
                        return reason.find(failClosed) != std::string::npos;
                    });
                    if (key.ghostVisible && failedClosed) {
                        ++result.outcomes.failedClosedAtGhost;
                    } else if (key.ghostVisible && (!outcome.ghostShown || typedPastGhost)) {
                        ++result.outcomes.swallowedAtOutdatedGhost;
                    } else if (key.ghostVisible) {
                        ++result.outcomes.swallowedAtGhost;
                        result.swallowedAtGhost.push_back(where.str() + " at a visible ghost: " + reason);
                    }
                } else {
                    ++result.outcomes.untold;
                    result.untoldAcceptKeys.push_back(where.str());
                }
                if (key.ghostVisible) {
                    key.outcome += " [ghost on the screen]";
                }
                break;
            }
            }
        }

        // The field's text against the computed one.
        window.field->sync();
        for (const auto& [name, model] : models) {
            std::string expected = utf8(model.text);
            if (name == "password") {
                expected = std::string(model.text.size(), '*');
            }
            const std::string actual = window.field->text(name).value_or("(none)");
            if (actual != expected) {
                result.wrongTexts.push_back(std::string(toolkitName(window.toolkit)) + " " + name + ": expected \"" +
                                            expected + "\", the field holds \"" + actual + "\"");
            }
        }

        // The field's key log against the keys typed: each key the field should have got, in
        // order, within the deadline. The program's own keys come in between.
        const std::vector<FieldKey>& got = window.field->keys();
        std::size_t cursor = 0;
        for (const TypedKey& key : window.keys) {
            std::ostringstream line;
            line << toolkitName(window.toolkit) << " " << key.field << " @"
                 << (key.typedAt - window.keys.front().typedAt) / 1000 << " " << describe(key);
            if (!key.outcome.empty()) {
                line << " -> " << key.outcome;
            }
            const bool reaches = key.outcome.empty() || key.outcome.starts_with("passed");
            if (reaches) {
                std::size_t found = cursor;
                while (found < got.size() &&
                       (got[found].keysym != key.keysym || got[found].microseconds < key.typedAt)) {
                    ++found;
                }
                if (found == got.size() || got[found].microseconds > key.typedAt + 5'000'000) {
                    ++result.lostKeys;
                    line << "  LOST";
                } else {
                    // What the field could not run for want of a processor is not the key's
                    // time on its way: on a busy machine that is most of a late key's delay.
                    const double delay = keyDelayMilliseconds(got[found], key.typedAt, key.fieldWaitedAtTyping);
                    result.longestKeyDelayMilliseconds = std::max(result.longestKeyDelayMilliseconds, delay);
                    line << "  +" << static_cast<int>(delay) << " ms";
                    if (const double waited = (got[found].microseconds - key.typedAt) / 1000.0 - delay; waited >= 1) {
                        line << " (and " << static_cast<int>(waited) << " ms the field waited for a processor)";
                    }
                    // The server's clock is the monotonic one in milliseconds: how long after
                    // the key was sent the server made its event, so that a late key tells a
                    // late server from an application that handled it late.
                    if (got[found].serverMilliseconds != 0) {
                        const auto serverLag = static_cast<std::int32_t>(
                            got[found].serverMilliseconds - static_cast<std::uint32_t>(key.typedAt / 1000));
                        line << " (server +" << serverLag << " ms)";
                    }
                    if (delay > options.keyDeadlineMilliseconds) {
                        result.lateKeys.push_back(line.str());
                        line << "  LATE";
                    }
                    cursor = found + 1;
                }
            }
            transcript << line.str() << "\n";
        }
        // The field's own log, for a closer look at what came when.
        const long long start = window.keys.empty() ? 0 : window.keys.front().typedAt;
        transcript << toolkitName(window.toolkit) << " field keys:";
        for (const FieldKey& key : got) {
            transcript << " " << std::hex << key.keysym << std::dec << "@" << (key.microseconds - start) / 1000;
        }
        transcript << "\n";
    }
    result.transcript = transcript.str();
    return result;
}

std::string KeyboardSoakResult::outcomeSummary() const
{
    std::ostringstream out;
    out << "Accept keys: " << acceptKeys << "\n"
        << "  inserted the chunk shown: " << outcomes.inserted << " (" << outcomes.insertedWithoutGhost
        << " of them pressed while no ghost was on the screen)\n"
        << "  inserted another text than shown: " << outcomes.wrong << "\n"
        << "  passed to the field: " << outcomes.passed << " (" << outcomes.passedAtGhost
        << " of them at a ghost on the screen)\n"
        << "  swallowed: " << outcomes.swallowed << " (" << outcomes.swallowedAtGhost
        << " of them at a ghost on the screen, " << outcomes.swallowedAtOutdatedGhost
        << " at one still on the screen that keys typed before had outdated, " << outcomes.failedClosedAtGhost
        << " failed closed at the field)\n";
    for (const auto& [reason, count] : outcomes.swallowedFor) {
        out << "    " << reason << ": " << count << "\n";
    }
    out << "  the program told nothing: " << outcomes.untold << "\n";
    return out.str();
}

}  // namespace quillora::testing
