#include "support/desktop/ChildProcess.h"

#include "support/linux/MainContextWait.h"

#include <gio/gio.h>

#include <cstdlib>
#include <stdexcept>

namespace quillora::testing {

struct ChildProcess::Process {
    GSubprocess* subprocess = nullptr;
    GDataInputStream* output = nullptr;
    GCancellable* cancellable = nullptr;
    ChildProcess* owner = nullptr;
    std::function<void(const std::string&)> onLine;
    bool exited = false;
    bool waiting = false;

    void readNextLine()
    {
        g_data_input_stream_read_line_async(
            output, G_PRIORITY_DEFAULT, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                GError* error = nullptr;
                gsize length = 0;
                char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, &error);
                if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                    g_error_free(error);
                    return;  // the process record is gone
                }
                auto* self = static_cast<Process*>(data);
                if (line == nullptr) {
                    if (error != nullptr) {
                        g_error_free(error);
                    }
                    self->owner->outputEnded_ = true;
                    return;
                }
                self->onLine(std::string(line, length));
                g_free(line);
                self->readNextLine();
            },
            this);
    }

    ~Process()
    {
        g_cancellable_cancel(cancellable);
        // The cancelled read reports from the main context; let it, before its data goes.
        while (g_main_context_iteration(nullptr, FALSE)) {}
        g_object_unref(output);
        g_object_unref(subprocess);
        g_object_unref(cancellable);
    }
};

std::unique_ptr<ChildProcess> ChildProcess::start(const Options& options,
                                                  std::function<void(const std::string&)> onLine)
{
    std::unique_ptr<ChildProcess> child(new ChildProcess());
    auto flags = static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    if (options.mergeStandardError) {
        flags = static_cast<GSubprocessFlags>(flags | G_SUBPROCESS_FLAGS_STDERR_MERGE);
    }
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
    for (const std::string& pair : options.environment) {
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos) {
            g_subprocess_launcher_unsetenv(launcher, pair.c_str());
        } else {
            g_subprocess_launcher_setenv(launcher, pair.substr(0, equals).c_str(), pair.substr(equals + 1).c_str(),
                                         TRUE);
        }
    }
    std::vector<const char*> arguments;
    for (const std::string& argument : options.arguments) {
        arguments.push_back(argument.c_str());
    }
    arguments.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* subprocess = g_subprocess_launcher_spawnv(launcher, arguments.data(), &error);
    g_object_unref(launcher);
    if (subprocess == nullptr) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot start " + options.arguments.front() + ": " + message);
    }
    child->process_ = std::make_unique<Process>();
    child->process_->subprocess = subprocess;
    child->process_->output = g_data_input_stream_new(g_subprocess_get_stdout_pipe(subprocess));
    child->process_->cancellable = g_cancellable_new();
    child->process_->owner = child.get();
    child->process_->onLine = std::move(onLine);
    child->process_->readNextLine();
    return child;
}

ChildProcess::~ChildProcess()
{
    if (g_subprocess_get_identifier(process_->subprocess) != nullptr) {
        g_subprocess_force_exit(process_->subprocess);
    }
    g_subprocess_wait(process_->subprocess, nullptr, nullptr);
}

void ChildProcess::write(const std::string& text)
{
    GOutputStream* input = g_subprocess_get_stdin_pipe(process_->subprocess);
    g_output_stream_write_all(input, text.data(), text.size(), nullptr, nullptr, nullptr);
    g_output_stream_flush(input, nullptr, nullptr);
}

int ChildProcess::processIdentifier() const
{
    const char* identifier = g_subprocess_get_identifier(process_->subprocess);
    return identifier != nullptr ? std::atoi(identifier) : 0;
}

void ChildProcess::signal(int number) { g_subprocess_send_signal(process_->subprocess, number); }

bool ChildProcess::waitForExit(double seconds)
{
    Process* process = process_.get();
    if (!process->exited && !process->waiting) {
        process->waiting = true;
        g_subprocess_wait_async(
            process->subprocess, process->cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                GError* error = nullptr;
                g_subprocess_wait_finish(G_SUBPROCESS(source), result, &error);
                if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                    g_error_free(error);
                    return;  // the process record is gone
                }
                g_clear_error(&error);
                static_cast<Process*>(data)->exited = true;
            },
            process);
    }
    return waitUntil([process] { return process->exited; }, seconds);
}

int ChildProcess::exitStatus() const
{
    if (g_subprocess_get_identifier(process_->subprocess) != nullptr ||
        !g_subprocess_get_if_exited(process_->subprocess)) {
        return -1;
    }
    return g_subprocess_get_exit_status(process_->subprocess);
}

}  // namespace quillora::testing
