#include "app/SupportReport.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "app/PermissionManager.h"
#include "app/diagnostics/DiagnosticRedactor.h"
#include "core/SuggestionSettingsModel.h"
#include "foundation/Files.h"
#include "foundation/MainExecutor.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "personalization/LocalPersonalizationStore.h"
#include "platform/HardwareInfo.h"
#include "platform/OperatingSystemVersion.h"

namespace quillora {

namespace {

using Kind = VisualContextStatus::Kind;

std::string flag(bool value) { return value ? "true" : "false"; }
std::string permission(bool granted) { return granted ? "granted" : "missing"; }

int64_t count(size_t value) { return static_cast<int64_t>(value); }

std::string_view statusName(Kind kind)
{
    switch (kind) {
    case Kind::unavailable: return "unavailable";
    case Kind::failed: return "failed";
    case Kind::idle: return "idle";
    case Kind::capturing: return "capturing";
    case Kind::extractingText: return "extracting text";
    case Kind::summarizingText: return "summarizing text";
    case Kind::ready: return "ready";
    }
    return {};
}

// The date as year-month-day hour:minute:second in UTC with the offset "+0000".
std::string dateDescription(foundation::WallTime date)
{
    const double seconds = std::floor(date.timeIntervalSince1970());
    std::tm utc{};
    const auto time = static_cast<std::time_t>(std::isfinite(seconds) ? seconds : 0);
    gmtime_r(&time, &utc);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d +0000", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// The architecture's own name, for builds that are neither x86-64 nor 64-bit ARM.
constexpr std::string_view buildArchitectureName()
{
#if defined(__i386__)
    return "i386";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
    return "ppc64le";
#elif defined(__powerpc64__)
    return "ppc64";
#elif defined(__s390x__)
    return "s390x";
#elif defined(__loongarch64)
    return "loongarch64";
#else
    return "unknown";
#endif
}

}  // namespace

SupportReportSnapshot makeSupportReportSnapshot(const PermissionManager& permissionManager,
                                                const SuggestionSettingsModel& settingsStore,
                                                const LocalPersonalizationStore& personalizationStore,
                                                const RuntimeBootstrapModel& runtimeBootstrapModel,
                                                const ModelDownloadManager& modelDownloadManager,
                                                const VisualContextStatus& visualContextStatus,
                                                const SupportReportSources& sources)
{
    foundation::assertMainThread();
    const platform::ApplicationBundle bundle = sources.bundle();
    const RuntimeBootstrapState runtimeState = runtimeBootstrapModel.state();
    return {
        .generatedAt = sources.now(),
        .appVersion = supportReportVersionText(bundle),
        .bundleIdentifier = bundle.bundleIdentifier.value_or("unknown"),
        .operatingSystemVersion = sources.operatingSystemVersion ? sources.operatingSystemVersion()
                                                                 : platform::operatingSystemVersionString(),
        .hardwareArchitecture = supportReportHardwareArchitecture(),
        .accessibilityGranted = permissionManager.accessibilityGranted().value(),
        .inputMonitoringGranted = permissionManager.inputMonitoringGranted(),
        .screenRecordingGranted = permissionManager.screenRecordingGranted(),
        .isGloballyEnabled = settingsStore.isGloballyEnabled.value(),
        .selectedEngineLabel = std::string(displayName(settingsStore.selectedEngine.value())),
        .selectedWordCountLabel = std::string(displayName(settingsStore.selectedWordCountPreset.value())),
        .isClipboardContextEnabled = settingsStore.isClipboardContextEnabled.value(),
        .isScreenContextEnabled = settingsStore.isScreenContextEnabled.value(),
        .visualContextStatus = visualContextStatus,
        .isLowPowerModeEnabled = settingsStore.isLowPowerModeEnabled.value(),
        .isAutomaticLowPowerModeEnabled = settingsStore.isAutomaticLowPowerModeEnabled.value(),
        .isAutomaticLowPowerModeActive = settingsStore.isAutomaticLowPowerModeActive.value(),
        .isUltraLightModeEnabled = settingsStore.isUltraLightModeEnabled.value(),
        .isAutocorrectEnabled = settingsStore.isAutocorrectEnabled.value(),
        .areEmojiSuggestionsEnabled = settingsStore.areEmojiSuggestionsEnabled.value(),
        .showIndicator = settingsStore.showIndicator.value(),
        .showSuggestionHint = settingsStore.showSuggestionHint.value(),
        .acceptanceKeyLabel = settingsStore.acceptanceKeyLabel.value(),
        .disabledAppCount = count(settingsStore.disabledAppRules.value().size()),
        .appProfileCount = count(settingsStore.applicationProfiles.value().size()),
        .isPersonalizationEnabled = personalizationStore.isEnabled().value(),
        .learnsFromAcceptedCompletions = personalizationStore.learnsFromAcceptedCompletions().value(),
        .dictionaryEntryCount = count(personalizationStore.dictionaryEntries().value().size()),
        .learnedPhraseCount = count(personalizationStore.learnedPhrases().value().size()),
        .runtimeStateSummary = runtimeState.kind() == RuntimeBootstrapState::Kind::idle ? "Idle"
                                                                                        : runtimeState.message(),
        .selectedModelFilename = runtimeBootstrapModel.selectedModelFilename(),
        .availableModelCount = count(runtimeBootstrapModel.availableModels().size()),
        .modelsDirectoryPath = modelDownloadManager.runtimeDirectoryURL().string(),
        .focusRefreshBudgetBreachCount = sources.pipelineDiagnostics.focusRefreshBudgetBreachCount,
        .requestBuildBudgetBreachCount = sources.pipelineDiagnostics.requestBuildBudgetBreachCount,
        .overlayUpdateBudgetBreachCount = sources.pipelineDiagnostics.overlayUpdateBudgetBreachCount,
    };
}

std::string makeSupportReport(const PermissionManager& permissionManager, const SuggestionSettingsModel& settingsStore,
                              const LocalPersonalizationStore& personalizationStore,
                              const RuntimeBootstrapModel& runtimeBootstrapModel,
                              const ModelDownloadManager& modelDownloadManager,
                              const VisualContextStatus& visualContextStatus, const SupportReportSources& sources)
{
    return renderSupportReportMarkdown(makeSupportReportSnapshot(permissionManager, settingsStore, personalizationStore,
                                                                 runtimeBootstrapModel, modelDownloadManager,
                                                                 visualContextStatus, sources));
}

std::string renderSupportReportMarkdown(const SupportReportSnapshot& snapshot)
{
    using DiagnosticRedactor::redact;
    const std::vector<std::string> lines = {
        "# Quillora Debug Report",
        "",
        "Generated: " + dateDescription(snapshot.generatedAt),
        "",
        "## App",
        "- Version: " + snapshot.appVersion,
        "- Application ID: " + snapshot.bundleIdentifier,
        "- System: " + redact(snapshot.operatingSystemVersion),
        "- Hardware: " + redact(snapshot.hardwareArchitecture),
        "",
        "## Permissions",
        "- Accessibility: " + permission(snapshot.accessibilityGranted),
        "- Keyboard access: " + permission(snapshot.inputMonitoringGranted),
        "- Screen access: " + permission(snapshot.screenRecordingGranted),
        "",
        "## Autocomplete",
        "- Globally enabled: " + flag(snapshot.isGloballyEnabled),
        "- Engine: " + snapshot.selectedEngineLabel,
        "- Length: " + snapshot.selectedWordCountLabel,
        "- Clipboard context enabled: " + flag(snapshot.isClipboardContextEnabled),
        "- Screen-aware suggestions enabled: " + flag(snapshot.isScreenContextEnabled),
        "- Visual context status: " + std::string(statusName(snapshot.visualContextStatus.kind())),
        "- Visual context detail: " + supportReportVisualContextDetail(snapshot.visualContextStatus),
        "- Low Power Mode enabled: " + flag(snapshot.isLowPowerModeEnabled),
        "- Automatic Low Power Mode enabled: " + flag(snapshot.isAutomaticLowPowerModeEnabled),
        "- Automatic Low Power Mode active: " + flag(snapshot.isAutomaticLowPowerModeActive),
        "- Ultra Light Mode enabled: " + flag(snapshot.isUltraLightModeEnabled),
        "- Autocorrect enabled: " + flag(snapshot.isAutocorrectEnabled),
        "- Emoji suggestions enabled: " + flag(snapshot.areEmojiSuggestionsEnabled),
        "- Indicator enabled: " + flag(snapshot.showIndicator),
        "- Hint enabled: " + flag(snapshot.showSuggestionHint),
        "- Accept key: " + snapshot.acceptanceKeyLabel,
        "- Disabled app count: " + std::to_string(snapshot.disabledAppCount),
        "- App profile count: " + std::to_string(snapshot.appProfileCount),
        "",
        "## Local Personalization",
        "- Enabled: " + flag(snapshot.isPersonalizationEnabled),
        "- Learns from accepted suggestions: " + flag(snapshot.learnsFromAcceptedCompletions),
        "- Dictionary entry count: " + std::to_string(snapshot.dictionaryEntryCount),
        "- Learned phrase count: " + std::to_string(snapshot.learnedPhraseCount),
        "",
        "## Runtime",
        "- Runtime state: " + redact(snapshot.runtimeStateSummary),
        "- Selected model: " + (snapshot.selectedModelFilename
                                    ? DiagnosticRedactor::redactModelFileName(*snapshot.selectedModelFilename)
                                    : std::string("none")),
        "- Available model count: " + std::to_string(snapshot.availableModelCount),
        "- Models directory: " + redact(snapshot.modelsDirectoryPath),
        "- Latency budget breaches since start: focus refresh " +
            std::to_string(snapshot.focusRefreshBudgetBreachCount) + ", request build " +
            std::to_string(snapshot.requestBuildBudgetBreachCount) + ", overlay update " +
            std::to_string(snapshot.overlayUpdateBudgetBreachCount),
        "",
        "## Notes",
        "This report excludes prompt text, screenshots, OCR text, clipboard content, API keys, and local dictionary "
        "values.",
    };
    std::string report;
    for (size_t index = 0; index < lines.size(); ++index) {
        report += (index == 0 ? "" : "\n") + lines[index];
    }
    return report;
}

std::filesystem::path reportsDirectoryURL()
{
    const std::filesystem::path folder = foundation::files::dataDirectory() / "Quillora" / "Reports";
    foundation::files::createDirectories(folder);
    return folder;
}

std::string supportReportVersionText(const platform::ApplicationBundle& bundle)
{
    const std::optional<std::string> shortVersion = bundle.string("CFBundleShortVersionString");
    const std::optional<std::string> build = bundle.string("CFBundleVersion");
    if (shortVersion && build && *shortVersion != *build) {
        return *shortVersion + " (" + *build + ")";
    }
    if (shortVersion) {
        return *shortVersion;
    }
    return build.value_or("Unknown");
}

std::string supportReportVisualContextDetail(const VisualContextStatus& status)
{
    const auto redacted = [](std::string_view text) {
        return DiagnosticRedactor::redactLocalPaths(DiagnosticRedactor::redact(text));
    };
    std::string detail;
    switch (status.kind()) {
    case Kind::unavailable:
    case Kind::failed: detail = redacted(status.message()); break;
    case Kind::capturing:
        detail = redacted("Capturing nearby screen content.") + " Excerpt text is not included.";
        break;
    case Kind::extractingText:
        detail = redacted("Extracting visible text from the screenshot.") + " Excerpt text is not included.";
        break;
    case Kind::summarizingText:
        detail = redacted("Summarizing visible text for context.") + " Excerpt text is not included.";
        break;
    case Kind::idle: detail = "Waiting for a supported text input; excerpt text is not included."; break;
    case Kind::ready:
        detail = "Nearby visible context is available for prompt routing; excerpt text is not included.";
        break;
    }
    return DiagnosticRedactor::redact(detail);
}

std::string supportReportHardwareArchitecture()
{
    switch (platform::buildChipFamily()) {
    case platform::ChipFamily::intel: return "x86_64";
    case platform::ChipFamily::appleSilicon: return "aarch64";
    case platform::ChipFamily::unidentified: break;
    }
    return std::string(buildArchitectureName());
}

}  // namespace quillora
