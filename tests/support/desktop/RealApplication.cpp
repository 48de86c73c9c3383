#include "support/desktop/RealApplication.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atspi/atspi.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "platform/linux/atspi/AtspiOwned.h"
#include "support/linux/MainContextWait.h"

namespace quillora::testing {

namespace {

constexpr const char* ghostTitle = "Quillora ghost text";
// Objects the search for the focused text looks at, at most.
constexpr int searchedObjects = 3000;

template <class T>
using Owned = platform::AtspiOwned<T>;

std::string lowercased(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void connectOnce()
{
    static const bool connected = [] {
        atspi_init();
        // Slow applications (a browser's first page) may take a while to answer.
        atspi_set_timeout(2000, 2000);
        return true;
    }();
    (void)connected;
}

struct States {
    bool showing = false;
    bool focused = false;
    bool editable = false;
    bool managesDescendants = false;
};

States statesOf(AtspiAccessible* object)
{
    States result;
    Owned<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    if (states) {
        result.showing = atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
        result.focused = atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED);
        result.editable = atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE);
        result.managesDescendants = atspi_state_set_contains(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS);
    }
    return result;
}

std::vector<Owned<AtspiAccessible>> childrenOf(AtspiAccessible* object)
{
    std::vector<Owned<AtspiAccessible>> children;
    const gint count = atspi_accessible_get_child_count(object, nullptr);
    for (gint index = 0; index < std::min(count, 2000); ++index) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, nullptr)) {
            children.emplace_back(child);
        }
    }
    return children;
}

// The shown, focused, editable object with a text interface in an application's windows:
// looked for with the application's own search where it has one, else by walking its shown
// objects (and the paragraphs of a document, which manages its descendants).
Owned<AtspiAccessible> focusedEditableText(AtspiAccessible* application)
{
    const auto qualifies = [](AtspiAccessible* object) {
        const States states = statesOf(object);
        Owned<AtspiText> text(atspi_accessible_get_text_iface(object));
        return states.showing && states.focused && states.editable && text != nullptr;
    };
    for (auto& window : childrenOf(application)) {
        if (!statesOf(window.get()).showing) {
            continue;
        }
        if (Owned<AtspiCollection> collection(atspi_accessible_get_collection_iface(window.get())); collection) {
            GArray* wanted = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
            const AtspiStateType focused = ATSPI_STATE_FOCUSED;
            g_array_append_val(wanted, focused);
            Owned<AtspiStateSet> states(atspi_state_set_new(wanted));
            g_array_free(wanted, TRUE);
            Owned<AtspiMatchRule> rule(atspi_match_rule_new(
                states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
                ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
            if (GArray* matches = atspi_collection_get_matches(
                    collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 16, TRUE, nullptr)) {
                Owned<AtspiAccessible> found;
                for (guint index = 0; index < matches->len; ++index) {
                    Owned<AtspiAccessible> match(g_array_index(matches, AtspiAccessible*, index));
                    if (!found && qualifies(match.get())) {
                        found = std::move(match);
                    }
                }
                g_array_free(matches, TRUE);
                if (found) {
                    return found;
                }
                continue;
            }
        }
        std::deque<Owned<AtspiAccessible>> queue;
        queue.push_back(std::move(window));
        for (int visited = 0; !queue.empty() && visited < searchedObjects; ++visited) {
            Owned<AtspiAccessible> object = std::move(queue.front());
            queue.pop_front();
            const States states = statesOf(object.get());
            if (!states.showing) {
                continue;
            }
            if (qualifies(object.get())) {
                return object;
            }
            for (auto& child : childrenOf(object.get())) {
                queue.push_back(std::move(child));
            }
        }
    }
    return nullptr;
}

Owned<AtspiAccessible> applicationNamed(const std::string& name)
{
    connectOnce();
    Owned<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return nullptr;
    }
    for (auto& application : childrenOf(desktop.get())) {
        gchar* own = atspi_accessible_get_name(application.get(), nullptr);
        const bool matches = own != nullptr && lowercased(own).find(lowercased(name)) != std::string::npos;
        g_free(own);
        if (matches) {
            return std::move(application);
        }
    }
    return nullptr;
}

// The processes below `root`, deepest first.
std::vector<int> descendantsOf(int root)
{
    std::map<int, std::vector<int>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::ranges::all_of(name, [](unsigned char c) { return std::isdigit(c) != 0; })) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        int parent = 0;
        char state = 0;
        if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2) {
            children[parent].push_back(std::stoi(name));
        }
    }
    std::vector<int> result;
    const std::function<void(int)> visit = [&](int process) {
        for (const int child : children[process]) {
            visit(child);
            result.push_back(child);
        }
    };
    visit(root);
    return result;
}

}  // namespace

