// How large a runtime the manager loads and when it gives the model back: sizing on scripted
// hardware, the idle release on virtual time, power switches, engine changes, model-list
// changes, memory pressure and shutdown.

#include "RuntimeManagerTesting.h"

namespace quillora::testing {
namespace {

using platform::ChipFamily;
using platform::MemoryPressureLevel;

struct SizingCase {
    std::string name;
    platform::ScriptedHardwareInfo::Facts hardware;
    bool lowPower = false;
    bool ultraLight = false;
    int32_t contextWindowTokens = 0;
    int32_t batchSize = 0;
    int32_t threadCount = 0;
    double idleSeconds = 0;
    std::string idleText;
};

std::ostream& operator<<(std::ostream& stream, const SizingCase& value) { return stream << value.name; }

class RuntimeSizingTest : public RuntimeManagerTest, public ::testing::WithParamInterface<SizingCase> {};

TEST_P(RuntimeSizingTest, TheMachineAndTheSwitchesSizeTheRuntimeAndTheIdleRelease)
{
    const SizingCase& sizing = GetParam();
    useHardware(sizing.hardware);
    createManager();
    manager->updatePowerModes(sizing.lowPower, sizing.ultraLight);
    settle();
    const LlamaRuntimeConfiguration& active = manager->activeRuntimeConfiguration();
    EXPECT_EQ(active.contextWindowTokens, sizing.contextWindowTokens);
    EXPECT_EQ(active.batchSize, sizing.batchSize);
    EXPECT_EQ(active.threadCount, sizing.threadCount);
    const LlamaRuntimeConfiguration base = baseConfiguration();
    EXPECT_EQ(active.runtimeDirectoryPath, base.runtimeDirectoryPath);
    EXPECT_EQ(active.preferredModelNames, base.preferredModelNames);
    EXPECT_EQ(active.gpuLayerCount, base.gpuLayerCount);

    const size_t loadJob = core->jobs().size();
    startReady();
    ASSERT_EQ(core->jobs()[loadJob]->operation, Operation::load);
    EXPECT_EQ(core->jobs()[loadJob]->configuration, active);
    executor.advance(sizing.idleSeconds - 1);
    EXPECT_EQ(manager->state().value().kind(), StateKind::ready);
    executor.advance(1);
    EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::idle());
    // The text follows the unload.
    EXPECT_EQ(lastLoadStatus(), "Stopped");
    settle();
    EXPECT_EQ(lastLoadStatus(), sizing.idleText);
    EXPECT_EQ(loadedFilename(), std::nullopt);
}

const platform::ScriptedHardwareInfo::Facts appleSilicon16{16 * gibibyte, 10, ChipFamily::appleSilicon};
const platform::ScriptedHardwareInfo::Facts appleSilicon32{32 * gibibyte, 10, ChipFamily::appleSilicon};
const platform::ScriptedHardwareInfo::Facts appleSilicon8{8 * gibibyte, 10, ChipFamily::appleSilicon};
const platform::ScriptedHardwareInfo::Facts intel16{16 * gibibyte, 8, ChipFamily::intel};
const platform::ScriptedHardwareInfo::Facts intel8{8 * gibibyte, 8, ChipFamily::intel};
const platform::ScriptedHardwareInfo::Facts unknownChip16{16 * gibibyte, 10, ChipFamily::unidentified};
const platform::ScriptedHardwareInfo::Facts oneProcessor32{32 * gibibyte, 1, ChipFamily::appleSilicon};
const platform::ScriptedHardwareInfo::Facts oneProcessorIntel16{16 * gibibyte, 1, ChipFamily::intel};
const std::string lowPowerIdleText = "Released after idle in low power mode";

INSTANTIATE_TEST_SUITE_P(
    Machines, RuntimeSizingTest,
    ::testing::Values(
        SizingCase{"AppleSilicon16", appleSilicon16, false, false, 4096, 512, 4, 600, "Released after idle"},
        SizingCase{"AppleSilicon32", appleSilicon32, false, false, 4096, 512, 6, 600, "Released after idle"},
        SizingCase{"AppleSilicon8", appleSilicon8, false, false, 1024, 128, 4, 180, "Released after idle"},
        SizingCase{"Intel16", intel16, false, false, 2048, 512, 6, 600, "Released after idle"},
        SizingCase{"Intel8", intel8, false, false, 1024, 128, 3, 180, "Released after idle"},
        SizingCase{"UnknownChip16", unknownChip16, false, false, 2048, 512, 4, 600, "Released after idle"},
        SizingCase{"LowPower16", appleSilicon16, true, false, 1536, 256, 2, 120, lowPowerIdleText},
        SizingCase{"LowPower8", appleSilicon8, true, false, 1024, 128, 2, 120, lowPowerIdleText},
        SizingCase{"UltraLight", appleSilicon32, false, true, 768, 64, 2, 60, "Released after idle"},
        SizingCase{"UltraLightInLowPower", intel8, true, true, 768, 64, 2, 60, lowPowerIdleText},
        SizingCase{"OneProcessorAppleSilicon", oneProcessor32, false, false, 4096, 512, 1, 600, "Released after idle"},
        SizingCase{"OneProcessorIntel", oneProcessorIntel16, false, false, 2048, 512, 1, 600, "Released after idle"},
        SizingCase{"OneProcessorUltraLight", oneProcessorIntel16, false, true, 768, 64, 1, 60, "Released after idle"}),
    [](const ::testing::TestParamInfo<SizingCase>& info) { return info.param.name; });

TEST_F(RuntimeManagerTest, ConstructionTakesTheSystemsLowPowerMode)
{
    power.setLowPowerModeEnabled(true);
    createManager();
    EXPECT_TRUE(manager->lowPowerModeEnabled());
    EXPECT_FALSE(manager->ultraLightModeEnabled());
    EXPECT_EQ(manager->activeRuntimeConfiguration().contextWindowTokens, 1536);
}

TEST_F(RuntimeManagerTest, UnchangedSwitchesOnlyReArmTheIdleRelease)
{
    createManager();
    startReady();
    executor.advance(500);
    manager->updatePowerModes(false, false);
    executor.advance(500);
    EXPECT_EQ(manager->state().value().kind(), StateKind::ready);
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(diagnostics.empty());
    EXPECT_EQ(core->pending(), nullptr);
    executor.advance(100);
    EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::idle());
}

