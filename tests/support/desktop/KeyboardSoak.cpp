#include "support/desktop/KeyboardSoak.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "support/EnglishTestCorpus.h"
#include "support/desktop/GhostPanelWatch.h"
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
    // For Tab and Shift-Tab: what the program did with it.
    std::string outcome;
};

// What the program said it did with an accept key.
struct AcceptOutcome {
    // "inserted", "swallowed", "queued" or "passed".
    std::string kind;
    // A queued key that a later suggestion took.
    bool taken = false;
    std::u32string text;
    std::size_t replaced = 0;
};

std::u32string toUtf32(const std::string& text)
{
    // The soak types ASCII; the program may insert any text.
    std::u32string out;
    for (std::size_t index = 0; index < text.size();) {
        const auto byte = static_cast<unsigned char>(text[index]);
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t scalar = length == 1 ? byte : byte & (0x3F >> (length - 1));
        for (int more = 1; more < length && index + more < text.size(); ++more) {
            scalar = (scalar << 6) | (static_cast<unsigned char>(text[index + more]) & 0x3F);
        }
        out += scalar;
        index += length;
    }
    return out;
}

std::string toUtf8(const std::u32string& text)
{
    std::string out;
    for (const char32_t scalar : text) {
        if (scalar < 0x80) {
            out += static_cast<char>(scalar);
        } else if (scalar < 0x800) {
            out += static_cast<char>(0xC0 | (scalar >> 6));
            out += static_cast<char>(0x80 | (scalar & 0x3F));
        } else if (scalar < 0x10000) {
            out += static_cast<char>(0xE0 | (scalar >> 12));
            out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (scalar & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (scalar >> 18));
            out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (scalar & 0x3F));
        }
    }
    return out;
}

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
            outcome.text = toUtf32(nlohmann::json::parse(quoted).get<std::string>());
        } catch (const nlohmann::json::exception&) {
            throw std::runtime_error("runKeyboardSoak: the program's accepted text is not shown (run it with "
                                     "-quillora-private-diagnostics): " +
                                     line);
        }
        if (replacing != std::string::npos) {
            outcome.replaced = std::stoul(rest.substr(replacing + 11));
        }
    } else if (rest.rfind("swallowed", 0) == 0) {
        outcome.kind = "swallowed";
    } else if (rest.rfind("queued", 0) == 0) {
        outcome.kind = "queued";
    } else {
        outcome.kind = "passed";
    }
    return outcome;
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
    const int keysPerWindow = options.keys / static_cast<int>(std::max<std::size_t>(options.toolkits.size(), 1));

    for (const TestFieldToolkit toolkit : options.toolkits) {
        Window window{toolkit, TestField::start(toolkit, {.x = 60, .y = 60, .width = 900, .tabStays = true}), {}};
        const std::vector<std::pair<std::string, double>> fields{{"single", 0.4}, {"multi", 0.45}, {"password", 0.15}};
        for (const auto& [fieldName, share] : fields) {
            const std::string& name = fieldName;
            window.field->send("focus " + name);
            if (!window.field->waitFor([&] { return window.field->focused() == name; })) {
                throw std::runtime_error("runKeyboardSoak: the field " + name + " took no focus");
            }
            // A user starts typing a moment after clicking.
            waitUntil([] { return false; }, 0.6);
            const int count = static_cast<int>(keysPerWindow * share);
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
                    case Action::tab: typed.typedAt = desk.tap(typed.keysym = XK_Tab, false); break;
                    case Action::shiftTab:
                        typed.typedAt = desk.tap(XK_Tab, true);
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

    // Every accept key's outcome, in order.
    int acceptKeys = 0;
    for (const Window& window : windows) {
        acceptKeys += static_cast<int>(std::ranges::count_if(window.keys, [](const TypedKey& key) {
            return key.action == Action::tab || key.action == Action::shiftTab;
        }));
    }
    result.acceptKeys = acceptKeys;
    // The outcome of each accept key in order; a queued key's taking goes with it.
    std::vector<AcceptOutcome> outcomes;
    const auto readOutcomes = [&] {
        outcomes.clear();
        for (std::size_t index = firstProgramLine; index < program.lines().size(); ++index) {
            std::optional<AcceptOutcome> outcome = parseOutcome(program.lines()[index]);
            if (!outcome) {
                continue;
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
    // Settled: the last insertions are in and reported.
    waitUntil([] { return false; }, 1.0);

    std::size_t nextOutcome = 0;
    for (Window& window : windows) {
        std::map<std::string, FieldModel> models;
        for (TypedKey& key : window.keys) {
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
                key.outcome = outcome.kind;
                if (outcome.kind == "inserted") {
                    ++result.accepts;
                    model.deleteBackward(outcome.replaced);
                    model.insert(outcome.text);
                    key.outcome += " \"" + toUtf8(outcome.text) + "\" replacing " + std::to_string(outcome.replaced);
                } else if (outcome.kind == "passed" && key.action == Action::tab && !singleLine) {
                    model.insert(U"\t");
                }
                break;
            }
            }
        }

        // The field's text against the computed one.
        window.field->sync();
        for (const auto& [name, model] : models) {
            std::string expected = toUtf8(model.text);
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
            const bool reaches = key.outcome.empty() || key.outcome == "passed";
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
                    const double delay = (got[found].microseconds - key.typedAt) / 1000.0;
                    result.longestKeyDelayMilliseconds = std::max(result.longestKeyDelayMilliseconds, delay);
                    line << "  +" << static_cast<int>(delay) << " ms";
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

}  // namespace quillora::testing
