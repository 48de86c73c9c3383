#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/UserDefaultsValue.h"
#include "support/TestModelBuilder.h"
#include "support/desktop/ChildProcess.h"

namespace quillora::testing {

struct QuilloraProgramOptions {
    // The program's arguments after its name.
    std::vector<std::string> arguments{"-quillora-debug"};
    // Written to the user-defaults file before the start, in its stored form.
    std::map<std::string, platform::UserDefaultsValue> defaults;
    // Installed where the local runtime looks for its models, under its own file name.
    std::vector<std::filesystem::path> models;
    // NAME=VALUE pairs added to the program's environment (NAME alone removes it).
    std::vector<std::string> environment;
};

// The quillora program started as a user of a fresh account starts it: in the test desktop,
// with a home folder of its own (configuration, data, cache and runtime folders under it),
// the user defaults and the models the test gives already in place. Its standard output and
// error are read line by line while GLib's default main context runs.
class QuilloraProgram {
public:
    // The defaults of a user who finished onboarding and chose the local engine with `model`.
    static std::map<std::string, platform::UserDefaultsValue> localEngineDefaults(const std::filesystem::path& model);

    // Starts the program; throws std::runtime_error when it cannot start.
    static std::unique_ptr<QuilloraProgram> start(const QuilloraProgramOptions& options);
    // Ends the program (SIGTERM, then SIGKILL after 5 s) if it still runs.
    ~QuilloraProgram();
    QuilloraProgram(const QuilloraProgram&) = delete;
    QuilloraProgram& operator=(const QuilloraProgram&) = delete;

    // Every line the program wrote so far, in order.
    const std::vector<std::string>& lines() const { return lines_; }
    // The last lines the program wrote, one per line, for a failure's message.
    std::string tail(std::size_t count) const;
    // How many lines contain `text`.
    std::size_t countLines(const std::string& text) const;
    // Runs the main context until a line containing `text` came; false after `seconds`.
    bool waitForLine(const std::string& text, double seconds);
    // Sends SIGTERM and waits for the exit; its status, or -1 when it had to be killed.
    int terminate();
    int processIdentifier() const { return process_->processIdentifier(); }
    // Whether the program shows its own window titled "Quillora" (as it does where the desktop
    // has no tray host), as the window manager lists it now.
    bool showsItsWindow() const;
    bool hasEnded() const { return process_->outputEnded(); }

    // The program's data folder ("Quillora" in its XDG_DATA_HOME).
    std::filesystem::path dataFolder() const;
    // The prediction diagnostic log in it.
    std::filesystem::path predictionLog() const;
    // How many lines of that log contain `text` (0 while there is no log).
    std::size_t countPredictionLogLines(const std::string& text) const;

private:
    QuilloraProgram() = default;

    TemporaryDirectory home_;
    std::unique_ptr<ChildProcess> process_;
    std::vector<std::string> lines_;
};

}  // namespace quillora::testing
