#include "support/RunningProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <system_error>

namespace quillora::testing {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

Clock::time_point deadlineAfter(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment)
{
    int output[2];
    int error[2];
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);

    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentTexts) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : environment) {
        environmentTexts.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : environmentTexts) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const int result = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(error[1]);
    outputFd_ = output[0];
    errorFd_ = error[0];
    if (result != 0) {
        ::close(outputFd_);
        ::close(errorFd_);
        throw std::system_error(result, std::generic_category(), "posix_spawn " + program);
    }
}

RunningProgram::~RunningProgram()
{
    if (!exitStatus_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (outputFd_ >= 0) {
        ::close(outputFd_);
    }
    if (errorFd_ >= 0) {
        ::close(errorFd_);
    }
}

bool RunningProgram::pump(int timeoutMilliseconds)
{
    pollfd fds[2] = {{outputFd_, POLLIN, 0}, {errorFd_, POLLIN, 0}};
    if (outputFd_ < 0 && errorFd_ < 0) {
        return false;
    }
    if (::poll(fds, 2, timeoutMilliseconds) <= 0) {
        return true;
    }
    const auto drain = [](int& fd, short events, std::string& into) {
        if (fd < 0 || events == 0) {
            return;
        }
        char buffer[4096];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            into.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            ::close(fd);
            fd = -1;
        }
    };
    drain(outputFd_, fds[0].revents, output_);
    drain(errorFd_, fds[1].revents, error_);
    return outputFd_ >= 0 || errorFd_ >= 0;
}

bool RunningProgram::waitFor(const std::string& text, const std::string& stream, double timeoutSeconds)
{
    const Clock::time_point deadline = deadlineAfter(timeoutSeconds);
    const std::string& collected = stream == "output" ? output_ : error_;
    while (collected.find(text) == std::string::npos) {
        if (Clock::now() >= deadline || !pump(millisecondsUntil(deadline))) {
            return collected.find(text) != std::string::npos;
        }
    }
    return true;
}

bool RunningProgram::waitForOutput(const std::string& text, double timeoutSeconds)
{
    return waitFor(text, "output", timeoutSeconds);
}

bool RunningProgram::waitForError(const std::string& text, double timeoutSeconds)
{
    return waitFor(text, "error", timeoutSeconds);
}

std::optional<int> RunningProgram::waitForExit(double timeoutSeconds)
{
    if (exitStatus_) {
        return exitStatus_;
    }
    const Clock::time_point deadline = deadlineAfter(timeoutSeconds);
    // The pipes close when the program (and anything it left running with them) ends.
    while (pump(millisecondsUntil(deadline)) && Clock::now() < deadline) {}
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
        pollfd exited{pidfd, POLLIN, 0};
        ::poll(&exited, 1, millisecondsUntil(deadline));
        ::close(pidfd);
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) {
        return std::nullopt;
    }
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus_;
}

void RunningProgram::sendSignal(int signalNumber) const
{
    if (!exitStatus_) {
        ::kill(pid_, signalNumber);
    }
}

}  // namespace quillora::testing
