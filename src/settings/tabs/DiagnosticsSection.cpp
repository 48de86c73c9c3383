#include "settings/tabs/DiagnosticsSection.h"

#include <algorithm>

#include "app/DiagnosticRedactor.h"
#include "app/SupportReport.h"
#include "coordination/SuggestionCoordinator.h"
#include "core/BuildConfiguration.h"
#include "foundation/Files.h"
#include "platform/Pasteboard.h"
#include "platform/UrlOpener.h"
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

DiagnosticsTab::DiagnosticsTab(Services services, SettingsViewInputs inputs, SettingsViewState& state,
                               ReportsDirectory reportsDirectory)
    : services_(std::move(services)), inputs_(std::move(inputs)), state_(state),
      reportsDirectory_(reportsDirectory ? std::move(reportsDirectory) : ReportsDirectory(reportsDirectoryURL))
{
}

std::string DiagnosticsTab::safeDebugReport() const
{
    SupportReportSources sources;
    sources.now = inputs_.now;
    sources.bundle = inputs_.bundle;
    return makeSupportReport(*services_.permissionManager, *services_.suggestionSettings,
                             *services_.personalizationStore, *services_.runtimeModel, *services_.modelDownloadManager,
                             services_.suggestionCoordinator->visualContextStatus.value(), sources);
}

void DiagnosticsTab::copySupportEmail()
{
    inputs_.pasteboard->clearContents();
    inputs_.pasteboard->setString(buildConfiguration::supportEmailAddress, platform::Pasteboard::plainTextType);
    state_.supportReportMessage = DiagnosticsSection::copiedEmailMessage;
}

void DiagnosticsTab::copySafeDebugReport()
{
    inputs_.pasteboard->clearContents();
    inputs_.pasteboard->setString(safeDebugReport(), platform::Pasteboard::plainTextType);
    state_.supportReportMessage = DiagnosticsSection::copiedReportMessage;
}

void DiagnosticsTab::saveDebugReport()
{
    std::filesystem::path file;
    try {
        const std::filesystem::path folder = reportsDirectory_();
        file = folder / debugReportFileName(inputs_.now());
        const std::string report = safeDebugReport();
        foundation::files::writeFileAtomically(
            file, std::span(reinterpret_cast<const uint8_t*>(report.data()), report.size()));
    } catch (const std::exception& error) {
        state_.supportReportMessage = DiagnosticRedactor::redactLocalPaths(DiagnosticRedactor::redact(error.what()));
        return;
    }
    inputs_.urlOpener->revealFile(file);
    state_.supportReportMessage = "Saved " + file.filename().string() + ".";
}

void DiagnosticsTab::openDebugReportDraft()
{
    state_.supportReportMessage = openDebugReportEmailDraft(safeDebugReport())
                                      ? DiagnosticsSection::openedDraftMessage
                                      : DiagnosticsSection::mailUnavailableMessage;
}

bool DiagnosticsTab::openDebugReportEmailDraft(std::string_view report) const
{
    return inputs_.urlOpener->open(debugReportMailURL(report, appVersionDisplayString(inputs_.bundle())));
}

}  // namespace quillora