std::unique_ptr<RealApplication> RealApplication::start(const RealApplicationSpec& spec)
{
    std::unique_ptr<RealApplication> application(new RealApplication(spec));
    ChildProcess::Options options;
    options.arguments = spec.command;
    options.environment = spec.environment;
    options.mergeStandardError = true;
    application->process_ = ChildProcess::start(options, [](const std::string&) {});
    return application;
}

RealApplication::~RealApplication()
{
    if (!process_ || process_->outputEnded()) {
        return;
    }
    for (const int process : descendantsOf(process_->processIdentifier())) {
        kill(process, SIGTERM);
    }
    process_->signal(SIGTERM);
    if (!process_->waitForExit(5.0)) {
        for (const int process : descendantsOf(process_->processIdentifier())) {
            kill(process, SIGKILL);
        }
        process_->signal(SIGKILL);
        process_->waitForExit(5.0);
    }
}

std::string RealApplication::packageVersion(const std::string& package)
{
    std::string version;
    const std::string command = "dpkg-query -W -f '${Version}' " + package + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            version += buffer;
        }
        pclose(pipe);
    }
    return version;
}

bool RealApplication::isOnAccessibilityBus() const
{
    return !spec_.accessibleName.empty() && applicationNamed(spec_.accessibleName) != nullptr;
}

std::optional<FocusedText> RealApplication::focusedText() const
{
    if (spec_.accessibleName.empty()) {
        return std::nullopt;
    }
    Owned<AtspiAccessible> application = applicationNamed(spec_.accessibleName);
    if (!application) {
        return std::nullopt;
    }
    Owned<AtspiAccessible> object = focusedEditableText(application.get());
    if (!object) {
        return std::nullopt;
    }
    Owned<AtspiText> text(atspi_accessible_get_text_iface(object.get()));
    FocusedText result;
    const gint count = atspi_text_get_character_count(text.get(), nullptr);
    if (gchar* characters = atspi_text_get_text(text.get(), 0, count, nullptr)) {
        result.text = characters;
        g_free(characters);
    }
    result.caretOffset = atspi_text_get_caret_offset(text.get(), nullptr);
    if (result.caretOffset > 0) {
        if (AtspiRect* before = atspi_text_get_character_extents(text.get(), result.caretOffset - 1,
                                                                 ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            if (before->height > 0) {
                result.caret = PixelBox{before->x + before->width, before->y, 1, before->height};
            }
            g_free(before);
        }
    }
    return result;
}

bool RealApplication::waitForFocusedText(double seconds, bool (*accept)(const std::string&))
{
    return waitUntil(
        [&] {
            const auto focused = focusedText();
            return focused && (accept == nullptr || accept(focused->text));
        },
        seconds);
}

bool RealApplication::waitForText(const std::string& text, double seconds)
{
    return waitUntil(
        [&] {
            const auto focused = focusedText();
            return focused && focused->text == text;
        },
        seconds);
}

std::optional<PixelBox> ghostWindowOf(int processIdentifier)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return std::nullopt;
    }
    std::optional<PixelBox> found;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int index = 0; index < count && !found; ++index) {
            char* name = nullptr;
            const bool titled = XFetchName(display, children[index], &name) != 0 && name != nullptr &&
                                std::string(name) == ghostTitle;
            if (name != nullptr) {
                XFree(name);
            }
            XWindowAttributes attributes{};
            if (!titled || XGetWindowAttributes(display, children[index], &attributes) == 0 ||
                attributes.map_state != IsViewable) {
                continue;
            }
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const bool ours = XGetWindowProperty(display, children[index], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                                 &format, &items, &after, &data) == Success &&
                              data != nullptr && items == 1 &&
                              static_cast<int>(*reinterpret_cast<unsigned long*>(data)) == processIdentifier;
            if (data != nullptr) {
                XFree(data);
            }
            if (ours) {
                found = PixelBox{attributes.x, attributes.y, attributes.width, attributes.height};
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    XCloseDisplay(display);
    return found;
}

}  // namespace quillora::testing
