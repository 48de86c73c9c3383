#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/desktop/ChildProcess.h"

namespace quillora::testing {

// A rectangle in global X pixels as a test field reports it.
struct FieldBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const FieldBox&) const = default;
};

enum class TestFieldToolkit { qt, gtk };

struct TestFieldOptions {
    std::string title = "Quillora test field";
    // WM_CLASS: the instance and the class name.
    std::string instance = "quillora-test-field";
    std::string className = "QuilloraTestField";
    int x = 0;
    int y = 0;
    // The window's width in X pixels; the fields span it.
    int width = 420;
    // NAME=VALUE pairs added to the program's environment.
    std::vector<std::string> environment;
    // The Qt program starts with its accessibility switched on unless a test says otherwise.
    bool qtAccessibility = true;
    // Tab and Shift-Tab never move the focus: a single-line field ignores them, the multi-line
    // one inserts a tab for Tab.
    bool tabStays = false;
};

// A key press as the focused field got it: its X keysym and the moment (the monotonic clock of
// std::chrono::steady_clock, in microseconds).
struct FieldKey {
    unsigned long keysym = 0;
    long long microseconds = 0;
    // The X server's time of the key event, in milliseconds; 0 when the field does not know it.
    std::uint32_t serverMilliseconds = 0;
    // How long the field's main thread had waited for a processor so far (see runQueueWait).
    std::optional<long long> waitedMicroseconds;
};

// How long a thread has waited for a processor so far, in microseconds (the kernel's run-queue
// wait, /proc/PID/task/TID/schedstat); none where the kernel does not tell.
std::optional<long long> runQueueWait(int processIdentifier, int threadIdentifier);

// How long a key took from `typedAt` to the field, in milliseconds, less the time the field
// waited for a processor meanwhile (its wait when the key was typed, `waitedAtTyping`, against
// the one it reported with the key): on a machine whose every core is busy, what the field could
// not run is no time the key was held up on its way.
double keyDelayMilliseconds(const FieldKey& key, long long typedAt, std::optional<long long> waitedAtTyping);

// One of the test desktop's text-field programs (quillora-test-field-qt, -gtk), started by the
// test and followed through its own reports, so that a test sees what the application holds
// without trusting the code under test. The window has a single-line field "single", a
// multi-line field "multi", a password field "password" and a label.
//
// Commands (one line each): focus NAME, set NAME TEXT, select NAME START LENGTH, recreate NAME
// (a new widget in its place), report, quit; GTK only: type-before-caret-read NAME COUNT (the next
// COUNT caret reads over AT-SPI each type an "x" at the caret first). Reports, after every change: "focused NAME"
// ("none" without focus), "text NAME TEXT" (backslash escapes \\ \n \r \t; a password field
// shows one '*' per character), "caret NAME X Y W H" and "frame NAME X Y W H" in global X
// pixels; "key KEYSYM MICROSECONDS SERVER-MILLISECONDS waited=MICROSECONDS [DETAIL]" for every key
// press the window gets (hexadecimal keysym, monotonic clock, 0 for a server time not known, the
// main thread's run-queue wait so far; the GTK field's detail: the key's code, modifiers, group and
// target widget); "ready" once the window is on the screen; "reported" at the end of
// the answer to a report.
//
// Reports arrive while GLib's default main context runs (waitFor()).
class TestField {
public:
    // Starts the program and waits until its window is on the screen; throws when it does
    // not come up within 10 seconds.
    static std::unique_ptr<TestField> start(TestFieldToolkit toolkit, const TestFieldOptions& options = {});
    // Asks the program to quit and waits for it; kills it when it does not go.
    ~TestField();
    TestField(const TestField&) = delete;
    TestField& operator=(const TestField&) = delete;

    void send(const std::string& command);
    // Waits until the program has handled every command sent before (it answers a "report",
    // whose last line is "reported"; a "frame window" line also comes when the window moves);
    // false after 5 seconds.
    bool sync();
    // Runs the main context until the reports satisfy `condition`; false after `seconds`.
    bool waitFor(const std::function<bool()>& condition, double seconds = 5.0);

    // The latest reports.
    std::optional<std::string> focused() const { return focused_; }
    std::optional<std::string> text(const std::string& field) const;
    std::optional<FieldBox> caret(const std::string& field) const;
    std::optional<FieldBox> frame(const std::string& field) const;
    // How many caret reports a field has made so far.
    int caretReportCount(const std::string& field) const;
    // Every key press the window got, in order.
    const std::vector<FieldKey>& keys() const { return keys_; }
    // Every line the program printed, in order.
    const std::vector<std::string>& lines() const { return lines_; }
    bool hasExited() const;
    // The program's process identifier; 0 once it exited.
    int processIdentifier() const;
    // How long the program's main thread has waited for a processor so far (runQueueWait).
    std::optional<long long> runQueueWait() const;

private:
    TestField();
    void receive(const std::string& line);

    std::unique_ptr<ChildProcess> process_;
    std::vector<std::string> lines_;
    bool ready_ = false;
    std::optional<std::string> focused_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, FieldBox> carets_;
    std::map<std::string, FieldBox> frames_;
    std::map<std::string, int> caretCounts_;
    std::vector<FieldKey> keys_;
};

}  // namespace quillora::testing
