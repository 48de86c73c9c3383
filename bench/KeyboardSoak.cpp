// The user's keyboard through the real quillora program over a long day of typing (run it
// through bench/keyboard_soak, which starts the test desktop with openbox): the soak of the
// keyboard desktop test with ten thousand keys by default, into the GTK and Qt test fields.
// Printed: the keys typed and the accept keys by outcome (inserted the chunk the ghost panel
// showed, heard over AT-SPI; passed to the field; swallowed, by the program's reason, and how
// many of them at a ghost on the screen), keys lost, wrong texts (a field changed otherwise than
// the user's keys and the chunks shown make), accepts that wrote another text than shown, the
// longest keyboard freeze (typing a key to its field getting it), keys later than 100 ms, and
// the keystroke-to-ghost p50 and p95 over the characters after which a ghost appeared before
// the next key.
//
//     KeyboardSoak [--keys N] [--seed N] [--program-log FILE]   FILE: the program's whole output

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/BigramTestModel.h"
#include "support/desktop/KeyboardSoak.h"
#include "support/desktop/QuilloraProgram.h"
#include "support/linux/MainContextWait.h"

namespace {

using namespace quillora;

double percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

int run(int keys, unsigned int seed, const std::string& programLog)
{
    if (std::getenv("QUILLORA_TEST_DESKTOP") == nullptr) {
        std::fprintf(stderr,
                     "runs only inside tests/support/with-test-desktop.sh --wm --keyring locked (bench/keyboard_soak "
                     "starts it)\n");
        return 2;
    }
    std::printf("Processors: %u; %d keys, seed %u\n", std::thread::hardware_concurrency(), keys, seed);
    testing::QuilloraProgramOptions options;
    options.arguments = {"-quillora-debug", "-quillora-private-diagnostics"};
    options.defaults = testing::QuilloraProgram::localEngineDefaults(testing::bigramTestModel());
    options.models = {testing::bigramTestModel()};
    const std::unique_ptr<testing::QuilloraProgram> program = testing::QuilloraProgram::start(options);
    // No tray host: the program shows its own window.
    if (!testing::waitUntil([&] { return program->showsItsWindow() || program->hasEnded(); }, 10.0) ||
        program->hasEnded()) {
        std::fprintf(stderr, "The program did not start:\n%s", program->tail(40).c_str());
        return 1;
    }
    testing::KeyboardSoakOptions soak;
    soak.keys = keys;
    soak.seed = seed;
    const testing::KeyboardSoakResult result = testing::runKeyboardSoak(*program, soak);

    std::printf("Keys typed: %d\n%s", result.keysTyped, result.outcomeSummary().c_str());
    std::printf("Keys lost: %d\n", result.lostKeys);
    const auto list = [](const char* title, const std::vector<std::string>& lines) {
        std::printf("%s: %zu\n", title, lines.size());
        for (const std::string& line : lines) {
            std::printf("  %s\n", line.c_str());
        }
    };
    list("Wrong texts", result.wrongTexts);
    list("Accepts that wrote another text than shown", result.wrongAccepts);
    list("Accept keys swallowed at a ghost on the screen", result.swallowedAtGhost);
    list("Accept keys the program told nothing of", result.untoldAcceptKeys);
    std::printf("Longest keyboard freeze: %.1f ms; keys later than %.0f ms: %zu\n", result.longestKeyDelayMilliseconds,
                soak.keyDeadlineMilliseconds, result.lateKeys.size());
    for (std::size_t index = 0; index < std::min<std::size_t>(result.lateKeys.size(), 10); ++index) {
        std::printf("  %s\n", result.lateKeys[index].c_str());
    }
    std::printf("Keystroke to ghost: p50 %.0f ms, p95 %.0f ms over %zu ghosts\n",
                percentile(result.keyToGhostMilliseconds, 0.5), percentile(result.keyToGhostMilliseconds, 0.95),
                result.keyToGhostMilliseconds.size());
    if (!result.passed()) {
        std::printf("--- the keys\n%s", result.transcript.c_str());
    }
    if (!programLog.empty()) {
        std::ofstream log(programLog);
        for (const std::string& line : program->lines()) {
            log << line << "\n";
        }
        std::printf("The program's output: %s\n", programLog.c_str());
    }
    return result.passed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int keys = 10000;
    unsigned int seed = 1;
    std::string programLog;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--keys" && index + 1 < argc) {
            keys = std::atoi(argv[++index]);
        } else if (argument == "--seed" && index + 1 < argc) {
            seed = static_cast<unsigned int>(std::strtoul(argv[++index], nullptr, 10));
        } else if (argument == "--program-log" && index + 1 < argc) {
            programLog = argv[++index];
        } else {
            std::fprintf(stderr, "usage: %s [--keys N] [--seed N] [--program-log FILE]\n", argv[0]);
            return 2;
        }
    }
    try {
        return run(keys, seed, programLog);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
