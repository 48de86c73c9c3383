// What one keystroke costs the suggestion coordinator itself on the main thread, with an
// engine that answers at once and fakes for every other service: the key's routing, the
// settle check, scheduling, the generation cycle, validation and presentation of the answer;
// then a typed-through key that advances the visible suggestion. Virtual time stands in for
// every wait, so only the coordinator's own work is measured. Printed: the median and the
// 99th percentile of both. QUILLORA_BENCH_KEYSTROKES sets how many keystrokes of each kind
// are timed (default 2000).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/InstalledServices.h"
#include "platform/linux/LinuxHardwareInfo.h"
#include "platform/linux/LinuxPowerState.h"
#include "support/CoordinatorFixture.h"

namespace {

using namespace quillora;
using testing::CoordinatorFixture;
using testing::ScriptedSuggestionEngine;
using Clock = std::chrono::steady_clock;
using Kind = CapturedInputEvent::Kind;

double microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void print(const char* name, const std::vector<double>& values)
{
    std::printf("  %-40s median %8.1f us   p99 %8.1f us   (%zu keystrokes)\n", name, percentile(values, 0.5),
                percentile(values, 0.99), values.size());
}

// A word of letters that differs for every index (a word with a digit gets no suggestion).
std::string wordFor(int index)
{
    std::string word;
    do {
        word += static_cast<char>('a' + index % 26);
        index /= 26;
    } while (index > 0);
    return word;
}

}  // namespace

int main()
{
    const char* configured = std::getenv("QUILLORA_BENCH_KEYSTROKES");
    const int keystrokes = configured ? std::max(1, std::atoi(configured)) : 2000;

    // The machine's own facts; the fixture installs scripted spelling and language services.
    platform::InstalledServices services;
    services.install<platform::HardwareInfo, platform::LinuxHardwareInfo>();
    services.install<platform::PowerState, platform::LinuxPowerState>();
    CoordinatorFixture fixture(CoordinatorFixture::Options{.precedingText = "Thanks, will send"});
    std::vector<double> cycles;
    std::vector<double> typedThrough;
    cycles.reserve(static_cast<size_t>(keystrokes));
    typedThrough.reserve(static_cast<size_t>(keystrokes));

    for (int index = 0; index < keystrokes; ++index) {
        // A fresh field text each time, so that no earlier suggestion is brought back.
        fixture.field->setText("Thanks, will send the " + wordFor(index));
        fixture.publishField();
        fixture.executor.runAll();
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" quick reply"));

        // The host shows the key at once; the settle check finds it in place.
        fixture.field->type("s");
        Clock::time_point start = Clock::now();
        fixture.press(Kind::textMutation, "s");
        fixture.executor.runAll();
        cycles.push_back(microsecondsSince(start));
        if (!fixture->interaction().activeSession) {
            std::fprintf(stderr, "No suggestion was shown for keystroke %d: %s\n", index,
                         fixture->latestStageMessage.value().c_str());
            return 1;
        }

        fixture.field->type(" ");
        start = Clock::now();
        fixture.press(Kind::textMutation, " ");
        fixture.executor.runAll();
        typedThrough.push_back(microsecondsSince(start));
        if (fixture->interaction().activeSession->consumedCharacterCount != 1) {
            std::fprintf(stderr, "The typed-through key did not advance the suggestion at keystroke %d.\n", index);
            return 1;
        }
    }

    std::printf("Suggestion coordinator, main-thread cost of one keystroke (engine answers at once)\n");
    print("key to visible suggestion", cycles);
    print("typed-through key", typedThrough);
    return 0;
}
