// How long a keystroke typed into another application takes to show on the screen as ghost
// text, with the real quillora program in the test desktop (run it through
// bench/linux_keystroke_to_ghost, which starts that desktop with openbox).
//
// The program starts as a user who finished onboarding and chose the local engine starts it,
// with the model installed and a tray host of our own on the private bus. A Qt test field,
// then a GTK one, takes the focus, and once the program follows it, the opening words of the
// model's training corpus ("The quick brown") are typed and their first ghost awaited: that one
// may also load the model and evaluate the whole prompt, so it is printed apart. Then the next
// 50 characters of the corpus are typed through XTest, 150 ms apart. For each of them the time
// runs from posting the key to the first redraw of the ghost panel after it: an XDamage report
// on the panel's window whose capture of the panel's region from the screen differs from the
// capture before (a repaint of the same pixels is no new frame). A key whose 2 s pass without
// a new frame is counted apart. Printed for each field: each key, p50 and p95 in milliseconds
// over the keys with a frame, the keys without one, the p50 and p95 of the main-thread stages
// the program measured meanwhile (focus refresh, request build, overlay update: its debug
// output's "[Latency]" lines) and of the other stages of a key's road (the settle check, the
// presentation delay, the wait for the engine's thread and the generation, the wait for the
// delay to end), its budget breaches, what its prediction log recorded; then the processors
// and load of the machine, and the model. Run it under `taskset -c 0,1` for the figures of a
// two-core machine; QUILLORA_BENCH_PROGRAM_OUTPUT=FILE writes the program's whole output there.
//
//     LinuxKeystrokeToGhost            the small fixture model of the end-to-end test
//     LinuxKeystrokeToGhost --model    a model of the shape of a 0.5-billion-parameter model
//                                      (Q4_K_M) with the same corpus weights

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <glib-unix.h>
#include <glib.h>
#include <llama.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/BigramTestModel.h"
#include "support/EnglishTestCorpus.h"
#include "support/TestModelBuilder.h"
#include "support/desktop/QuilloraProgram.h"
#include "support/desktop/StatusNotifierWatcher.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"

namespace {

using namespace quillora;
using Clock = std::chrono::steady_clock;

constexpr int keystrokeCount = 50;
constexpr auto keystrokeInterval = std::chrono::milliseconds(150);
constexpr auto frameDeadline = std::chrono::seconds(2);
// Wide enough that the whole text typed and a ghost after it stay on one line: the program
// shows no ghost that would wrap in a single-line field.
constexpr int fieldWidth = 1000;
constexpr double openingDeadlineSeconds = 30;

double millisecondsBetween(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Runs GLib's main context (the program's output, the field's reports, the panel's events)
// until `moment`.
void runUntil(Clock::time_point moment)
{
    const double seconds = std::chrono::duration<double>(moment - Clock::now()).count();
    if (seconds > 0) {
        testing::waitUntil([&] { return Clock::now() >= moment; }, seconds);
    }
}

bool hasTitle(Display* display, Window window, const char* title)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return false;
    }
    const bool matches = std::strcmp(name, title) == 0;
    XFree(name);
    return matches;
}

