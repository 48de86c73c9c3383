// The full snapshot resolution of the focused field over AT-SPI, on the Qt and the GTK test
// field with 200 and with 10,000 characters before the caret: what one focus change or poll
// costs against a real application. Runs only inside the throwaway desktop:
//
//     tests/support/with-test-desktop.sh build/release/bench/bench_AtspiSnapshotResolution
//
// Argument 0: the toolkit (0 Qt, 1 GTK); argument 1: the characters before the caret. Each
// resolution runs in a read batch of its own, as a poll of the focus tracker does. The counters
// are the median and 95th percentile of one resolution in milliseconds and the number of calls
// into the application per resolution.
//
// Measured on this machine (8 cores shared with other builds, load 21 to 33): Qt 200 characters
// p50 3.2-7.1 ms, p95 8-19 ms, 18 calls; GTK 200 p50 2.5-4.2 ms, p95 8-14 ms, 16 calls; Qt
// 10,000 p50 5.4 ms, 18 calls; GTK 10,000 p50 5.0 ms, 16 calls. Before the resolution stopped
// at a focused field that has every capability, it also read the fields around it: 43 and 47
// calls at 200 characters.
#include <benchmark/benchmark.h>

#include "focus/FocusSnapshotResolver.h"
#include "platform/linux/GLibMainExecutor.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/QtTextMeasurer.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "support/desktop/TestField.h"
#include "support/linux/MainContextWait.h"
#include "support/linux/QtApplicationForTests.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quillora;
using namespace quillora::platform;

void resolveRealField(benchmark::State& state)
{
    if (std::getenv("QUILLORA_TEST_DESKTOP") == nullptr) {
        state.SkipWithError("run inside tests/support/with-test-desktop.sh");
        return;
    }
    testing::ensureQtGuiApplication();
    GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope(executor);
    X11Display display;
    LinuxScreens screens(display);
    LinuxWorkspace workspace(display, executor, LinuxApplicationIdentity("dev.quillora.app.bench"));
    AtspiAccessibility accessibility(executor, workspace, display, screens);
    QtTextMeasurer measurer;
    const FocusPlatformServices services{accessibility, screens, measurer};

    const bool qt = state.range(0) == 0;
    const auto length = state.range(1);
    auto field = testing::TestField::start(qt ? testing::TestFieldToolkit::qt : testing::TestFieldToolkit::gtk);
    field->send("focus single");
    std::string text;
    while (static_cast<std::int64_t>(text.size()) < length) {
        text += "the quick brown fox jumps over the lazy dog ";
    }
    text.resize(static_cast<std::size_t>(length));
    field->send("set single " + text);
    field->send("select single " + std::to_string(length) + " 0");
    if (!field->waitFor([&] { return field->text("single") == text && field->focused() == "single"; }) ||
        !field->sync()) {
        state.SkipWithError("the field did not take the text");
        return;
    }
    std::optional<AccessibilityElement> focused;
    testing::waitUntil([&] {
        const auto value =
            accessibility.attributeValue(accessibility.systemWideElement(), "AXFocusedUIElement").optional();
        focused = value && value->as<AccessibilityElement>() ? std::optional(*value->as<AccessibilityElement>())
                                                             : std::nullopt;
        return focused.has_value();
    });
    const auto application = workspace.runningApplication(field->processIdentifier());
    if (!focused || !application) {
        state.SkipWithError("no focused field");
        return;
    }

    FocusSnapshotResolver resolver;
    std::vector<double> milliseconds;
    const std::size_t callsBefore = accessibility.totalCallCount();
    std::uint64_t sequence = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        {
            Accessibility::ReadBatch batch(accessibility);
            benchmark::DoNotOptimize(resolver.resolve(services, *focused, *application, ++sequence));
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(elapsed);
        milliseconds.push_back(elapsed * 1000);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto percentile = [&](double fraction) {
        return milliseconds[std::min(milliseconds.size() - 1,
                                     static_cast<std::size_t>(fraction * milliseconds.size()))];
    };
    state.counters["p50_ms"] = percentile(0.5);
    state.counters["p95_ms"] = percentile(0.95);
    state.counters["calls"] =
        static_cast<double>(accessibility.totalCallCount() - callsBefore) / static_cast<double>(milliseconds.size());
}

BENCHMARK(resolveRealField)
    ->ArgsProduct({{0, 1}, {200, 10000}})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
