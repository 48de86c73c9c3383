#include "local_models/RuntimeBootstrapModel.h"

#include "RuntimeManagerTesting.h"
#include "foundation/ProcessInfo.h"
#include "local_models/DownloadableRuntimeModel.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "support/DebugOutputCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace quillora::testing {
namespace {

const std::string small = "Qwen3.5-0.8B-Base.i1-Q6_K.gguf";
const std::string medium = "Qwen3.5-2B-Base.i1-Q4_K_M.gguf";
const std::string large = "Qwen3.5-4B-Base.i1-Q4_K_M.gguf";
const std::string gemmaSmall = "gemma-4-E2B.i1-Q6_K.gguf";
const std::string gemmaLarge = "gemma-4-E4B.i1-Q4_K_M.gguf";
constexpr std::string_view key = RuntimeBootstrapModel::selectedModelKey;

class RuntimeBootstrapModelTest : public RuntimeManagerTest {
protected:
    RuntimeBootstrapModelTest()
    {
        remove("alpha.gguf");
        remove("beta.gguf");
    }
    ~RuntimeBootstrapModelTest() override
    {
        model.reset();
        recording.cancelAll();
        executor.discardPendingWork();
    }

    // Catalogue models as sparse files of the catalogue's exact size with a GGUF header; the
    // locator lists them and the scripted core never reads them.
    void installCatalogue(std::initializer_list<std::string> names)
    {
        for (const std::string& name : names) {
            const auto& catalog = DownloadableRuntimeModel::catalog();
            const auto entry = std::find_if(catalog.begin(), catalog.end(),
                                            [&name](const DownloadableRuntimeModel& m) { return m.filename == name; });
            ASSERT_NE(entry, catalog.end()) << name;
            const std::filesystem::path path = folder / name;
            std::ofstream(path, std::ios::binary) << "GGUF";
            std::filesystem::resize_file(path, static_cast<uintmax_t>(entry->expectedSizeBytes.value()));
        }
    }

    // Exactly these catalogue models installed.
    void installOnly(const std::vector<std::string>& names)
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            std::filesystem::remove(entry.path());
        }
        for (const std::string& name : names) {
            installCatalogue({name});
        }
    }

    void createModel()
    {
        if (!manager) {
            createManager();
        }
        model = RuntimeBootstrapModel::create(manager, defaults, alerts,
                                              [this](std::string_view line) { debugLines.emplace_back(line); });
        model->setOnWillReloadModel([this] {
            reloadCalls.push_back(manager->selectedModelFilename().value_or("<none>") + " with " +
                                  std::to_string(core->jobs().size()) + " jobs");
        });
    }

    std::optional<std::string> stored() const { return defaults.stringValue(key); }

    size_t count(Operation operation) const
    {
        const std::vector<Operation> operations = core->operations();
        return static_cast<size_t>(std::count(operations.begin(), operations.end(), operation));
    }

    // The model of `filename` started and ready.
    void startWith(const std::string& filename)
    {
        defaults.set(key, filename);
        createModel();
        model->startIfNeeded();
        settle();
        ASSERT_EQ(model->state().kind(), StateKind::ready);
        ASSERT_EQ(loadedFilename(), filename);
    }

    platform::InMemoryUserDefaults defaults;
    std::shared_ptr<platform::ScriptedModalAlerts> alerts = std::make_shared<platform::ScriptedModalAlerts>();
    std::shared_ptr<RuntimeBootstrapModel> model;
    std::vector<std::string> debugLines;
    std::vector<std::string> reloadCalls;
};

// --- Construction and the installed-model list --------------------------------------------------

TEST_F(RuntimeBootstrapModelTest, ConstructionRestoresTheStoredSelectionOrTheFirstInstalledModel)
{
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        std::optional<std::string> storedName;
        std::optional<std::string> expected;
    };
    const std::string first = "<the first installed model>";
    const std::vector<Case> cases = {
        {"stored and installed", {gemmaSmall, medium}, gemmaSmall, gemmaSmall},
        {"stored, no longer installed", {gemmaLarge, medium}, gemmaSmall, first},
        {"nothing stored", {gemmaLarge, medium}, std::nullopt, first},
        {"nothing installed", {}, gemmaSmall, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installOnly(c.installed);
        defaults.remove(key);
        if (c.storedName) {
            defaults.set(key, *c.storedName);
        }
        model.reset();
        manager.reset();
        createModel();
        std::optional<std::string> expected = c.expected;
        if (expected == first) {
            expected = manager->availableModels().value().front().filename;  // in the locator's order
        }
        EXPECT_EQ(model->selectedModelFilename(), expected);
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(manager->selectedModelFilename(), expected);
        EXPECT_EQ(model->availableModels(), manager->availableModels().value());
    }
}

