#include "support/desktop/QuilloraProgram.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/linux/JsonFileUserDefaults.h"
#include "support/linux/MainContextWait.h"

namespace quillora::testing {

namespace {

// Folders under the program's home, as a fresh account has them.
constexpr const char* configFolder = "config";
constexpr const char* dataFolderName = "data";

}  // namespace

std::map<std::string, platform::UserDefaultsValue> QuilloraProgram::localEngineDefaults(
    const std::filesystem::path& model)
{
    return {{"onboardingCompleted", true},
            {"selectedSuggestionEngine", std::string("llamaOpenSource")},
            {"selectedRuntimeModelFilename", model.filename().string()}};
}

std::unique_ptr<QuilloraProgram> QuilloraProgram::start(const QuilloraProgramOptions& options)
{
    std::unique_ptr<QuilloraProgram> program(new QuilloraProgram());
    const std::filesystem::path home = program->home_.path();
    for (const char* folder : {configFolder, dataFolderName, "cache", "runtime"}) {
        std::filesystem::create_directories(home / folder);
    }
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    {
        platform::JsonFileUserDefaults defaults(home / configFolder / "Quillora" / "defaults.json");
        for (const auto& [key, value] : options.defaults) {
            defaults.set(key, value);
        }
        if (!defaults.flush()) {
            throw std::runtime_error("QuilloraProgram: the user defaults could not be written");
        }
    }
    const std::filesystem::path models = program->dataFolder() / "LlamaRuntime";
    std::filesystem::create_directories(models);
    for (const std::filesystem::path& model : options.models) {
        std::filesystem::copy_file(model, models / model.filename(), std::filesystem::copy_options::overwrite_existing);
    }

    ChildProcess::Options process;
    process.arguments = {QUILLORA_PROGRAM};
    process.arguments.insert(process.arguments.end(), options.arguments.begin(), options.arguments.end());
    process.environment = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / configFolder).string(),
                           "XDG_DATA_HOME=" + (home / dataFolderName).string(),
                           "XDG_CACHE_HOME=" + (home / "cache").string(),
                           "XDG_RUNTIME_DIR=" + (home / "runtime").string(), "QT_QPA_PLATFORM=xcb",
                           // The scale follows the test desktop, whatever the test process set for itself.
                           "QT_SCALE_FACTOR",
                           // A user's program, not one under the test harness.
                           "XCTestConfigurationFilePath"};
    process.environment.insert(process.environment.end(), options.environment.begin(), options.environment.end());
    process.mergeStandardError = true;
    program->process_ =
        ChildProcess::start(process, [raw = program.get()](const std::string& line) { raw->lines_.push_back(line); });
    return program;
}

QuilloraProgram::~QuilloraProgram()
{
    if (process_ && !process_->outputEnded()) {
        terminate();
    }
}

std::size_t QuilloraProgram::countLines(const std::string& text) const
{
    return static_cast<std::size_t>(
        std::ranges::count_if(lines_, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

std::string QuilloraProgram::tail(std::size_t count) const
{
    std::string text;
    for (std::size_t index = lines_.size() > count ? lines_.size() - count : 0; index < lines_.size(); ++index) {
        text += lines_[index] + "\n";
    }
    return text;
}

bool QuilloraProgram::waitForLine(const std::string& text, double seconds)
{
    return waitUntil([&] { return countLines(text) > 0; }, seconds);
}

int QuilloraProgram::terminate()
{
    process_->signal(SIGTERM);
    if (!process_->waitForExit(5.0)) {
        process_->signal(SIGKILL);
        process_->waitForExit(5.0);
        return -1;
    }
    return process_->exitStatus();
}

bool QuilloraProgram::showsItsWindow() const
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    // One property of a window: its items, as XGetWindowProperty gives them; empty for none.
    const auto property = [display](Window window, const char* name, Atom type) {
        Atom actualType = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actualType,
                               &format, &items, &after, &data) == Success &&
            data != nullptr) {
            value.assign(reinterpret_cast<const char*>(data), format == 32 ? items * sizeof(long) : items);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return value;
    };
    const std::string clients = property(DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW);
    bool shown = false;
    for (std::size_t at = 0; at + sizeof(long) <= clients.size() && !shown; at += sizeof(long)) {
        Window window = 0;
        std::memcpy(&window, clients.data() + at, sizeof(long));
        const std::string pid = property(window, "_NET_WM_PID", XA_CARDINAL);
        long owner = 0;
        if (pid.size() >= sizeof(long)) {
            std::memcpy(&owner, pid.data(), sizeof(long));
        }
        shown = owner == processIdentifier() &&
                property(window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False)) == "Quillora";
    }
    XCloseDisplay(display);
    return shown;
}

std::filesystem::path QuilloraProgram::dataFolder() const { return home_.path() / dataFolderName / "Quillora"; }

std::filesystem::path QuilloraProgram::predictionLog() const { return dataFolder() / "Logs" / "predictions.log"; }

std::size_t QuilloraProgram::countPredictionLogLines(const std::string& text) const
{
    std::ifstream in(predictionLog());
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

}  // namespace quillora::testing
