#include "support/desktop/TestField.h"

#include "support/linux/MainContextWait.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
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

TestField::TestField() = default;

std::unique_ptr<TestField> TestField::start(TestFieldToolkit toolkit, const TestFieldOptions& options)
{
    std::unique_ptr<TestField> field(new TestField());
    const char* program = toolkit == TestFieldToolkit::qt ? QUILLORA_TEST_FIELD_QT : QUILLORA_TEST_FIELD_GTK;
    ChildProcess::Options process;
    process.arguments = {
        program,           "--title",        options.title,
        "--instance",      options.instance, "--class",
        options.className, "--position",     std::to_string(options.x) + "," + std::to_string(options.y)};
    process.arguments.insert(process.arguments.end(), {"--width", std::to_string(options.width)});
    if (options.tabStays) {
        process.arguments.insert(process.arguments.end(), {"--tab-stays", "yes"});
    }
    // An X11 window, also when this process made its own Qt application offscreen.
    if (toolkit == TestFieldToolkit::qt) {
        process.environment.push_back("QT_QPA_PLATFORM=xcb");
    }
    if (toolkit == TestFieldToolkit::qt && options.qtAccessibility) {
        process.environment.push_back("QT_ACCESSIBILITY=1");
        process.environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    }
    for (const std::string& pair : options.environment) {
        process.environment.push_back(pair.find('=') == std::string::npos ? pair + "=" : pair);
    }
    try {
        field->process_ =
            ChildProcess::start(process, [raw = field.get()](const std::string& line) { raw->receive(line); });
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("TestField: ") + error.what());
    }
    if (!field->waitFor([&] { return field->ready_ || field->process_->outputEnded(); }, 10.0) || !field->ready_) {
        throw std::runtime_error("TestField: " + std::string(program) + " did not show its window");
    }
    return field;
}

TestField::~TestField()
{
    if (!process_->outputEnded()) {
        send("quit");
        process_->waitForExit(5.0);
    }
}

int TestField::processIdentifier() const { return process_->processIdentifier(); }

std::optional<long long> TestField::runQueueWait() const
{
    const int process = processIdentifier();
    return process != 0 ? testing::runQueueWait(process, process) : std::nullopt;
}

std::optional<long long> runQueueWait(int processIdentifier, int threadIdentifier)
{
    std::ifstream schedstat("/proc/" + std::to_string(processIdentifier) + "/task/" + std::to_string(threadIdentifier) +
                            "/schedstat");
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (!(schedstat >> running >> waiting)) {
        return std::nullopt;
    }
    return static_cast<long long>(waiting / 1000);
}

double keyDelayMilliseconds(const FieldKey& key, long long typedAt, std::optional<long long> waitedAtTyping)
{
    const long long waited =
        key.waitedMicroseconds && waitedAtTyping ? std::max(*key.waitedMicroseconds - *waitedAtTyping, 0LL) : 0;
    return static_cast<double>(key.microseconds - typedAt - waited) / 1000.0;
}

bool TestField::hasExited() const { return process_->outputEnded(); }

void TestField::send(const std::string& command) { process_->write(command + "\n"); }

bool TestField::sync()
{
    const std::size_t sent = lines_.size();
    send("report");
    return waitFor([&] {
        for (std::size_t index = sent; index < lines_.size(); ++index) {
            if (lines_[index] == "reported") {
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
    } else if (kind == "key") {
        FieldKey key;
        key.keysym = std::stoul(name, nullptr, 16);
        words >> key.microseconds >> key.serverMilliseconds;
        for (std::string detail; words >> detail;) {
            if (detail.starts_with("waited=") && detail != "waited=-1") {
                key.waitedMicroseconds = std::stoll(detail.substr(7));
            }
        }
        keys_.push_back(key);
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
