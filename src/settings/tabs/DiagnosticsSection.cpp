#include "settings/tabs/DiagnosticsSection.h"

#include <algorithm>
#include <cstdlib>

#include "app/SupportReport.h"
#include "app/diagnostics/DiagnosticRedactor.h"
#include "coordination/SuggestionCoordinator.h"
#include "core/BuildConfiguration.h"
#include "foundation/Files.h"
#include "platform/FileChooser.h"
#include "platform/Pasteboard.h"
#include "platform/UrlOpener.h"
#include "settings/SettingsView.h"
#include "settings/frame/AppVersion.h"

namespace quillora {

namespace {

std::string percentEncodedQueryValue(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            encoded += character;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace

std::string debugReportEmailBody(std::string_view report)
{
    return "Hello Quillora team,\n\nI am sharing this locally generated debug report. I have reviewed it and chosen "
           "to send it myself.\n\n" +
           std::string(report);
}

std::string debugReportMailURL(std::string_view report, std::string_view versionText)
{
    return "mailto:" + std::string(buildConfiguration::supportEmailAddress) +
           "?subject=" + percentEncodedQueryValue("Quillora Debug Report - " + std::string(versionText)) +
           "&body=" + percentEncodedQueryValue(debugReportEmailBody(report));
}

std::string debugReportFileName(foundation::WallTime moment)
{
    std::string stamp = foundation::iso8601String(moment);
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    return "Quillora-Debug-" + stamp + ".md";
}

std::filesystem::path debugReportSaveFolder()
{
    std::error_code ignored;
    if (const char* home = std::getenv("HOME");
        home != nullptr && std::filesystem::path(home).is_absolute() && std::filesystem::is_directory(home, ignored)) {
        return home;
    }
    return reportsDirectoryURL();
}

std::string SettingsView::safeDebugReport() const
{
    if (!services_.permissionManager || !services_.suggestionSettings || !services_.personalizationStore ||
        !services_.runtimeModel || !services_.modelDownloadManager) {
        return {};
    }
    SupportReportSources sources;
    sources.now = [this] { return now(); };
    sources.bundle = [this] { return bundle(); };
    const VisualContextStatus status = services_.suggestionCoordinator
                                           ? services_.suggestionCoordinator->visualContextStatus.value()
                                           : VisualContextStatus::idle();
    if (services_.suggestionCoordinator) {
        sources.pipelineDiagnostics = services_.suggestionCoordinator->latestPipelineDiagnostics.value();
    }
    return makeSupportReport(*services_.permissionManager, *services_.suggestionSettings,
                             *services_.personalizationStore, *services_.runtimeModel, *services_.modelDownloadManager,
                             status, sources);
}

void SettingsView::copySupportEmail()
{
    platform::Pasteboard& pasteboard = platform_.pasteboard ? *platform_.pasteboard : platform::Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setString(buildConfiguration::supportEmailAddress, platform::Pasteboard::plainTextType);
    updateState([](SettingsViewState& state) { state.supportReportMessage = DiagnosticsSection::copiedEmailMessage; });
}

void SettingsView::copySafeDebugReport()
{
    platform::Pasteboard& pasteboard = platform_.pasteboard ? *platform_.pasteboard : platform::Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setString(safeDebugReport(), platform::Pasteboard::plainTextType);
    updateState([](SettingsViewState& state) { state.supportReportMessage = DiagnosticsSection::copiedReportMessage; });
}

void SettingsView::saveDebugReport()
{
    if (platform_.fileChooser == nullptr) {
        updateState(
            [](SettingsViewState& state) { state.supportReportMessage = DiagnosticsSection::saveUnavailableMessage; });
        return;
    }
    std::filesystem::path suggested;
    try {
        suggested = debugReportSaveFolder() / debugReportFileName(now());
    } catch (const std::exception&) {
        suggested = debugReportFileName(now());
    }
    const std::optional<std::filesystem::path> file = platform_.fileChooser->chooseSaveLocation(
        {std::string(DiagnosticsSection::savePanelTitle), std::string(DiagnosticsSection::savePanelButton), suggested});
    if (!file) {
        // Cancelled: nothing is written and nothing said.
        return;
    }
    std::string message;
    try {
        const std::string report = safeDebugReport();
        foundation::files::writeFileAtomically(
            *file, std::span(reinterpret_cast<const uint8_t*>(report.data()), report.size()));
        message = "Saved " + file->filename().string() + ".";
    } catch (const std::exception& error) {
        message = DiagnosticRedactor::redactLocalPaths(DiagnosticRedactor::redact(error.what()));
    }
    updateState([&](SettingsViewState& state) { state.supportReportMessage = std::move(message); });
}

void SettingsView::openDebugReportDraft()
{
    const bool opened = openDebugReportEmailDraft(safeDebugReport());
    updateState([opened](SettingsViewState& state) {
        state.supportReportMessage = opened ? DiagnosticsSection::openedDraftMessage
                                            : DiagnosticsSection::mailUnavailableMessage;
    });
}

bool SettingsView::openDebugReportEmailDraft(std::string_view report) const
{
    return urlOpener() != nullptr && urlOpener()->open(debugReportMailURL(report, appVersionDisplayString(bundle())));
}

}  // namespace quillora
