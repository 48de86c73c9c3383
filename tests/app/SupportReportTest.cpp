#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <ctime>
#include <fstream>
#include <memory>

#include "app/PermissionManager.h"
#include "app/SupportReport.h"
#include "app/diagnostics/DiagnosticRedactor.h"
#include "core/SecureCredentialStore.h"
#include "core/SuggestionSettingsModel.h"
#include "foundation/Files.h"
#include "foundation/ProcessInfo.h"
#include "local_models/LlamaRuntimeManager.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "personalization/LocalPersonalizationStore.h"
#include "platform/OperatingSystemVersion.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedMemoryPressureSource.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "platform/sim/ScriptedOnDeviceLanguageModel.h"
#include "platform/sim/ScriptedPowerState.h"
#include "platform/sim/SimulatedScreenCapture.h"
#include "support/ScriptedLlamaRuntimeCore.h"
#include "support/SimulatedDesktopFixture.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

using foundation::ProcessInfo;
using foundation::WallTime;
using testing::ScopedEnvironmentVariable;
using testing::TemporaryDirectory;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines{""};
    for (const char character : text) {
        if (character == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += character;
        }
    }
    return lines;
}

ProcessInfo reportProcess(std::vector<std::string> arguments = {"quillora"})
{
    return ProcessInfo({{"HOME", "/home/someone"}}, std::move(arguments));
}

// 2024-05-06 07:08:09 UTC.
const WallTime generatedAt = WallTime::fromTimeIntervalSince1970(1714979289.0);

SupportReportSnapshot fixedSnapshot()
{
    return {
        .generatedAt = generatedAt + 0.75,
        .appVersion = "1.2 (34)",
        .bundleIdentifier = "dev.quillora.app",
        .operatingSystemVersion = "Debian GNU/Linux 12 (bookworm)",
        .hardwareArchitecture = "x86_64",
        .accessibilityGranted = true,
        .inputMonitoringGranted = false,
        .screenRecordingGranted = true,
        .isGloballyEnabled = true,
        .selectedEngineLabel = "Hybrid",
        .selectedWordCountLabel = "Medium",
        .isClipboardContextEnabled = false,
        .isScreenContextEnabled = true,
        .visualContextStatus = VisualContextStatus::ready(),
        .isLowPowerModeEnabled = true,
        .isAutomaticLowPowerModeEnabled = true,
        .isAutomaticLowPowerModeActive = false,
        .isUltraLightModeEnabled = false,
        .isAutocorrectEnabled = true,
        .areEmojiSuggestionsEnabled = false,
        .showIndicator = true,
        .showSuggestionHint = false,
        .acceptanceKeyLabel = "Tab",
        .disabledAppCount = 3,
        .appProfileCount = 12,
        .isPersonalizationEnabled = true,
        .learnsFromAcceptedCompletions = false,
        .dictionaryEntryCount = 4,
        .learnedPhraseCount = 0,
        .runtimeStateSummary = "Ready",
        .selectedModelFilename = "/home/someone/Models/tiny.gguf",
        .availableModelCount = 2,
        .modelsDirectoryPath = "/home/someone/.local/share/Quillora/LlamaRuntime",
        .focusRefreshBudgetBreachCount = 7,
        .requestBuildBudgetBreachCount = 0,
        .overlayUpdateBudgetBreachCount = 2,
    };
}

constexpr const char* goldenReport = R"(# Quillora Debug Report

Generated: 2024-05-06 07:08:09 +0000

## App
- Version: 1.2 (34)
- Application ID: dev.quillora.app
- System: Debian GNU/Linux 12 (bookworm)
- Hardware: x86_64

## Permissions
- Accessibility: granted
- Keyboard access: missing
- Screen access: granted

## Autocomplete
- Globally enabled: true
- Engine: Hybrid
- Length: Medium
- Clipboard context enabled: false
- Screen-aware suggestions enabled: true
- Visual context status: ready
- Visual context detail: Nearby visible context is available for prompt routing; excerpt text is not included.
- Low Power Mode enabled: true
- Automatic Low Power Mode enabled: true
- Automatic Low Power Mode active: false
- Ultra Light Mode enabled: false
- Autocorrect enabled: true
- Emoji suggestions enabled: false
- Indicator enabled: true
- Hint enabled: false
- Accept key: Tab
- Disabled app count: 3
- App profile count: 12