TEST_F(RuntimeBootstrapModelTest, MirrorsTheManagersStateDiagnosticsAndModels)
{
    installCatalogue({medium});
    createModel();
    EXPECT_EQ(model->state(), manager->state().value());
    EXPECT_EQ(model->diagnostics(), manager->diagnostics().value());

    model->startIfNeeded();
    settle();
    EXPECT_EQ(model->state().kind(), StateKind::ready);
    EXPECT_EQ(model->state(), manager->state().value());
    EXPECT_EQ(model->diagnostics(), manager->diagnostics().value());

    installCatalogue({small});
    manager->refreshAvailableModels();
    EXPECT_EQ(model->availableModels(), manager->availableModels().value());
    EXPECT_EQ(model->availableModels().size(), 2u);
}

TEST_F(RuntimeBootstrapModelTest, TheMemoryPressureCallbackReplacesAnEarlierOne)
{
    installCatalogue({medium, large});
    createManager();
    bool earlierCalled = false;
    manager->setOnMemoryPressureRuntimeReleased(
        [&earlierCalled](const MemoryPressureRuntimeRelease&) { earlierCalled = true; });
    startWith(large);
    pressure.send(platform::MemoryPressureLevel::warning);
    settle();
    EXPECT_FALSE(earlierCalled);
    EXPECT_EQ(model->selectedModelFilename(), medium);
}