// The root's children titled `title` (override-redirect windows stand there), with whether
// each is mapped.
std::vector<std::pair<Window, bool>> windowsTitled(Display* display, const char* title)
{
    std::vector<std::pair<Window, bool>> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return found;
    }
    for (unsigned int index = 0; index < count; ++index) {
        XWindowAttributes attributes{};
        if (hasTitle(display, children[index], title) &&
            XGetWindowAttributes(display, children[index], &attributes) != 0) {
            found.emplace_back(children[index], attributes.map_state == IsViewable);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// The program's ghost panel as the X server shows it, on a connection of its own: found by its
// title when it maps, its redraws reported through XDamage, and after each redraw its region
// captured from the root window, as the user sees it. A capture that differs from the one
// before is a new frame; the first capture after the panel maps is always one.
class GhostPanelFrames {
public:
    explicit GhostPanelFrames(std::function<void(Clock::time_point)> onNewFrame) : onNewFrame_(std::move(onNewFrame))
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            throw std::runtime_error("no X display");
        }
        int errorBase = 0;
        if (!XDamageQueryExtension(display_, &damageEventBase_, &errorBase)) {
            XCloseDisplay(display_);
            throw std::runtime_error("the X server has no DAMAGE extension");
        }
        int major = 1, minor = 1;
        XDamageQueryVersion(display_, &major, &minor);
        // The panel may go between an event and the requests about it; those requests then fail
        // harmlessly.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        root_ = DefaultRootWindow(display_);
        XSelectInput(display_, root_, SubstructureNotifyMask);
        adoptPanel();
        source_ = g_unix_fd_add(
            ConnectionNumber(display_), G_IO_IN,
            [](int, GIOCondition, gpointer self) -> gboolean {
                static_cast<GhostPanelFrames*>(self)->drain();
                return G_SOURCE_CONTINUE;
            },
            this);
        drain();
    }

    ~GhostPanelFrames()
    {
        g_source_remove(source_);
        XCloseDisplay(display_);
    }

    GhostPanelFrames(const GhostPanelFrames&) = delete;
    GhostPanelFrames& operator=(const GhostPanelFrames&) = delete;

    // Handles every event the server has sent so far.
    void drain()
    {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            std::optional<Clock::time_point> damagedAt;
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (handle(event) && !damagedAt) {
                    damagedAt = Clock::now();
                }
            }
            // One capture for all the reports that came together; its round trip may bring more.
            if (damagedAt) {
                captureAfterRedraw(*damagedAt);
            }
        }
    }

private:
    static constexpr const char* title = "Quillora ghost text";

    // The panel as it stands when the run starts, if the program made it already.
    void adoptPanel()
    {
        for (const auto& [window, mapped] : windowsTitled(display_, title)) {
            watch(window);
            panel_ = window;
            mapped_ = mapped;
        }
    }

    void watch(Window window)
    {
        if (!damages_.contains(window)) {
            damages_[window] = XDamageCreate(display_, window, XDamageReportNonEmpty);
        }
    }

    // Follows the panel's mapping; true for a redraw of the mapped panel.
    bool handle(const XEvent& event)
    {
        switch (event.type) {
        case CreateNotify:
            // Every new top-level window is watched from its creation: its title may come later,
            // and by the time it maps, its first paint may already be on its way.
            if (event.xcreatewindow.parent == root_) {
                watch(event.xcreatewindow.window);
            }
            return false;
        case MapNotify:
            if (event.xmap.event == root_ &&
                (event.xmap.window == panel_ || hasTitle(display_, event.xmap.window, title))) {
                watch(event.xmap.window);
                // Re-armed, should the window have reported before it was known as the panel.
                XDamageSubtract(display_, damages_[event.xmap.window], None, None);
                panel_ = event.xmap.window;
                mapped_ = true;
                lastFrame_.clear();
            }
            return false;
        case UnmapNotify:
            if (event.xunmap.window == panel_) {
                mapped_ = false;
                lastFrame_.clear();
            }
            return false;
        case DestroyNotify:
            // The server frees a damage object with its window.
            damages_.erase(event.xdestroywindow.window);
            if (event.xdestroywindow.window == panel_) {
                panel_ = 0;
                mapped_ = false;
                lastFrame_.clear();
            }
            return false;
        default:
            if (event.type != damageEventBase_ + XDamageNotify) {
                return false;
            }
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            // Other windows report once and are never re-armed.
            if (notify.drawable != panel_ || panel_ == 0) {
                return false;
            }
            XDamageSubtract(display_, notify.damage, None, None);
            return mapped_;
        }
    }

    void captureAfterRedraw(Clock::time_point damagedAt)
    {
        XWindowAttributes attributes{};
        if (panel_ == 0 || XGetWindowAttributes(display_, panel_, &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            return;
        }
        // The part of the panel on the screen, in root coordinates (an override-redirect panel is
        // a child of the root).
        const int left = std::max(attributes.x, 0);
        const int top = std::max(attributes.y, 0);
        const int right = std::min(attributes.x + attributes.width, WidthOfScreen(attributes.screen));
        const int bottom = std::min(attributes.y + attributes.height, HeightOfScreen(attributes.screen));
        if (right <= left || bottom <= top) {
            return;
        }
        XImage* image = XGetImage(display_, root_, left, top, static_cast<unsigned int>(right - left),
                                  static_cast<unsigned int>(bottom - top), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return;
        }
        // The region's place and size lead the pixels, so a moved or resized panel is a new frame.
        std::vector<char> frame(4 * sizeof(int));
        const int geometry[] = {left, top, right, bottom};
        std::memcpy(frame.data(), geometry, sizeof(geometry));
        frame.insert(frame.end(), image->data,
                     image->data + static_cast<std::ptrdiff_t>(image->bytes_per_line) * image->height);
        XDestroyImage(image);
        if (frame != lastFrame_) {
            lastFrame_ = std::move(frame);
            onNewFrame_(damagedAt);
        }
    }

    std::function<void(Clock::time_point)> onNewFrame_;
    Display* display_ = nullptr;
    Window root_ = 0;
    int damageEventBase_ = 0;
    guint source_ = 0;
    std::map<Window, Damage> damages_;
    Window panel_ = 0;
    bool mapped_ = false;
    std::vector<char> lastFrame_;
};