TEST_F(RuntimeManagerTest, ChangedSwitchesReleaseWithTheirTextEvenWithNothingLoaded)
{
    struct Case {
        bool lowPower;
        bool ultraLight;
        std::string text;
    };
    const Case cases[] = {
        {false, true, "Released to apply Ultra Light runtime settings"},
        {true, false, "Released to apply performance settings"},
        {false, false, "Released to apply performance settings"},
        {true, true, "Released to apply Ultra Light runtime settings"},
    };
    createManager();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        clearRecords();
        manager->updatePowerModes(test.lowPower, test.ultraLight);
        EXPECT_EQ(statesText(), (std::vector<std::string>{"idle"}));
        EXPECT_EQ(lastLoadStatus(), test.text);
        EXPECT_EQ(manager->lowPowerModeEnabled(), test.lowPower);
        EXPECT_EQ(manager->ultraLightModeEnabled(), test.ultraLight);
        drain();
        EXPECT_TRUE(core->pending(Operation::unload));
        settle();
    }
}

TEST_F(RuntimeManagerTest, AnEngineChangeReleasesOnlyALoadedOrStartingModel)
{
    createManager();
    manager->releaseForNonLocalEngine();
    drain();
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(diagnostics.empty());
    EXPECT_TRUE(core->jobs().empty());

    const foundation::Task<PreparedLlamaRuntime> started = manager->startRuntime();
    drain();
    clearRecords();
    manager->releaseForNonLocalEngine();
    EXPECT_EQ(statesText(), (std::vector<std::string>{"idle"}));
    EXPECT_EQ(lastLoadStatus(), "Released: the selected engine does not use the local model");
    EXPECT_FALSE(manager->isStartingUp());
    settle();
    EXPECT_EQ(runtimeErrorOf(started), LlamaRuntimeError::cancelled());
    EXPECT_EQ(loadedFilename(), std::nullopt);
}

TEST_F(RuntimeManagerTest, AModelListChangeKeepsAnInstalledSelectionAndReleasesAMissingModel)
{
    createManager();
    startReady();
    install({"gamma.gguf"});
    manager->refreshAvailableModels();
    drain();
    EXPECT_EQ(manager->availableModels().value().size(), 3u);
    EXPECT_EQ(manager->selectedModelFilename(), "alpha.gguf");
    EXPECT_EQ(manager->state().value().kind(), StateKind::ready);
    EXPECT_EQ(core->pending(), nullptr);

    remove("alpha.gguf");
    clearRecords();
    manager->refreshAvailableModels();
    EXPECT_EQ(manager->selectedModelFilename(), "beta.gguf");
    EXPECT_EQ(statesText(), (std::vector<std::string>{"idle"}));
    EXPECT_EQ(lastLoadStatus(), "Released after local model list changed");
    settle();
    EXPECT_EQ(loadedFilename(), std::nullopt);

    startReady();
    remove("beta.gguf");
    remove("gamma.gguf");
    manager->refreshAvailableModels();
    EXPECT_EQ(manager->selectedModelFilename(), std::nullopt);
    EXPECT_TRUE(manager->availableModels().value().empty());
    EXPECT_EQ(lastLoadStatus(), "Released because no local model is installed");
    settle();
    EXPECT_EQ(loadedFilename(), std::nullopt);
}

