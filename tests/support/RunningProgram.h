#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillora::testing {

// A program started by a test with exactly the environment given, its standard output and
// error collected apart. Waits are bounded by a deadline in real time, since another process
// runs on the real clock; they end as soon as what they wait for happens. The destructor kills
// a program still running (SIGKILL) and reaps it.
class RunningProgram {
public:
    RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until the output so far (standard output, or error) contains `text`; false when
    // the program ended or the deadline passed first.
    bool waitForOutput(const std::string& text, double timeoutSeconds = 60);
    bool waitForError(const std::string& text, double timeoutSeconds = 60);
    // Waits for the program to end and returns its exit status (a signal's number + 128 when
    // a signal ended it); none when the deadline passed first.
    std::optional<int> waitForExit(double timeoutSeconds = 60);
    void sendSignal(int signalNumber) const;

    const std::string& output() const { return output_; }
    const std::string& error() const { return error_; }

private:
    // Reads what is there, waiting at most `timeoutMilliseconds` for something; false once
    // both pipes are closed.
    bool pump(int timeoutMilliseconds);
    bool waitFor(const std::string& text, const std::string& stream, double timeoutSeconds);

    pid_t pid_ = -1;
    int outputFd_ = -1;
    int errorFd_ = -1;
    std::string output_;
    std::string error_;
    std::optional<int> exitStatus_;
};

}  // namespace quillora::testing