struct Keystroke {
    char character = 0;
    Clock::time_point posted;
    std::optional<double> milliseconds;
};

// The value below which `fraction` of the sorted values lie (nearest rank).
double percentile(const std::vector<double>& sorted, double fraction)
{
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

std::string loadAverage()
{
    double loads[3] = {};
    if (getloadavg(loads, 3) != 3) {
        return "unknown";
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", loads[0], loads[1], loads[2]);
    return text;
}

// The corpus from its pangram on, which the model continues word by word: the words typed
// before the run, then the run's keys.
std::pair<std::string, std::string> typedText()
{
    std::string corpus;
    for (const std::string& sentence : testing::englishTestCorpus()) {
        corpus += (corpus.empty() ? "" : " ") + sentence;
    }
    const std::string opening = "The quick brown";
    const std::size_t start = corpus.find(opening + " fox");
    if (start == std::string::npos || corpus.size() - start < opening.size() + keystrokeCount) {
        throw std::runtime_error("the corpus lacks its pangram");
    }
    return {opening, corpus.substr(start + opening.size(), keystrokeCount)};
}

// Whether the program's activation indicator is on the screen.
bool indicatorShown()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    const auto windows = windowsTitled(display, "Quillora activation indicator");
    XCloseDisplay(display);
    return std::ranges::any_of(windows, [](const auto& window) { return window.second; });
}

// The main-thread stages the program measured for each suggestion cycle, from its debug
// output ("[Latency] focusRefresh 3.21ms").
std::map<std::string, std::vector<double>> stageMilliseconds(const std::vector<std::string>& lines, std::size_t from)
{
    std::map<std::string, std::vector<double>> stages;
    for (std::size_t index = from; index < lines.size(); ++index) {
        const std::size_t found = lines[index].find("[Latency] ");
        if (found == std::string::npos) {
            continue;
        }
        char stage[32] = {};
        double milliseconds = 0;
        if (std::sscanf(lines[index].c_str() + found, "[Latency] %31s %lfms", stage, &milliseconds) == 2) {
            stages[stage].push_back(milliseconds);
        }
    }
    return stages;
}

// The stages of a key's road that the program's debug output times, in their order, with what
// each one is.
constexpr std::pair<const char*, const char*> roadStages[] = {
    {"keyDelivery", "key down to its handling on the main thread"},
    {"settle", "the check that the field shows the key (12 to 60 ms)"},
    {"debounce", "the presentation delay chosen; generation starts at once"},
    {"focusRefresh", "main thread: reading the field (budget 16 ms)"},
    {"requestBuild", "main thread: request and prompt (budget 8 ms)"},
    {"engineWait", "the generation waiting for the engine's thread"},
    {"generation", "the engine's thread: prompt and tokens"},
    {"engine", "the engine call as the main thread sees it"},
    {"gateWait", "a result waiting for the presentation delay to end"},
    {"overlayUpdate", "main thread: drawing the ghost (budget 8 ms)"},
    {"keyToGhost", "key down to the ghost drawn, as the program sees it"},
};

std::string describeSpread(std::vector<double> values)
{
    if (values.empty()) {
        return "none measured";
    }
    std::ranges::sort(values);
    char text[96];
    std::snprintf(text, sizeof(text), "p50 %.1f ms, p95 %.1f ms, max %.1f ms (%zu)", percentile(values, 0.50),
                  percentile(values, 0.95), values.back(), values.size());
    return text;
}

// One field of one toolkit: its opening words, then the measured keys.
bool measure(testing::TestFieldToolkit toolkit, testing::QuilloraProgram& program)
{
    const char* toolkitName = toolkit == testing::TestFieldToolkit::qt ? "Qt" : "GTK";
    std::printf("\n== The %s test field ==\n", toolkitName);
    const std::size_t firstLine = program.lines().size();
    const std::size_t shownBefore = program.countPredictionLogLines("outcome=shown");
    const std::size_t outcomesBefore = program.countPredictionLogLines("outcome=");
    const std::unique_ptr<testing::TestField> field =
        testing::TestField::start(toolkit, {.x = 100, .y = 100, .width = fieldWidth});
    field->send("focus single");
    if (!field->waitFor([&] { return field->focused() == "single"; }) || !testing::waitUntil(indicatorShown, 10.0)) {
        std::fprintf(stderr, "The program did not follow the %s field:\n%s", toolkitName, program.tail(40).c_str());
        return false;
    }

    std::vector<Keystroke> keys;
    std::optional<Clock::time_point> lastFrame;
    GhostPanelFrames frames([&](Clock::time_point shown) {
        lastFrame = shown;
        for (Keystroke& key : keys) {
            if (!key.milliseconds && shown >= key.posted && shown - key.posted <= frameDeadline) {
                key.milliseconds = millisecondsBetween(key.posted, shown);
            }
        }
    });
    testing::XTestKeyboard keyboard;
    const auto [opening, run] = typedText();

    // The first suggestion of a session also loads the model and evaluates the whole prompt;
    // on a busy machine the larger model may take many seconds. The run measures the keys that
    // follow it.
    const Clock::time_point openingPosted = Clock::now();
    keyboard.type(opening);
    if (testing::waitUntil([&] { return lastFrame.has_value(); }, openingDeadlineSeconds)) {
        std::printf("Typed \"%s\" first: its ghost came after %.0f ms\n", opening.c_str(),
                    millisecondsBetween(openingPosted, *lastFrame));
    } else {
        std::printf("Typed \"%s\" first: no ghost within %.0f s\n", opening.c_str(), openingDeadlineSeconds);
    }

    std::printf("Typing \"%s\", %lld ms apart\n", run.c_str(), static_cast<long long>(keystrokeInterval.count()));
    const std::size_t runFirstLine = program.lines().size();
    const Clock::time_point start = Clock::now() + keystrokeInterval;
    for (int index = 0; index < keystrokeCount; ++index) {
        runUntil(start + keystrokeInterval * index);
        // Frames drawn before the key belong to the keys before it.
        frames.drain();
        keys.push_back({run[index], Clock::now(), std::nullopt});
        keyboard.type(std::string(1, run[index]));
    }
    runUntil(keys.back().posted + frameDeadline);

    const std::string text = opening + run;
    field->waitFor([&] { return field->text("single") == text; }, 2.0);
    if (field->text("single") != text) {
        std::printf("Warning: the field reads \"%s\", not what was typed\n",
                    field->text("single").value_or("(nothing)").c_str());
    }

    std::vector<double> latencies;
    std::string perKey;
    for (const Keystroke& key : keys) {
        char entry[48];
        if (key.milliseconds) {
            latencies.push_back(*key.milliseconds);
            std::snprintf(entry, sizeof(entry), "'%c' %.0f", key.character, *key.milliseconds);
        } else {
            std::snprintf(entry, sizeof(entry), "'%c' -", key.character);
        }
        perKey += std::string(perKey.empty() ? "" : ", ") + entry;
    }
    std::printf("Per key (ms, - for no new frame): %s\n", perKey.c_str());
    std::ranges::sort(latencies);
    std::printf("%s: keystroke to ghost frame over %d keys: ", toolkitName, keystrokeCount);
    if (latencies.empty()) {
        std::printf("no key brought a new frame\n");
    } else {
        std::printf("p50 %.1f ms, p95 %.1f ms (of the %zu keys with a new frame)\n", percentile(latencies, 0.50),
                    percentile(latencies, 0.95), latencies.size());
    }
    std::printf("%s: keys without a new ghost frame within %lld s: %zu\n", toolkitName,
                static_cast<long long>(std::chrono::seconds(frameDeadline).count()), keys.size() - latencies.size());
    // Where the time of a key goes, as the program measured it: each stage of the road in the
    // order a key meets them (the main thread's budgets: focus refresh 16 ms, request build and
    // overlay update 8 ms at p95).
    auto stages = stageMilliseconds(program.lines(), runFirstLine);
    std::printf("%s: where the time goes (the program's own measures)\n", toolkitName);
    for (const auto& [stage, meaning] : roadStages) {
        std::printf("%s:   %-13s %-58s %s\n", toolkitName, stage, meaning, describeSpread(stages[stage]).c_str());
    }
    std::printf("%s: budget breaches the program reported: %zu\n", toolkitName, [&] {
        std::size_t count = 0;
        for (std::size_t index = firstLine; index < program.lines().size(); ++index) {
            count += program.lines()[index].find("latency budget exceeded") != std::string::npos ? 1 : 0;
        }
        return count;
    }());
    // Why keys went without a frame: suggestions the program dropped, or none finished at all.
    const std::size_t shown = program.countPredictionLogLines("outcome=shown") - shownBefore;
    std::printf("%s: the program's prediction log: shown %zu, not shown %zu\n", toolkitName, shown,
                program.countPredictionLogLines("outcome=") - outcomesBefore - shown);
    return true;
}

int run(bool halfBillionModel)
{
    if (std::getenv("QUILLORA_TEST_DESKTOP") == nullptr) {
        std::fprintf(stderr, "runs only inside tests/support/with-test-desktop.sh --wm "
                             "(bench/linux_keystroke_to_ghost starts it)\n");
        return 2;
    }
    std::printf("Processors: %u; load average at the start: %s\n", std::thread::hardware_concurrency(),
                loadAverage().c_str());

    testing::TemporaryDirectory folder;
    std::filesystem::path model;
    if (halfBillionModel) {
        std::printf("Building and quantizing the 0.5B-shaped corpus model...\n");
        model = testing::buildHalfBillionShapedModel(folder.path(), LLAMA_FTYPE_MOSTLY_Q4_K_M, "english-bigrams-q4_k_m",
                                                     testing::learnedTransitionTable(testing::vocabularyPath("qwen2")));
    } else {
        model = testing::bigramTestModel();
    }
    std::printf("Model: %s (%.1f MB)\n", model.filename().c_str(),
                static_cast<double>(std::filesystem::file_size(model)) / 1e6);

    testing::StatusNotifierWatcher watcher;
    testing::QuilloraProgramOptions options;
    options.defaults = testing::QuilloraProgram::localEngineDefaults(model);
    options.models = {model};
    const std::unique_ptr<testing::QuilloraProgram> program = testing::QuilloraProgram::start(options);
    if (!testing::waitUntil([&] { return !watcher.items().empty() || program->hasEnded(); }, 10.0) ||
        program->hasEnded()) {
        std::fprintf(stderr, "The program did not start:\n%s", program->tail(40).c_str());
        return 1;
    }
    for (const testing::TestFieldToolkit toolkit : {testing::TestFieldToolkit::qt, testing::TestFieldToolkit::gtk}) {
        if (!measure(toolkit, *program)) {
            return 1;
        }
    }
    // The program's whole output, to see where a figure comes from.
    if (const char* path = std::getenv("QUILLORA_BENCH_PROGRAM_OUTPUT"); path != nullptr && *path != '\0') {
        if (FILE* file = std::fopen(path, "w")) {
            for (const std::string& line : program->lines()) {
                std::fprintf(file, "%s\n", line.c_str());
            }
            std::fclose(file);
        }
    }
    std::printf("\nProcessors: %u; load average at the end: %s\n", std::thread::hardware_concurrency(),
                loadAverage().c_str());
    std::printf("Model: %s\n", halfBillionModel ? "0.5B-shaped corpus bigram model, Q4_K_M (--model)"
                                                : "fixture corpus bigram model (tiny)");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it happens, also in a file
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments[0] != "--model")) {
        std::fprintf(stderr, "usage: %s [--model]\n", argv[0]);
        return 2;
    }
    try {
        return run(arguments.size() == 1);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