TEST_F(RuntimeManagerTest, MemoryPressureReleasesAfterTheDeliveryAndReportsOnceTheModelIsUnloaded)
{
    const std::pair<MemoryPressureLevel, std::string> levels[] = {
        {MemoryPressureLevel::warning, "warning"},
        {MemoryPressureLevel::critical, "critical"},
    };
    createManager();
    std::vector<MemoryPressureRuntimeRelease> releases;
    manager->setOnMemoryPressureRuntimeReleased(
        [&releases](const MemoryPressureRuntimeRelease& release) { releases.push_back(release); });
    for (const auto& [level, label] : levels) {
        SCOPED_TRACE(label);
        releases.clear();
        startReady();
        pressure.send(level);
        // The handling runs in a task of its own, after the delivery.
        EXPECT_EQ(manager->state().value().kind(), StateKind::ready);
        drain();
        EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::idle());
        EXPECT_EQ(lastLoadStatus(), "Stopped");
        EXPECT_TRUE(releases.empty());
        core->finish(Operation::unload);
        drain();
        EXPECT_EQ(lastLoadStatus(), "Released after " + label + " memory pressure");
        EXPECT_EQ(releases, (std::vector<MemoryPressureRuntimeRelease>{{label, "alpha.gguf"}}));
        EXPECT_EQ(loadedFilename(), std::nullopt);
    }
}

TEST_F(RuntimeManagerTest, MemoryPressureDuringAStartUpOrWithNothingLoadedDoesNothing)
{
    createManager();
    pressure.send(MemoryPressureLevel::critical);
    drain();
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(core->jobs().empty());

    const foundation::Task<PreparedLlamaRuntime> started = manager->startRuntime();
    drain();
    clearRecords();
    pressure.send(MemoryPressureLevel::critical);
    drain();
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(manager->isStartingUp());
    EXPECT_EQ(core->operations(), (std::vector<Operation>{Operation::load}));
    settle();
    EXPECT_EQ(manager->state().value().kind(), StateKind::ready);
}

TEST_F(RuntimeManagerTest, MemoryPressureLeavesAManagerDestroyedBeforeItsHandlingAlone)
{
    createManager();
    startReady();
    pressure.send(MemoryPressureLevel::critical);
    recording.cancelAll();
    manager.reset();
    drain();
    EXPECT_EQ(core->pending(), nullptr);
    EXPECT_EQ(loadedFilename(), "alpha.gguf");
}

TEST_F(RuntimeManagerTest, ShutdownReturnsOnceTheCoreHasUnloadedWithoutTheMainExecutor)
{
    createManager();
    startReady();
    // The wait runs on the blocked main thread; the core finishes the unload meanwhile.
    duringShutdownWait = [this] { core->finish(Operation::unload); };
    manager->shutdownAndWait(10);
    EXPECT_EQ(shutdownWaits, (std::vector<double>{10}));
    EXPECT_TRUE(signalledBeforeTimeout);
    EXPECT_EQ(loadedFilename(), std::nullopt);
    EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::idle());
    EXPECT_EQ(lastLoadStatus(), "Stopped");
}

TEST_F(RuntimeManagerTest, ShutdownWithABusyCoreReturnsThroughTheTimeout)
{
    createManager();
    startReady();
    const foundation::Task<std::string> generated =
        manager->generate("Some text", std::nullopt, testOptions(), LlamaRuntimeManaging::PartialTextCallback());
    drain();
    manager->shutdownAndWait(10);
    EXPECT_EQ(shutdownWaits, (std::vector<double>{10}));
    EXPECT_FALSE(signalledBeforeTimeout);
    const auto unload = core->pending(Operation::unload);
    ASSERT_TRUE(unload);
    EXPECT_TRUE(unload->submitted);
}

}  // namespace
}  // namespace quillora::testing
