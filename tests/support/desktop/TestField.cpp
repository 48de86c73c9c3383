#include "support/desktop/TestField.h"

#include "support/linux/MainContextWait.h"

#include <gio/gio.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace quillora::testing {

namespace {

std::string unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '\\' || index + 1 == text.size()) {
            out += text[index];
            continue;
        }
        const char next = text[++index];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
    }
    return out;
}

}  // namespace

struct TestField::Process {
    GSubprocess* subprocess = nullptr;
    GDataInputStream* output = nullptr;
    GCancellable* cancellable = nullptr;
    TestField* owner = nullptr;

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
                    self->owner->exited_ = true;
                    return;
                }
                self->owner->receive(std::string(line, length));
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

TestField::TestField() = default;

std::unique_ptr<TestField> TestField::start(TestFieldToolkit toolkit, const TestFieldOptions& options)
{
    std::unique_ptr<TestField> field(new TestField());
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE));
    // An X11 window, also when this process made its own Qt application offscreen.
    if (toolkit == TestFieldToolkit::qt) {
        g_subprocess_launcher_setenv(launcher, "QT_QPA_PLATFORM", "xcb", TRUE);
    }
    if (toolkit == TestFieldToolkit::qt && options.qtAccessibility) {
        g_subprocess_launcher_setenv(launcher, "QT_ACCESSIBILITY", "1", TRUE);
        g_subprocess_launcher_setenv(launcher, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", TRUE);
    }
    for (const std::string& pair : options.environment) {
        const std::size_t equals = pair.find('=');
        g_subprocess_launcher_setenv(launcher, pair.substr(0, equals).c_str(),
                                     equals == std::string::npos ? "" : pair.substr(equals + 1).c_str(), TRUE);
    }
    const std::string position = std::to_string(options.x) + "," + std::to_string(options.y);
    const char* program = toolkit == TestFieldToolkit::qt ? QUILLORA_TEST_FIELD_QT : QUILLORA_TEST_FIELD_GTK;
    const char* argv[] = {program,
                          "--title",
                          options.title.c_str(),
                          "--instance",
                          options.instance.c_str(),
                          "--class",
                          options.className.c_str(),
                          "--position",
                          position.c_str(),
                          nullptr};
    GError* error = nullptr;
    GSubprocess* subprocess = g_subprocess_launcher_spawnv(launcher, argv, &error);
    g_object_unref(launcher);
    if (subprocess == nullptr) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("TestField: cannot start " + std::string(program) + ": " + message);
    }
    field->process_ = std::make_unique<Process>();
    field->process_->subprocess = subprocess;
    field->process_->output = g_data_input_stream_new(g_subprocess_get_stdout_pipe(subprocess));
    field->process_->cancellable = g_cancellable_new();
    field->process_->owner = field.get();
    field->process_->readNextLine();
    if (!field->waitFor([&] { return field->ready_ || field->exited_; }, 10.0) || !field->ready_) {
        throw std::runtime_error("TestField: " + std::string(program) + " did not show its window");
    }
    return field;
}

TestField::~TestField()
{
    if (!exited_) {
        send("quit");
        if (!waitFor([this] { return exited_; })) {
            g_subprocess_force_exit(process_->subprocess);
        }
    }
    g_subprocess_wait(process_->subprocess, nullptr, nullptr);
}

int TestField::processIdentifier() const
{
    const char* identifier = g_subprocess_get_identifier(process_->subprocess);
    return identifier != nullptr ? std::atoi(identifier) : 0;
}

void TestField::send(const std::string& command)
{
    const std::string line = command + "\n";
    GOutputStream* input = g_subprocess_get_stdin_pipe(process_->subprocess);
    g_output_stream_write_all(input, line.data(), line.size(), nullptr, nullptr, nullptr);
    g_output_stream_flush(input, nullptr, nullptr);
}

bool TestField::sync()
{
    const std::size_t sent = lines_.size();
    send("report");
    return waitFor([&] {
        for (std::size_t index = sent; index < lines_.size(); ++index) {
            if (lines_[index].rfind("frame window ", 0) == 0) {
                return true;
            }
        }
        return false;
    });
}

bool TestField::waitFor(const std::function<bool()>& condition, double seconds)
{
    return waitUntil(condition, seconds);
}

void TestField::receive(const std::string& line)
{
    lines_.push_back(line);
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    if (kind == "ready") {
        ready_ = true;
    } else if (kind == "focused") {
        focused_ = name;
    } else if (kind == "text") {
        const std::size_t start = kind.size() + 1 + name.size() + 1;
        texts_[name] = line.size() >= start ? unescaped(line.substr(start)) : std::string();
    } else if (kind == "caret" || kind == "frame") {
        FieldBox box;
        words >> box.x >> box.y >> box.width >> box.height;
        (kind == "caret" ? carets_ : frames_)[name] = box;
        if (kind == "caret") {
            ++caretCounts_[name];
        }
    }
}

std::optional<std::string> TestField::text(const std::string& field) const
{
    const auto found = texts_.find(field);
    return found == texts_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<FieldBox> TestField::caret(const std::string& field) const
{
    const auto found = carets_.find(field);
    return found == carets_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<FieldBox> TestField::frame(const std::string& field) const
{
    const auto found = frames_.find(field);
    return found == frames_.end() ? std::nullopt : std::optional(found->second);
}

int TestField::caretReportCount(const std::string& field) const
{
    const auto found = caretCounts_.find(field);
    return found == caretCounts_.end() ? 0 : found->second;
}

}  // namespace quillora::testing
