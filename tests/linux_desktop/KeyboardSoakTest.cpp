// The user's keyboard through the real quillora program, in the test desktop with openbox:
// a thousand keys of typing with mistakes, deletions, caret moves and accept keys at random
// moments (also the instant a ghost appears) into the GTK and Qt test fields. No key is lost,
// doubled or held up; every accept key that inserted wrote the chunk of what the ghost panel
// showed (heard over AT-SPI), none at a ghost on the screen was swallowed, the program told what
// became of each; and every field ends up holding exactly what the keys and those chunks make.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/BigramTestModel.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/KeyboardSoak.h"
#include "support/desktop/QuilloraProgram.h"
#include "support/linux/MainContextWait.h"

namespace quillora::testing {
namespace {

// As many users have it: no tray host, and a login keyring left locked by automatic login.
QUILLORA_DESKTOP_SUITE(KeyboardSoakTest, "--wm --keyring locked --timeout 900 --serial");

// The sanitizer build's program is several times slower: a shorter run there, and a key may take
// longer to come through a program that takes it and types it again.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLORA_SOAK_SANITIZED 1
#endif
#endif
#ifdef QUILLORA_SOAK_SANITIZED
constexpr int soakKeys = 250;
constexpr double keyDeadlineMilliseconds = 300;
// The fixture model answers several times slower there too, so fewer ghosts come in time, and
// on cores that another program keeps busy the local model, which yields to it, may take
// several seconds for one: the user who stops to think waits until it shows.
constexpr int leastAccepts = 1;
constexpr int thinkingPauseMilliseconds = 15000;
#else
constexpr int soakKeys = 1000;
constexpr double keyDeadlineMilliseconds = 100;
constexpr int leastAccepts = 6;
constexpr int thinkingPauseMilliseconds = 3000;
#endif

TEST(KeyboardSoakTest, EveryKeyReachesItsFieldAndEveryAcceptWritesWhatWasShown)
{
    QuilloraProgramOptions options;
    options.arguments = {"-quillora-debug", "-quillora-private-diagnostics"};
    options.defaults = QuilloraProgram::localEngineDefaults(bigramTestModel());
    options.models = {bigramTestModel()};
    const auto program = QuilloraProgram::start(options);
    ASSERT_TRUE(waitUntil([&] { return program->showsItsWindow() || program->hasEnded(); }, 10.0)) << program->tail(30);

    KeyboardSoakOptions soak;
    soak.keys = soakKeys;
    soak.keyDeadlineMilliseconds = keyDeadlineMilliseconds;
    soak.thinkingPauseMilliseconds = thinkingPauseMilliseconds;
    // Another seed replays another day of typing.
    if (const char* seed = std::getenv("QUILLORA_SOAK_SEED")) {
        soak.seed = static_cast<unsigned int>(std::strtoul(seed, nullptr, 10));
    }
    if (const char* keys = std::getenv("QUILLORA_SOAK_KEYS")) {
        soak.keys = std::atoi(keys);
    }
    const KeyboardSoakResult result = runKeyboardSoak(*program, soak);
    std::printf("%d keys, %zu ghosts timed; longest key delay %.0f ms\n%s", result.keysTyped,
                result.keyToGhostMilliseconds.size(), result.longestKeyDelayMilliseconds,
                result.outcomeSummary().c_str());
    // The whole run for a closer look.
    if (const char* log = std::getenv("QUILLORA_SOAK_LOG")) {
        std::ofstream out(log);
        out << result.transcript << "--- the program\n";
        for (const std::string& line : program->lines()) {
            out << line << "\n";
        }
    }

    EXPECT_GE(result.keysTyped, soak.keys);
    EXPECT_EQ(result.lostKeys, 0);
    EXPECT_TRUE(result.lateKeys.empty()) << result.lateKeys.size()
                                         << " late keys, the first: " << result.lateKeys.front();
    for (const std::vector<std::string>* failures :
         {&result.wrongTexts, &result.wrongAccepts, &result.untoldAcceptKeys, &result.swallowedAtGhost}) {
        for (const std::string& failure : *failures) {
            ADD_FAILURE() << failure;
        }
    }
    // The run took suggestions as a user does, not only typed past them.
    EXPECT_GE(result.accepts, leastAccepts);
    if (::testing::Test::HasFailure()) {
        std::fprintf(stderr, "--- the keys\n%s--- the program's last lines\n%s---\n", result.transcript.c_str(),
                     program->tail(200).c_str());
    }
}

}  // namespace
}  // namespace quillora::testing
