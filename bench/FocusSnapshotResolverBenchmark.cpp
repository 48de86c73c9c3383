// Our own work in one resolution of the focused field of a large simulated web page: the page
// (a web area with 40 sections of 16 elements each, 700 elements in all, and a comment box in
// its eleventh section) has the focus, so the resolution walks its descendants for editable fields, reads
// every candidate, and searches the field's caret. Every accessibility request costs nothing
// here, so the figure is the resolver's and the simulator's own time per capture; a real
// application adds its own time per request on top.
//
// Argument 0: the page itself is focused; argument 1: the comment box is focused (the page is
// then its parent, so the descendant walk runs as well). The "requests" counter is the number of
// accessibility requests one resolution makes.
//
// Measured on this machine (8 cores, shared with other builds): 5.7-10.8 ms per resolution at
// about 6700 and 7200 requests, almost all of it the simulator answering requests (about
// 0.8 us each); the bounded walks (600 descendants, 120 elements for the deep search) keep the
// count fixed however large the page grows.
#include <benchmark/benchmark.h>

#include <string>

#include "focus/FocusSnapshotResolver.h"
#include "support/SimulatedDesktopFixture.h"
#include "support/SimulatedFieldBuilder.h"

namespace {

using namespace quillora;
using ElementId = platform::SimulatedDesktop::ElementId;

void resolveLargeWebPage(benchmark::State& state)
{
    testing::SimulatedDesktopFixture fixture;
    platform::SimulatedDesktop& desktop = fixture.desktop;
    testing::SimulatedFieldBuilder builder(desktop);
    const auto browser = builder.application("Browser", "com.example.browser", {0, 0, 1400, 880});
    const ElementId page = builder.webArea(browser.window, "https://forum.example.com/thread", {0, 40, 1400, 840});

    std::size_t elements = 1;
    std::optional<ElementId> commentBox;
    for (int section = 0; section < 40; ++section) {
        const double top = 40 + 20.0 * section;
        const ElementId group =
            desktop.addElement(page, {"AXGroup", std::nullopt, foundation::Rect{0, top, 1400, 20}, {}});
        ++elements;
        for (int item = 0; item < 15; ++item) {
            const std::string role = item % 3 == 0 ? "AXLink" : "AXStaticText";
            desktop.addElement(group, {role,
                                       std::nullopt,
                                       foundation::Rect{20.0 * item, top, 18, 18},
                                       {{"AXValue", "item " + std::to_string(item)}}});
            ++elements;
        }
        if (section == 10) {
            commentBox = builder.textField(group, {.kind = platform::SimulatedTextFieldKind::multiLine,
                                                   .frame = {100, 600, 800, 120},
                                                   .text = "Thanks for the write-up.\n\nOne question about",
                                                   .attributes = {{"AXDescription", "Write a reply"}}});
            ++elements;
        }
    }
    while (elements <= 700) {
        desktop.addElement(page, {"AXStaticText", std::nullopt, std::nullopt, {{"AXValue", "footer"}}});
        ++elements;
    }

    const ElementId focused = state.range(0) == 0 ? page : *commentBox;
    desktop.focus(focused);
    const FocusPlatformServices services{fixture.accessibility, fixture.screens, fixture.measurer};
    const FocusSnapshotResolver resolver;
    platform::RunningApplication application;
    application.localizedName = "Browser";
    application.bundleIdentifier = "com.example.browser";
    application.processIdentifier = browser.process;
    const platform::AccessibilityElement handle = fixture.handle(focused);

    std::uint64_t sequence = 0;
    fixture.accessibility.resetRequestCounts();
    resolver.resolve(services, handle, application, ++sequence);
    state.counters["requests"] = static_cast<double>(fixture.accessibility.requestCount());
    for (auto _ : state) {
        FocusSnapshot snapshot = resolver.resolve(services, handle, application, ++sequence);
        benchmark::DoNotOptimize(snapshot);
        if (!snapshot.capability.isSupported()) {
            state.SkipWithError(("the comment box did not resolve: " + snapshot.capability.reason()).c_str());
            break;
        }
    }
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(resolveLargeWebPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
