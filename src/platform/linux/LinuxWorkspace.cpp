#include "platform/linux/LinuxWorkspace.h"

#include "foundation/DebugLog.h"
#include "foundation/Files.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quillora::platform {

namespace {

void log(const std::string& line)
{
    if (foundation::isDebugLogEnabled()) {
        foundation::writeDebugLine("[LinuxWorkspace] " + line);
    }
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// The keys of one group of a desktop-entry style file ("[Desktop Entry]", "[Application]").
std::map<std::string, std::string> keyFileGroup(const std::string& text, std::string_view group)
{
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        if (line.starts_with('[')) {
            inGroup = line == "[" + std::string(group) + "]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inGroup || line.starts_with('#') || equals == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        std::string value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(' '));
        keys.emplace(std::move(key), std::move(value));
    }
    return keys;
}

std::map<std::string, std::string> desktopEntry(const std::filesystem::path& path)
{
    const auto text = readWholeFile(path);
    return text ? keyFileGroup(*text, "Desktop Entry") : std::map<std::string, std::string>{};
}

// The folders that hold desktop files, the user's first.
std::vector<std::filesystem::path> applicationFolders()
{
    std::vector<std::filesystem::path> folders{foundation::files::dataDirectory() / "applications"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share");
    std::string dir;
    while (std::getline(list, dir, ':')) {
        if (!dir.empty()) {
            folders.push_back(std::filesystem::path(dir) / "applications");
        }
    }
    return folders;
}

// The installed desktop file of an id ("org.kde.konsole"; a subfolder "kde/x" gives "kde-x").
std::optional<std::filesystem::path> desktopFilePath(const std::string& id)
{
    for (const auto& folder : applicationFolders()) {
        std::error_code error;
        const auto path = folder / (id + ".desktop");
        if (std::filesystem::is_regular_file(path, error)) {
            return path;
        }
    }
    return std::nullopt;
}

// Name[lang_COUNTRY@MODIFIER], Name[lang_COUNTRY], Name[lang@MODIFIER], Name[lang], Name.
std::optional<std::string> localizedName(const std::map<std::string, std::string>& entry)
{
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    std::string modifier;
    if (const std::size_t at = locale.find('@'); at != std::string::npos) {
        modifier = locale.substr(at);
        locale.erase(at);
    }
    locale = locale.substr(0, locale.find('.'));
    const std::string language = locale.substr(0, locale.find('_'));
    std::vector<std::string> keys;
    if (!locale.empty() && locale != "C" && locale != "POSIX") {
        keys = {"Name[" + locale + modifier + "]", "Name[" + locale + "]", "Name[" + language + modifier + "]",
                "Name[" + language + "]"};
    }
    keys.emplace_back("Name");
    for (const auto& key : keys) {
        if (const auto found = entry.find(key); found != entry.end() && !found->second.empty()) {
            return found->second;
        }
    }
    return std::nullopt;
}

// The value of one variable of a process's environment.
std::optional<std::string> environmentValue(const std::string& environ, std::string_view name)
{
    std::size_t start = 0;
    while (start < environ.size()) {
        std::size_t end = environ.find('\0', start);
        if (end == std::string::npos) {
            end = environ.size();
        }
        const std::string_view entry(environ.data() + start, end - start);
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return std::string(entry.substr(name.size() + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::filesystem::path processFolder(ProcessIdentifier pid) { return "/proc/" + std::to_string(pid); }

// Clock ticks since boot when the process started; processes of the same boot compare.
std::optional<unsigned long long> startTime(ProcessIdentifier pid)
{
    const auto stat = readWholeFile(processFolder(pid) / "stat");
    if (!stat) {
        return std::nullopt;
    }
    // The command name in parentheses may hold spaces and parentheses: fields follow the last ')'.
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat->substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            return std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    return std::nullopt;
}

}  // namespace

struct LinuxWorkspace::Notices {
    foundation::PassthroughSubject<RunningApplication> activations;
    foundation::PassthroughSubject<std::monostate> wakes;
};

// logind's PrepareForSleep on the system bus, reached without blocking the main thread.
struct LinuxWorkspace::SleepWatch {
    SleepWatch(foundation::MainExecutor& executor, std::weak_ptr<Notices> notices)
        : executor(executor), notices(std::move(notices))
    {
        g_bus_get(G_BUS_TYPE_SYSTEM, cancellable, &SleepWatch::connected, this);
    }
    ~SleepWatch()
    {
        g_cancellable_cancel(cancellable);
        if (connection != nullptr) {
            g_dbus_connection_signal_unsubscribe(connection, subscription);
            g_object_unref(connection);
        }
        g_object_unref(cancellable);
    }
    SleepWatch(const SleepWatch&) = delete;
    SleepWatch& operator=(const SleepWatch&) = delete;

    static void connected(GObject*, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (bus == nullptr) {
            // A cancelled request belongs to a watch that is gone.
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                log(std::string("no system bus, so no wake notices: ") + error->message);
            }
            g_error_free(error);
            return;
        }
        auto* watch = static_cast<SleepWatch*>(data);
        watch->connection = bus;
        watch->subscription = g_dbus_connection_signal_subscribe(
            bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
            "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &SleepWatch::signalled, watch, nullptr);
    }

    static void signalled(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
            return;
        }
        gboolean sleeping = TRUE;
        g_variant_get(parameters, "(b)", &sleeping);
        if (sleeping) {
            return;
        }
        auto* watch = static_cast<SleepWatch*>(data);
        watch->executor.post([notices = watch->notices] {
            if (auto alive = notices.lock()) {
                alive->wakes.send(std::monostate{});
            }
        });
    }

    foundation::MainExecutor& executor;
    std::weak_ptr<Notices> notices;
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* connection = nullptr;
    guint subscription = 0;
};

LinuxWorkspace::LinuxWorkspace(X11Display& display, foundation::MainExecutor& executor,
                               LinuxApplicationIdentity identity)
    : display_(display), executor_(executor), identity_(std::move(identity)), windows_(display),
      notices_(std::make_shared<Notices>())
{
    lastFrontmost_ = frontmostProcess();
    activeWindowWatch_ = std::make_unique<X11ActiveWindowWatch>(display_, executor_, [this] { checkActivation(); });
    sleepWatch_ = std::make_unique<SleepWatch>(executor_, notices_);
}

LinuxWorkspace::~LinuxWorkspace() = default;

void LinuxWorkspace::checkActivation()
{
    const auto frontmost = frontmostProcess();
    if (frontmost == lastFrontmost_) {
        return;
    }
    lastFrontmost_ = frontmost;
    if (!frontmost) {
        return;
    }
    const auto application = runningApplication(*frontmost);
    if (!application) {
        return;
    }
    executor_.post([notices = std::weak_ptr<Notices>(notices_), application = *application] {
        if (auto alive = notices.lock()) {
            alive->activations.send(application);
        }
    });
}

std::optional<ProcessIdentifier> LinuxWorkspace::frontmostProcess()
{
    const auto window = windows_.activeWindow();
    return window ? windows_.owner(*window) : std::nullopt;
}

std::map<ProcessIdentifier, std::vector<XWindowId>> LinuxWorkspace::windowsByProcess()
{
    std::map<ProcessIdentifier, std::vector<XWindowId>> result;
    for (const XWindowId window : windows_.frontToBack()) {
        if (const auto owner = windows_.owner(window)) {
            result[*owner].push_back(window);
        }
    }
    return result;
}

std::optional<std::string> LinuxWorkspace::desktopFileOfClass(const std::string& instance, const std::string& className)
{
    const auto key = std::make_pair(instance, className);
    if (const auto known = desktopFilesByClass_.find(key); known != desktopFilesByClass_.end()) {
        return known->second;
    }
    std::optional<std::string> found;
    for (const auto& folder : applicationFolders()) {
        std::error_code error;
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end && !found;
             entry.increment(error)) {
            const auto& path = entry->path();
            if (path.extension() != ".desktop") {
                continue;
            }
            const std::string id = path.stem().string();
            const auto wmClass = desktopEntry(path)["StartupWMClass"];
            if ((!wmClass.empty() && (wmClass == className || wmClass == instance)) || id == instance ||
                id == className) {
                found = id;
            }
        }
        if (found) {
            break;
        }
    }
    desktopFilesByClass_[key] = found;
    return found;
}

LinuxProcessFacts LinuxWorkspace::processFacts(ProcessIdentifier processIdentifier, std::optional<XWindowId> window)
{
    LinuxProcessFacts facts;
    facts.isThisProcess = processIdentifier == getpid();
    const auto folder = processFolder(processIdentifier);
    struct stat status {};
    // Another user's environment is neither readable nor to be trusted.
    if (::stat(folder.c_str(), &status) == 0 && status.st_uid == getuid()) {
        if (const auto environ = readWholeFile(folder / "environ")) {
            const auto launchedBy = environmentValue(*environ, "GIO_LAUNCHED_DESKTOP_FILE_PID");
            // A program started from a launched one inherits the variable; only the launched
            // process itself is named by it.
            if (!launchedBy || *launchedBy == std::to_string(processIdentifier)) {
                facts.launchedDesktopFile = environmentValue(*environ, "GIO_LAUNCHED_DESKTOP_FILE");
            }
        }
        if (const auto info = readWholeFile(folder / "root/.flatpak-info")) {
            if (auto name = keyFileGroup(*info, "Application")["name"]; !name.empty()) {
                facts.flatpakApplication = std::move(name);
            }
        }
    }
    facts.cgroup = readWholeFile(folder / "cgroup");
    if (window) {
        facts.gtkApplicationId = display_.readUtf8String(*window, "_GTK_APPLICATION_ID");
        facts.kdeDesktopFile = display_.readUtf8String(*window, "_KDE_NET_WM_DESKTOP_FILE");
        if (const auto wmClass = display_.readStrings(*window, "WM_CLASS"); wmClass && wmClass->size() >= 2) {
            facts.wmClassInstance = (*wmClass)[0];
            facts.wmClassName = (*wmClass)[1];
            facts.wmClassDesktopFile = desktopFileOfClass((*wmClass)[0], (*wmClass)[1]);
        }
    }
    return facts;
}

ActivationPolicy LinuxWorkspace::activationPolicy(const std::vector<XWindowId>& windows)
{
    if (windows.empty()) {
        return ActivationPolicy::prohibited;
    }
    const bool regular = std::ranges::any_of(windows, [&](XWindowId window) {
        return !windows_.hasType(window, "_NET_WM_WINDOW_TYPE_UTILITY") &&
               !windows_.hasType(window, "_NET_WM_WINDOW_TYPE_DOCK") &&
               !windows_.hasState(window, "_NET_WM_STATE_SKIP_TASKBAR");
    });
    return regular ? ActivationPolicy::regular : ActivationPolicy::accessory;
}

RunningApplication LinuxWorkspace::application(ProcessIdentifier processIdentifier,
                                               const std::vector<XWindowId>& windows)
{
    const std::optional<XWindowId> window = windows.empty() ? std::nullopt : std::optional(windows.front());
    const LinuxProcessFacts facts = processFacts(processIdentifier, window);
    RunningApplication application;
    application.processIdentifier = processIdentifier;
    application.bundleIdentifier = identity_.bundleIdentifier(facts);
    application.activationPolicy = activationPolicy(windows);
    if (const auto linuxIdentifier = LinuxApplicationIdentity::linuxIdentifier(facts)) {
        const auto path = facts.launchedDesktopFile && !facts.launchedDesktopFile->empty()
                              ? std::optional<std::filesystem::path>(*facts.launchedDesktopFile)
                              : desktopFilePath(*linuxIdentifier);
        if (path) {
            application.localizedName = localizedName(desktopEntry(*path));
        }
    }
    if (!application.localizedName && facts.wmClassName) {
        application.localizedName = facts.wmClassName;
    }
    std::error_code error;
    const auto executable = std::filesystem::read_symlink(processFolder(processIdentifier) / "exe", error);
    if (!error && executable.has_parent_path()) {
        application.bundleLocation = executable.parent_path().string();
    }
    return application;
}

std::optional<RunningApplication> LinuxWorkspace::frontmostApplication()
{
    const auto window = windows_.activeWindow();
    if (!window) {
        // A server too busy to answer in time has not said that no window is active: taken for
        // "none", it would make the user seem to leave the field, and drop the suggestion under
        // way, whenever the desktop is busy. The application last seen in front stays so until
        // the server answers.
        if (frontmost_ && !display_.isResponsive()) {
            return frontmost_->application;
        }
        return std::nullopt;
    }
    // Describing an application reads its windows, its process and its desktop entry: once per
    // active window, then again only when the description may have grown old.
    const double now = executor_.uptime();
    if (frontmost_ && frontmost_->window == *window && now < frontmost_->until) {
        return frontmost_->application;
    }
    const auto pid = windows_.owner(*window);
    if (!pid) {
        frontmost_.reset();
        return std::nullopt;
    }
    // The active window first: it tells best who the application is, even before the window
    // manager lists it (a window just mapped; an id that the window manager still named as
    // active for a window of the same id that closed).
    std::vector<XWindowId> windows = windowsByProcess()[*pid];
    std::erase(windows, *window);
    windows.insert(windows.begin(), *window);
    RunningApplication described = application(*pid, windows);
    const double lifetime = described.bundleIdentifier ? frontmostLifetime : unnamedFrontmostLifetime;
    frontmost_ = Frontmost{*window, described, now + lifetime};
    return described;
}

std::vector<RunningApplication> LinuxWorkspace::runningApplications()
{
    auto byProcess = windowsByProcess();
    std::vector<std::pair<unsigned long long, ProcessIdentifier>> order;
    for (const auto& [pid, windows] : byProcess) {
        order.emplace_back(startTime(pid).value_or(~0ULL), pid);
    }
    std::ranges::sort(order);
    std::vector<RunningApplication> result;
    for (const auto& [started, pid] : order) {
        result.push_back(application(pid, byProcess[pid]));
    }
    return result;
}

std::optional<RunningApplication> LinuxWorkspace::runningApplication(ProcessIdentifier processIdentifier)
{
    auto byProcess = windowsByProcess();
    const auto windows = byProcess.find(processIdentifier);
    if (windows == byProcess.end()) {
        // A process without client windows still runs; it cannot be made frontmost.
        if (::kill(processIdentifier, 0) != 0 && errno != EPERM) {
            return std::nullopt;
        }
        return application(processIdentifier, {});
    }
    return application(processIdentifier, windows->second);
}

std::vector<RunningApplication> LinuxWorkspace::runningApplications(std::string_view bundleIdentifier)
{
    auto all = runningApplications();
    std::erase_if(all, [&](const RunningApplication& app) { return app.bundleIdentifier != bundleIdentifier; });
    return all;
}

foundation::Publisher<RunningApplication> LinuxWorkspace::didActivateApplication()
{
    return notices_->activations.publisher();
}

foundation::Publisher<std::monostate> LinuxWorkspace::didWake() { return notices_->wakes.publisher(); }

bool LinuxWorkspace::terminate(ProcessIdentifier processIdentifier)
{
    log("refused to ask process " + std::to_string(processIdentifier) + " to quit");
    return false;
}

bool LinuxWorkspace::forceTerminate(ProcessIdentifier processIdentifier)
{
    log("refused to end process " + std::to_string(processIdentifier));
    return false;
}

}  // namespace quillora::platform
