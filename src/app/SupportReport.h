#pragma once

// The safe debug report: a Markdown text of the program's configuration and state for a
// support request, which the settings window copies, saves in the reports folder or mails.

#include <filesystem>
#include <functional>
#include <string>

#include "app/SupportReportSnapshot.h"
#include "core/SuggestionPipelineDiagnostics.h"
#include "core/VisualContextStatus.h"
#include "foundation/WallTime.h"
#include "platform/ApplicationBundle.h"

namespace quillora {

class LocalPersonalizationStore;
class ModelDownloadManager;
class PermissionManager;
class RuntimeBootstrapModel;
class SuggestionSettingsModel;

// Where the moment, the bundle and the operating system's version come from: the clock, the
// running application and the system, unless a test gives others.
struct SupportReportSources {
    std::function<foundation::WallTime()> now = [] { return foundation::WallTime::now(); };
    std::function<platform::ApplicationBundle()> bundle = [] { return platform::ApplicationBundle::main(); };
    std::function<std::string()> operatingSystemVersion;  // the system's when empty
    // The suggestion pipeline's counters since start: the coordinator's when given.
    SuggestionPipelineDiagnostics pipelineDiagnostics{};
};

// The snapshot of the services as they are now, with the coordinator's screen-context status.
// Main thread.
SupportReportSnapshot makeSupportReportSnapshot(const PermissionManager& permissionManager,
                                                const SuggestionSettingsModel& settingsStore,
                                                const LocalPersonalizationStore& personalizationStore,
                                                const RuntimeBootstrapModel& runtimeBootstrapModel,
                                                const ModelDownloadManager& modelDownloadManager,
                                                const VisualContextStatus& visualContextStatus,
                                                const SupportReportSources& sources = {});
// Its Markdown rendering.
std::string makeSupportReport(const PermissionManager& permissionManager, const SuggestionSettingsModel& settingsStore,
                              const LocalPersonalizationStore& personalizationStore,
                              const RuntimeBootstrapModel& runtimeBootstrapModel,
                              const ModelDownloadManager& modelDownloadManager,
                              const VisualContextStatus& visualContextStatus, const SupportReportSources& sources = {});

// The 50 lines of the report joined by line feeds, without one after the last.
std::string renderSupportReportMarkdown(const SupportReportSnapshot& snapshot);

// "Quillora/Reports" in the user's data folder, created with its missing parents and private
// to the user. Throws foundation::files::FileError with the file system's message.
std::filesystem::path reportsDirectoryURL();

// "1.2 (34)" from the short version and the build; either alone when the other is missing or
// equal; "Unknown" without both.
std::string supportReportVersionText(const platform::ApplicationBundle& bundle);

// What the screen context is doing, without any excerpt text and with local paths redacted.
std::string supportReportVisualContextDetail(const VisualContextStatus& status);

// The architecture this program was built for, as `uname -m` names it: "x86_64", "aarch64", ...
std::string supportReportHardwareArchitecture();

}  // namespace quillora