TEST_F(RuntimeBootstrapModelTest, AChangedModelListKeepsOrReplacesTheSelection)
{
    struct Case {
        const char* name;
        std::string storedBefore;  // written behind the model's back
        std::vector<std::string> removed;
        std::optional<std::string> expected;
    };
    // Installed: medium, gemmaSmall, gemmaLarge; selected: gemmaLarge.
    const std::vector<Case> cases = {
        {"selection still installed, stored name differs", gemmaSmall, {}, gemmaLarge},
        {"selection gone, stored name installed", gemmaSmall, {gemmaLarge}, gemmaSmall},
        {"selection and stored name gone", gemmaSmall, {gemmaLarge, gemmaSmall}, medium},
        {"nothing left", gemmaSmall, {gemmaLarge, gemmaSmall, medium}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installCatalogue({medium, gemmaSmall, gemmaLarge});
        defaults.set(key, gemmaLarge);
        model.reset();
        manager.reset();
        createModel();
        ASSERT_EQ(model->selectedModelFilename(), gemmaLarge);
        defaults.set(key, c.storedBefore);
        for (const std::string& name : c.removed) {
            remove(name);
        }
        manager->refreshAvailableModels();
        EXPECT_EQ(model->selectedModelFilename(), c.expected);
        EXPECT_EQ(stored(), c.expected);
        EXPECT_EQ(manager->selectedModelFilename(), c.expected);
    }
}

// --- Start-up and reload -------------------------------------------------------------------------

TEST_F(RuntimeBootstrapModelTest, StartIfNeededStartsOnceAndClearsItsTask)
{
    installCatalogue({medium});
    createModel();
    model->startIfNeeded();
    model->startIfNeeded();
    ASSERT_TRUE(model->runtimeTask());
    settle();
    EXPECT_EQ(count(Operation::load), 1u);
    EXPECT_EQ(count(Operation::bindLoadedModelProfile), 1u);
    EXPECT_EQ(model->state().kind(), StateKind::ready);
    EXPECT_FALSE(model->runtimeTask());
    EXPECT_TRUE(debugLines.empty());
}

TEST_F(RuntimeBootstrapModelTest, StartIfNeededWithNothingInstalledDoesNothing)
{
    createModel();
    model->startIfNeeded();
    model->reloadSelectedModel();
    settle();
    EXPECT_FALSE(model->runtimeTask());
    EXPECT_TRUE(core->jobs().empty());
}

TEST_F(RuntimeBootstrapModelTest, AFailedStartUpWritesOneRedactedDebugLineOnlyWhenDebugging)
{
    installCatalogue({medium});
    const auto failStartUp = [this] {
        model->startIfNeeded();
        drain();
        core->fail(Operation::load, std::make_exception_ptr(LlamaRuntimeError::unavailable(
                                        "Could not open /home/tester/models: permission denied")));
        settle();
        EXPECT_FALSE(model->runtimeTask());
        EXPECT_EQ(model->state().kind(), StateKind::failed);
    };

    createModel();
    failStartUp();
    EXPECT_TRUE(debugLines.empty()) << "never under the test harness";

    DebugOutputCapture capture;
    foundation::ProcessInfo::Override home(
        foundation::ProcessInfo({{"HOME", "/home/tester"}}, {"quillora", "-quillora-debug"}));
    model.reset();
    model = RuntimeBootstrapModel::create(manager, defaults, alerts);  // the default sink: standard output
    failStartUp();
    const std::vector<std::string> lines = capture.takeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Runtime startup failed: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("~/models"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("/home/tester"), std::string::npos) << lines[0];
}

TEST_F(RuntimeBootstrapModelTest, AReloadIsNeverTheRuntimeTask)
{
    installCatalogue({medium});
    createModel();
    model->startIfNeeded();
    drain();
    model->reloadSelectedModel();  // during the start-up
    drain();
    EXPECT_EQ(count(Operation::load), 1u) << "the reload shares the start-up";
    settle();
    EXPECT_FALSE(model->runtimeTask());
    EXPECT_EQ(count(Operation::bindLoadedModelProfile), 2u) << "the start-up's and the reload's";

    manager->stop();
    model->reloadSelectedModel();
    EXPECT_FALSE(model->runtimeTask());
    model->startIfNeeded();
    EXPECT_TRUE(model->runtimeTask()) << "a start is not refused during a reload";
    settle();
    EXPECT_EQ(model->state().kind(), StateKind::ready);
}

// --- Switching models -----------------------------------------------------------------------------

TEST_F(RuntimeBootstrapModelTest, SelectModelIgnoresRequestsItCannotOrNeedNotServe)
{
    installCatalogue({small, medium});
    startWith(medium);
    const size_t jobsBefore = core->jobs().size();

    const std::vector<std::string> ignored = {large, medium};  // not installed; current and ready
    for (const std::string& name : ignored) {
        SCOPED_TRACE(name);
        const foundation::Task<void> switched = model->selectModel(name);
        drain();
        EXPECT_TRUE(switched.isFinished());
    }
    manager->stop();
    model->startIfNeeded();
    const foundation::Task<void> duringStartUp = model->selectModel(small);
    drain();
    EXPECT_TRUE(duringStartUp.isFinished());
    settle();
    EXPECT_TRUE(reloadCalls.empty());
    EXPECT_EQ(model->selectedModelFilename(), medium);
    EXPECT_EQ(stored(), medium);
    EXPECT_EQ(count(Operation::load), 2u) << "only the restart loaded, jobs before: " << jobsBefore;
}

TEST_F(RuntimeBootstrapModelTest, SelectModelSwitchesAndEndsWithTheSwitch)
{
    installCatalogue({small, medium});
    startWith(medium);

    const foundation::Task<void> switched = model->selectModel(small);
    EXPECT_EQ(model->selectedModelFilename(), small);
    EXPECT_EQ(stored(), small);
    ASSERT_EQ(reloadCalls.size(), 1u);
    EXPECT_EQ(reloadCalls[0], medium + " with " + std::to_string(core->jobs().size()) + " jobs")
        << "called before the manager's selection";
    EXPECT_TRUE(model->runtimeTask());
    drain();
    EXPECT_FALSE(switched.isFinished());
    settle();
    EXPECT_TRUE(switched.isFinished());
    EXPECT_FALSE(model->runtimeTask());
    EXPECT_EQ(loadedFilename(), small);
    EXPECT_EQ(manager->selectedModelFilename(), small);
    EXPECT_EQ(model->state().kind(), StateKind::ready);
    EXPECT_EQ(count(Operation::bindLoadedModelProfile), 2u);
}

TEST_F(RuntimeBootstrapModelTest, TheCurrentModelInTheFailedStateIsLoadedAgain)
{
    installCatalogue({medium});
    createModel();
    model->startIfNeeded();
    drain();
    core->fail(Operation::load, std::make_exception_ptr(LlamaRuntimeError::unavailable("broken")));
    settle();
    ASSERT_EQ(model->state().kind(), StateKind::failed);

    const foundation::Task<void> switched = model->selectModel(medium);
    settle();
    EXPECT_TRUE(switched.isFinished());
    EXPECT_EQ(reloadCalls.size(), 1u);
    EXPECT_EQ(count(Operation::load), 2u);
    EXPECT_EQ(model->state().kind(), StateKind::ready);
}

TEST_F(RuntimeBootstrapModelTest, AFailedSwitchWritesItsDebugLine)
{
    installCatalogue({small, medium});
    startWith(medium);
    DebugOutputCapture capture;
    const foundation::Task<void> switched = model->selectModel(small);
    drain();
    core->fail(Operation::load, std::make_exception_ptr(LlamaRuntimeError::unavailable("broken")));
    settle();
    EXPECT_TRUE(switched.isFinished());
    EXPECT_FALSE(model->runtimeTask());
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_EQ(debugLines[0].rfind("Runtime model switch failed: ", 0), 0u) << debugLines[0];
    EXPECT_NE(debugLines[0].find("broken"), std::string::npos) << debugLines[0];
}

// --- Memory pressure --------------------------------------------------------------------------------

TEST_F(RuntimeBootstrapModelTest, AReleaseUnderMemoryPressureSelectsALighterInstalledModel)
{
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        std::string released;
        std::string expected;  // the released model when nothing changes
    };
    const std::vector<Case> cases = {
        {"small released, medium and large installed", {small, medium, large}, small, medium},
        {"large released", {medium, large}, large, medium},
        {"only gemma files", {gemmaSmall, gemmaLarge}, gemmaLarge, gemmaSmall},
        {"only gemma files, the first released", {gemmaSmall, gemmaLarge}, gemmaSmall, gemmaLarge},
        {"only the released file", {large}, large, large},
    };
    const foundation::ProcessInfo::Override underTests(
        foundation::ProcessInfo({{"QUILLORA_TEST_HARNESS", "tests"}}, {"quillora"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installOnly(c.installed);
        model.reset();
        manager.reset();
        createManager();
        startWith(c.released);
        const size_t loads = count(Operation::load);
        pressure.send(platform::MemoryPressureLevel::critical);
        settle();
        EXPECT_EQ(model->selectedModelFilename(), c.expected);
        EXPECT_EQ(stored(), c.expected);
        EXPECT_EQ(manager->selectedModelFilename(), c.expected);
        EXPECT_EQ(count(Operation::load), loads) << "nothing is loaded";
        EXPECT_FALSE(loadedFilename()) << "the release unloaded the model";
    }
    EXPECT_TRUE(alerts->alerts().empty()) << "no notice under the test harness";
}

class DowngradeNoticeTest : public RuntimeBootstrapModelTest {
protected:
    // The notice appears only outside the test harness.
    foundation::ProcessInfo::Override outsideTests{foundation::ProcessInfo({}, {"quillora"})};
};

TEST_F(DowngradeNoticeTest, ShowsOneNoticeAtATime)
{
    installCatalogue({medium, large});
    startWith(large);
    pressure.send(platform::MemoryPressureLevel::critical);
    settle();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const platform::ModalAlert& notice = alerts->alerts()[0];
    EXPECT_EQ(notice.messageText, "Quillora switched to a lighter model");
    EXPECT_EQ(notice.informativeText,
              "Linux reported critical memory pressure, so Quillora released Qwen3.5-4B-Base.i1-Q4_K_M and "
              "selected Qwen3.5-2B-Base.i1-Q4_K_M for the next suggestion. You can change it back in Models.");
    EXPECT_EQ(notice.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(alerts->journal(), (std::vector<std::string>{"activate", "alert: " + notice.messageText}));
    EXPECT_TRUE(model->isPresentingDowngradeNotice());

    // A second release while the notice is open: the selection follows, no second notice.
    model->startIfNeeded();
    settle();
    ASSERT_EQ(loadedFilename(), medium);
    pressure.send(platform::MemoryPressureLevel::warning);
    settle();
    EXPECT_EQ(model->selectedModelFilename(), large);
    EXPECT_EQ(alerts->alerts().size(), 1u);

    ASSERT_TRUE(alerts->dismiss());
    settle();
    EXPECT_FALSE(model->isPresentingDowngradeNotice());
    model->startIfNeeded();
    settle();
    pressure.send(platform::MemoryPressureLevel::warning);
    settle();
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[1].informativeText.rfind("Linux reported warning memory pressure, so Quillora "
                                                        "released Qwen3.5-4B-Base.i1-Q4_K_M and selected "
                                                        "Qwen3.5-2B-Base.i1-Q4_K_M",
                                                        0),
              0u);
}

// --- Teardown ----------------------------------------------------------------------------------------

TEST_F(DowngradeNoticeTest, DestroyingTheModelEndsPendingWorkWithoutTouchingIt)
{
    installCatalogue({small, medium, large});
    startWith(large);
    pressure.send(platform::MemoryPressureLevel::critical);
    settle();
    ASSERT_EQ(alerts->openCount(), 1u);
    const foundation::Task<void> switched = model->selectModel(large);
    drain();
    ASSERT_TRUE(model->runtimeTask());
    const std::weak_ptr<RuntimeBootstrapModel> weak = model;
    model.reset();
    EXPECT_TRUE(weak.expired());
    alerts->dismiss();
    settle();
    EXPECT_TRUE(switched.isFinished());
    EXPECT_EQ(loadedFilename(), large);
}

TEST_F(RuntimeBootstrapModelTest, DestroyingTheModelDuringAStartUpEndsIt)
{
    installCatalogue({medium});
    createModel();
    model->startIfNeeded();
    drain();
    model.reset();
    settle();
    EXPECT_EQ(count(Operation::bindLoadedModelProfile), 0u) << "the profile preparation followed no lost model";
}

}  // namespace
}  // namespace quillora::testing