## Local Personalization
- Enabled: true
- Learns from accepted suggestions: false
- Dictionary entry count: 4
- Learned phrase count: 0

## Runtime
- Runtime state: Ready
- Selected model: <redacted local file: 9 chars, .gguf>
- Available model count: 2
- Models directory: ~/.local/share/Quillora/LlamaRuntime
- Latency budget breaches since start: focus refresh 7, request build 0, overlay update 2

## Notes
This report excludes prompt text, screenshots, OCR text, clipboard content, API keys, and local dictionary values.)";

TEST(SupportReportTest, RendersTheGoldenReportInAnyTimeZone)
{
    const ProcessInfo::Override current(reportProcess());
    for (const char* zone : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles"}) {
        const ScopedEnvironmentVariable timeZone("TZ", zone);
        tzset();
        const std::string report = renderSupportReportMarkdown(fixedSnapshot());
        EXPECT_EQ(report, goldenReport) << zone;
        EXPECT_EQ(linesOf(report).size(), 50u);
    }
    tzset();
}

TEST(SupportReportTest, RuntimeAndModelLines)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string state;
        std::optional<std::string> model;
        std::string stateLine;
        std::string modelLine;
    };
    const std::vector<Case> cases = {
        {"idle without a model", {"q"}, "Idle", std::nullopt, "- Runtime state: Idle", "- Selected model: none"},
        {"failed, naming the file",
         {"q"},
         "Couldn't load /home/someone/m/secret-plan.gguf.",
         "notes.bin",
         "- Runtime state: Couldn't load <redacted local file: 16 chars, .gguf>.",
         "- Selected model: <redacted local file: 9 chars, .bin>"},
        {"private diagnostics",
         {"q", "-quillora-debug", "-quillora-private-diagnostics"},
         "Loading tiny.gguf",
         "/home/someone/m/tiny.gguf",
         "- Runtime state: Loading tiny.gguf",
         "- Selected model: tiny.gguf"},
    };
    for (const Case& test : cases) {
        const ProcessInfo::Override current(reportProcess(test.arguments));
        SupportReportSnapshot snapshot = fixedSnapshot();
        snapshot.runtimeStateSummary = test.state;
        snapshot.selectedModelFilename = test.model;
        const std::vector<std::string> lines = linesOf(renderSupportReportMarkdown(snapshot));
        EXPECT_EQ(lines[42], test.stateLine) << test.name;
        EXPECT_EQ(lines[43], test.modelLine) << test.name;
    }
}

TEST(SupportReportTest, VersionText)
{
    struct Case {
        std::optional<platform::BundleInfoValue> shortVersion;
        std::optional<platform::BundleInfoValue> build;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"1.2", "34", "1.2 (34)"},
        {"1.2", "1.2", "1.2"},
        {"1.2", std::nullopt, "1.2"},
        {std::nullopt, "34", "34"},
        {std::nullopt, std::nullopt, "Unknown"},
        {std::int64_t{2}, std::int64_t{34}, "Unknown"},
    };
    for (const Case& test : cases) {
        platform::ApplicationBundle bundle;
        if (test.shortVersion) {
            bundle.infoDictionary["CFBundleShortVersionString"] = *test.shortVersion;
        }
        if (test.build) {
            bundle.infoDictionary["CFBundleVersion"] = *test.build;
        }
        EXPECT_EQ(supportReportVersionText(bundle), test.text);
    }
}

