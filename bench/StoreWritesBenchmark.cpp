// Main-thread time of the three moments that write settings and personal data: the settings
// store's start-up (it reads every key and writes the cleaned values back), one settings
// change, and one accepted suggestion recorded into personalization and the writing history.
// The stores run over the real JSON user-defaults file and a real history file in a
// temporary folder of the machine's disk.
//
// Each is measured twice in the same run: as the stores work (argument 0: the change returns,
// the disk is written in the background; the time includes the end-of-turn capture), and
// waiting for the disk as every change did before they wrote in the background (argument 1:
// every user-defaults change, accepted phrase and history sample is written before the call
// returns). Between iterations the background writes are waited for outside the timing.
//
// Measured on this machine (ext4, 8 cores, load average about 17 from other builds), the
// code before the change run back to back with this program, main-thread time per operation
// (wall clock, CPU in brackets):
//                              before                 after (argument 0)
//   settings store start-up    520-630 ms (60-108)    0.25-0.33 ms (0.14-0.16)
//   one settings change        20-22 ms (1.9-2.6)     0.12-0.16 ms (0.06)
//   one accepted suggestion    35-43 ms (10-11)       1.3-1.4 ms (0.61-0.63)
// Argument 1 is slower than the code before it: each write now also replaces the backup
// atomically (one more flush to disk), which costs nothing on the main thread any more. The
// accept's remaining time is the learning and redaction rules themselves; on an idle machine
// its wall time falls towards its CPU time, under 1 ms.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "core/SecureCredentialStore.h"
#include "core/SuggestionSettingsModel.h"
#include "foundation/VirtualTimeExecutor.h"
#include "personalization/EncryptedWritingHistoryStore.h"
#include "personalization/LocalPersonalizationStore.h"
#include "platform/linux/JsonFileUserDefaults.h"
#include "platform/sim/InMemoryKeychain.h"
#include "support/TestModelBuilder.h"

namespace {

using namespace quillora;
namespace fs = std::filesystem;

void ignoreProblem(const std::string&) {}

// The user-defaults domain as it was before its writes moved to the background: every change
// is on disk before the call returns.
class WaitingUserDefaults final : public platform::UserDefaults {
public:
    explicit WaitingUserDefaults(platform::UserDefaults& domain) : domain_(domain) {}

    std::optional<platform::UserDefaultsValue> value(std::string_view key) const override { return domain_.value(key); }
    void set(std::string_view key, platform::UserDefaultsValue value) override
    {
        domain_.set(key, std::move(value));
        domain_.flush();
    }
    void remove(std::string_view key) override
    {
        domain_.remove(key);
        domain_.flush();
    }
    std::vector<std::string> keys() const override { return domain_.keys(); }
    bool flush() override { return domain_.flush(); }

private:
    platform::UserDefaults& domain_;
};

bool waitsForTheDisk(const benchmark::State& state) { return state.range(0) == 1; }

// The domain the stores see: the file-backed one, or the same behind a wait at every change.
struct Domain {
    explicit Domain(const fs::path& folder, bool waits)
        : file(std::make_unique<platform::JsonFileUserDefaults>(folder / "defaults.json", ignoreProblem)),
          waiting(*file)
    {
        used = waits ? static_cast<platform::UserDefaults*>(&waiting) : file.get();
    }

    std::unique_ptr<platform::JsonFileUserDefaults> file;
    WaitingUserDefaults waiting;
    platform::UserDefaults* used = nullptr;
};

void waitForTheDisk(benchmark::State& state, const std::function<void()>& flush)
{
    state.PauseTiming();
    flush();
    state.ResumeTiming();
}

void BM_SettingsStoreStartUp(benchmark::State& state)
{
    foundation::VirtualTimeExecutor executor;
    testing::TemporaryDirectory folder;
    Domain domain(folder.path(), waitsForTheDisk(state));
    SuggestionSettingsModel{*domain.used};  // the first launch: the file now holds every key
    executor.runUntilIdle();
    domain.file->flush();
    for (auto _ : state) {
        SuggestionSettingsModel model(*domain.used);
        executor.runUntilIdle();
        benchmark::DoNotOptimize(model.isGloballyEnabled.value());
        waitForTheDisk(state, [&] { domain.file->flush(); });
    }
}

void BM_SettingsChange(benchmark::State& state)
{
    foundation::VirtualTimeExecutor executor;
    testing::TemporaryDirectory folder;
    Domain domain(folder.path(), waitsForTheDisk(state));
    SuggestionSettingsModel model(*domain.used);
    executor.runUntilIdle();
    domain.file->flush();
    bool enabled = true;
    for (auto _ : state) {
        enabled = !enabled;
        model.setGloballyEnabled(enabled);
        executor.runUntilIdle();
        waitForTheDisk(state, [&] { domain.file->flush(); });
    }
}

FocusedInputContext mailField()
{
    FocusedInputContext context;
    context.bundleIdentifier = "com.apple.mail";
    context.applicationName = "Mail";
    context.precedingText = "Thanks for the notes, ";
    return context;
}

void BM_AcceptedSuggestion(benchmark::State& state)
{
    foundation::VirtualTimeExecutor executor;
    testing::TemporaryDirectory folder;
    const bool waits = waitsForTheDisk(state);
    Domain domain(folder.path(), waits);
    platform::InMemoryKeychain keychain;
    const SecureCredentialStore credentials(keychain, *domain.file);
    LocalPersonalizationStore personalization(
        *domain.used, LocalPersonalizationStore::makeEncryptionKeyProvider(credentials, true), ignoreProblem);
    EncryptedWritingHistoryStore history(*domain.used,
                                         EncryptedWritingHistoryStore::makeEncryptionKeyProvider(credentials),
                                         folder.path() / "History", ignoreProblem);
    const auto flushAll = [&] {
        personalization.flush();
        history.flush();
        domain.file->flush();
    };
    // A full history and a full phrase list, as after months of use.
    for (int index = 0; index < 500; ++index) {
        history.record({"a sentence the user wrote some weeks ago in a reply, number " + std::to_string(index),
                        "com.apple.mail", foundation::WallTime::fromTimeIntervalSinceReferenceDate(index)});
    }
    for (int index = 0; index < 80; ++index) {
        personalization.learnAcceptedCompletion("a learned phrase number " + std::to_string(index), mailField());
    }
    executor.runUntilIdle();
    flushAll();

    int64_t accepted = 0;
    for (auto _ : state) {
        const std::string text = "see you at the review on Thursday " + std::to_string(accepted++);
        personalization.learnAcceptedCompletion(text, mailField());
        history.record({"Thanks for the notes, " + text, "com.apple.mail", foundation::WallTime::now()});
        executor.runUntilIdle();
        if (waits) {
            flushAll();
        } else {
            waitForTheDisk(state, flushAll);
        }
    }
}

}  // namespace

// The background variants wait for the disk outside the timing at every iteration: a fixed
// number of iterations keeps the run short.
BENCHMARK(BM_SettingsStoreStartUp)->Arg(0)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SettingsStoreStartUp)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SettingsChange)->Arg(0)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SettingsChange)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AcceptedSuggestion)->Arg(0)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AcceptedSuggestion)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
