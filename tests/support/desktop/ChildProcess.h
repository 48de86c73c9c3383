#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillora::testing {

// A program the test starts, whose output it reads line by line. Lines arrive, and the end of
// the output is noticed, while GLib's default main context runs (waitUntil).
class ChildProcess {
public:
    struct Options {
        // The program and its arguments.
        std::vector<std::string> arguments;
        // NAME=VALUE pairs set in the program's environment (an empty value sets it empty);
        // NAME alone removes it.
        std::vector<std::string> environment;
        // Standard error joins standard output, in order.
        bool mergeStandardError = false;
    };

    // Starts the program, handing each line of its output to `onLine`; throws
    // std::runtime_error when it cannot start.
    static std::unique_ptr<ChildProcess> start(const Options& options, std::function<void(const std::string&)> onLine);
    // Kills the program if it still runs, and waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes to the program's standard input.
    void write(const std::string& text);
    // Whether its output has ended (it exited or closed it).
    bool outputEnded() const { return outputEnded_; }
    // Its process identifier; 0 once it was reaped.
    int processIdentifier() const;
    // Sends it a signal.
    void signal(int number);
    // Waits until it exits, running the main context, for at most `seconds`; false when it still runs.
    bool waitForExit(double seconds);
    // Its exit status once it exited normally; -1 otherwise.
    int exitStatus() const;

private:
    struct Process;

    ChildProcess() = default;

    std::unique_ptr<Process> process_;
    bool outputEnded_ = false;
};

}  // namespace quillora::testing