TEST(SupportReportTest, VisualContextStatusNamesAndDetails)
{
    const ProcessInfo::Override current(reportProcess());
    const std::string excluded = " Excerpt text is not included.";
    struct Case {
        VisualContextStatus status;
        const char* name;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {VisualContextStatus::unavailable("Screen Recording is off."), "unavailable", "Screen Recording is off."},
        {VisualContextStatus::failed("Couldn't write /home/someone/Desktop/shot 1.png"), "failed",
         "Couldn't write <redacted local path>"},
        {VisualContextStatus::failed("token=abcdef1234567890abcdef"), "failed", "token=<redacted>"},
        {VisualContextStatus::idle(), "idle", "Waiting for a supported text input; excerpt text is not included."},
        {VisualContextStatus::capturing(), "capturing", "Capturing nearby screen content." + excluded},
        {VisualContextStatus::extractingText(), "extracting text",
         "Extracting visible text from the screenshot." + excluded},
        {VisualContextStatus::summarizingText(), "summarizing text",
         "Summarizing visible text for context." + excluded},
        {VisualContextStatus::ready(), "ready",
         "Nearby visible context is available for prompt routing; excerpt text is not included."},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(supportReportVisualContextDetail(test.status), test.detail) << test.name;
        SupportReportSnapshot snapshot = fixedSnapshot();
        snapshot.visualContextStatus = test.status;
        const std::vector<std::string> lines = linesOf(renderSupportReportMarkdown(snapshot));
        EXPECT_EQ(lines[21], std::string("- Visual context status: ") + test.name);
        EXPECT_EQ(lines[22], "- Visual context detail: " + test.detail);
    }
}

// --- From the services ---------------------------------------------------------------------

class SupportReportServicesTest : public ::testing::Test, protected testing::SimulatedDesktopFixture {
protected:
    SupportReportServicesTest()
    {
        std::ofstream(models / "private-notes.gguf", std::ios::binary) << "GGUF";
        std::filesystem::resize_file(models / "private-notes.gguf", 64);
        LlamaRuntimeConfiguration configuration;
        configuration.runtimeDirectoryPath = models.path().string();
        runtimeManager = LlamaRuntimeManager::create(configuration, BundledRuntimeLocator{}, pressure, core);
        runtimeModel = RuntimeBootstrapModel::create(runtimeManager, defaults, alerts);
        downloads = ModelDownloadManager::create(
            [](auto&&...) -> std::shared_ptr<platform::URLSession> { return nullptr; },
            {.runtimeDirectory = std::filesystem::path("/home/someone/.local/share/Quillora/LlamaRuntime")});
    }
    ~SupportReportServicesTest() override
    {
        runtimeModel.reset();
        runtimeManager.reset();
        executor.discardPendingWork();
    }

    std::string report(const VisualContextStatus& status = VisualContextStatus::idle(),
                       const SuggestionPipelineDiagnostics& pipeline = {})
    {
        platform::ApplicationBundle bundle{.bundleIdentifier = std::nullopt};
        bundle.infoDictionary["CFBundleShortVersionString"] = std::string("1.2");
        return makeSupportReport(*permissions, settings, personalization, *runtimeModel, *downloads, status,
                                 {.now = [] { return generatedAt; },
                                  .bundle = [bundle] { return bundle; },
                                  .operatingSystemVersion = [] { return std::string("Test OS 1"); },
                                  .pipelineDiagnostics = pipeline});
    }
    std::string line(int number) { return linesOf(report())[static_cast<size_t>(number - 1)]; }

    const ProcessInfo::Override current{reportProcess()};
    platform::ScriptedPowerState power;
    platform::PowerState::Install powerInstall{power};
    platform::ScriptedHardwareInfo hardware;
    platform::HardwareInfo::Install hardwareInstall{hardware};
    platform::ScriptedMemoryPressureSource pressure;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryKeychain keychain;
    SecureCredentialStore credentials{keychain, defaults, [] { return std::string("device"); }};
    platform::SimulatedScreenCapture screenCapture{windowList};
    std::shared_ptr<PermissionManager> permissions =
        PermissionManager::create({accessibility, eventTaps, screenCapture}, defaults);
    SuggestionSettingsModel settings{defaults};
    LocalPersonalizationStore personalization{
        defaults, LocalPersonalizationStore::makeEncryptionKeyProvider(credentials, false), [](const std::string&) {}};
    TemporaryDirectory models;
    std::shared_ptr<testing::ScriptedLlamaRuntimeCore> core = testing::ScriptedLlamaRuntimeCore::create();
    std::shared_ptr<platform::ScriptedModalAlerts> alerts = std::make_shared<platform::ScriptedModalAlerts>();
    std::shared_ptr<LlamaRuntimeManager> runtimeManager;
    std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
    std::shared_ptr<ModelDownloadManager> downloads;
};

TEST_F(SupportReportServicesTest, ReadsTheServicesAtTheMomentItIsMade)
{
    const std::vector<std::string> lines = linesOf(report());
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[2], "Generated: 2024-05-06 07:08:09 +0000");
    EXPECT_EQ(lines[5], "- Version: 1.2");
    EXPECT_EQ(lines[6], "- Application ID: unknown");
    EXPECT_EQ(lines[7], "- System: Test OS 1");
    EXPECT_EQ(lines[8], "- Hardware: " + supportReportHardwareArchitecture());
    EXPECT_EQ(lines[31], "- Accept key: " + settings.acceptanceKeyLabel.value());
    EXPECT_EQ(lines[42], "- Runtime state: Idle");
    EXPECT_EQ(lines[43], "- Selected model: <redacted local file: 18 chars, .gguf>");
    EXPECT_EQ(lines[44], "- Available model count: 1");
    EXPECT_EQ(lines[45], "- Models directory: ~/.local/share/Quillora/LlamaRuntime");
    EXPECT_EQ(lines[46], "- Latency budget breaches since start: focus refresh 0, request build 0, overlay update 0");

    settings.setGloballyEnabled(!settings.isGloballyEnabled.value());
    settings.addDisabledApplication("com.apple.Terminal", "Terminal");
    settings.applicationProfiles.set({{.bundleIdentifier = "com.apple.mail"}, {.bundleIdentifier = "org.gnome.gedit"}});
    EXPECT_EQ(line(17), "- Globally enabled: " + std::string(settings.isGloballyEnabled.value() ? "true" : "false"));
    EXPECT_EQ(line(33), "- Disabled app count: 1");
    EXPECT_EQ(line(34), "- App profile count: 2");
}

// The coordinator's counts of stages over their latency budgets, which a user's debug report
// carries to whoever reads it.
TEST_F(SupportReportServicesTest, CarriesTheLatencyBudgetBreachesSinceStart)
{
    SuggestionPipelineDiagnostics pipeline;
    pipeline.focusRefreshMilliseconds = 40;
    pipeline.focusRefreshBudgetBreachCount = 12;
    pipeline.requestBuildBudgetBreachCount = 3;
    pipeline.overlayUpdateBudgetBreachCount = 1;
    EXPECT_EQ(linesOf(report(VisualContextStatus::idle(), pipeline))[46],
              "- Latency budget breaches since start: focus refresh 12, request build 3, overlay update 1");
}

TEST_F(SupportReportServicesTest, EngineAndLengthLabels)
{
    const std::vector<std::pair<SuggestionEngineKind, const char*>> engines = {
        {SuggestionEngineKind::appleIntelligence, "System Model [BETA]"},
        {SuggestionEngineKind::llamaOpenSource, "Open Source"},
        {SuggestionEngineKind::hybridLocalCloud, "Hybrid"},
        {SuggestionEngineKind::openAICloud, "OpenAI Cloud"},
        {SuggestionEngineKind::anthropicCloud, "Anthropic Cloud"},
        {SuggestionEngineKind::grokCloud, "Grok Cloud"},
    };
    // A platform with a system model, where the on-device engine can be the selected one.
    const auto systemModel = std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
    const platform::OnDeviceLanguageModel::Install installSystemModel(*systemModel);
    for (const auto& [engine, label] : engines) {
        settings.setSelectedEngine(engine);
        EXPECT_EQ(line(18), std::string("- Engine: ") + label);
    }
    const std::vector<std::pair<SuggestionWordCountPreset, const char*>> presets = {
        {SuggestionWordCountPreset::threeToSeven, "Short"},
        {SuggestionWordCountPreset::sevenToTwelve, "Medium"},
        {SuggestionWordCountPreset::twelveToTwenty, "Long"},
    };
    for (const auto& [preset, label] : presets) {
        settings.setSelectedWordCountPreset(preset);
        EXPECT_EQ(line(19), std::string("- Length: ") + label);
    }
}

TEST_F(SupportReportServicesTest, PrivateTextNeverAppearsOnlyCountsAndFlags)
{
    personalization.addDictionaryEntry("brb", "be right back, Zorblax", "my private note");
    personalization.setLearnedPhrases({{.phrase = "meet me at the quarry", .count = 3}});
    personalization.setGlossaryEntries({{.term = "Project Nightjar", .definition = "our secret launch"}});
    ASSERT_TRUE(credentials.write(std::vector<uint8_t>{'s', 'k', '-', 'Q', '7', 'x'}, "openai-api-key"));
    const std::string text = report();

    EXPECT_EQ(linesOf(text)[38], "- Dictionary entry count: 1");
    EXPECT_EQ(linesOf(text)[39], "- Learned phrase count: 1");
    for (const char* secret :
         {"brb", "Zorblax", "private note", "quarry", "Nightjar", "secret launch", "sk-Q7x", "private-notes"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

// --- Linux values --------------------------------------------------------------------------

TEST(SupportReportLinuxTest, OperatingSystemVersionFromOsReleaseElseTheKernel)
{
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    const std::string kernel = std::string("Linux ") + system.release;
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"etc",
         {{"etc/os-release", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"}},
         "Debian GNU/Linux 12 (bookworm)"},
        {"etc before usr/lib",
         {{"etc/os-release", "PRETTY_NAME='Fedora Linux 40'\n"}, {"usr/lib/os-release", "PRETTY_NAME=Other\n"}},
         "Fedora Linux 40"},
        {"usr/lib", {{"usr/lib/os-release", "ID=arch\nPRETTY_NAME=Arch\\ Linux\n"}}, "Arch\\ Linux"},
        {"escapes", {{"etc/os-release", "PRETTY_NAME=\"A \\\"quoted\\\" \\$name\"\n"}}, "A \"quoted\" $name"},
        {"no pretty name", {{"etc/os-release", "NAME=Debian\n"}}, kernel},
        {"empty pretty name", {{"etc/os-release", "PRETTY_NAME=\"\"\n"}}, kernel},
        {"no file", {}, kernel},
    };
    for (const Case& test : cases) {
        TemporaryDirectory root;
        for (const auto& [path, contents] : test.files) {
            testing::writeText(root / path, contents);
        }
        EXPECT_EQ(platform::operatingSystemVersionString(root.path()), test.text) << test.name;
    }
}

TEST(SupportReportLinuxTest, HardwareIsTheBuildsArchitecture)
{
#if defined(__x86_64__)
    EXPECT_EQ(supportReportHardwareArchitecture(), "x86_64");
#elif defined(__aarch64__)
    EXPECT_EQ(supportReportHardwareArchitecture(), "aarch64");
#else
    EXPECT_FALSE(supportReportHardwareArchitecture().empty());
#endif
}

TEST(SupportReportLinuxTest, ReportsFolderIsMadePrivateInTheDataFolder)
{
    TemporaryDirectory temporary;
    {
        const ScopedEnvironmentVariable data("XDG_DATA_HOME", (temporary / "data").string());
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(reportsDirectoryURL(), temporary / "data" / "Quillora" / "Reports");
        }
        EXPECT_TRUE(std::filesystem::is_directory(temporary / "data" / "Quillora" / "Reports"));
        EXPECT_EQ(std::filesystem::status(temporary / "data" / "Quillora" / "Reports").permissions(),
                  std::filesystem::perms::owner_all);
    }
    testing::writeText(temporary / "file", "not a folder");
    const ScopedEnvironmentVariable data("XDG_DATA_HOME", (temporary / "file").string());
    try {
        reportsDirectoryURL();
        ADD_FAILURE() << "no error";
    } catch (const foundation::files::FileError& error) {
        EXPECT_NE(error.message().find("Not a directory"), std::string::npos) << error.message();
    }
}

}  // namespace
}  // namespace quillora
