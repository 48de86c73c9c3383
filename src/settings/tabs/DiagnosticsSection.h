#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/WallTime.h"
#include "settings/frame/SettingsViewState.h"
#include "settings/tabs/SettingsViewInputs.h"

namespace quillora {

class LocalPersonalizationStore;
class ModelDownloadManager;
class PermissionManager;
class RuntimeBootstrapModel;
class SuggestionCoordinator;
class SuggestionSettingsModel;

// The "Diagnostics & Support" section: the user hands the safe debug report to support by
// their own hand (copied, saved or put in a mail draft); nothing is sent by the application.
// Every action builds a fresh report and sets the one-line message under the buttons.
struct DiagnosticsSection {
    static constexpr std::string_view copyEmailButton = "Copy Email";
    static constexpr std::string_view copyEmailSymbol = "envelope";
    static constexpr std::string_view copyReportButton = "Copy Safe Debug Report";
    static constexpr std::string_view copyReportSymbol = "doc.on.doc";
    static constexpr std::string_view saveReportButton = "Save Debug Report...";
    static constexpr std::string_view saveReportSymbol = "square.and.arrow.down";
    static constexpr std::string_view openDraftButton = "Open Email Draft";
    static constexpr std::string_view openDraftSymbol = "envelope.badge";
    static constexpr std::string_view nothingSentNote = "Nothing is sent automatically.";

    static constexpr std::string_view copiedEmailMessage = "Copied feedback email.";
    static constexpr std::string_view copiedReportMessage = "Copied safe debug report.";
    static constexpr std::string_view openedDraftMessage = "Opened a draft. Nothing was sent automatically.";
    static constexpr std::string_view mailUnavailableMessage =
        "Mail could not be opened. Copy or save the safe debug report instead.";
};

// The greeting, the note that the user reviewed and sends it, and the report, one line feed
// between each.
std::string debugReportEmailBody(std::string_view report);

// "mailto:<support address>?subject=...&body=...", each value percent-encoded as a query
// component (everything but letters, digits and "-._~"), so that it decodes back exactly.
std::string debugReportMailURL(std::string_view report, std::string_view versionText);

// "Quillora-Debug-" + the moment in UTC to the second with its colons made hyphens + ".md".
std::string debugReportFileName(foundation::WallTime moment);

// The section's actions, synchronous on the main thread.
class DiagnosticsTab {
public:
    struct Services {
        std::shared_ptr<PermissionManager> permissionManager;
        std::shared_ptr<SuggestionSettingsModel> suggestionSettings;
        std::shared_ptr<LocalPersonalizationStore> personalizationStore;
        std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
        std::shared_ptr<ModelDownloadManager> modelDownloadManager;
        std::shared_ptr<SuggestionCoordinator> suggestionCoordinator;
    };
    // The folder reports are saved in, created on demand; throws when it cannot be.
    using ReportsDirectory = std::function<std::filesystem::path()>;

    // By default the reports folder of the user's data folder.
    DiagnosticsTab(Services services, SettingsViewInputs inputs, SettingsViewState& state,
                   ReportsDirectory reportsDirectory = {});

    // The report for the services as they are now.
    std::string safeDebugReport() const;

    void copySupportEmail();
    void copySafeDebugReport();
    // Writes the report atomically into the reports folder (a report of the same second is
    // replaced) and reveals it; on failure the redacted error becomes the message and nothing
    // is revealed.
    void saveDebugReport();
    void openDebugReportDraft();
    // Whether the opener took the draft.
    bool openDebugReportEmailDraft(std::string_view report) const;

private:
    Services services_;
    SettingsViewInputs inputs_;
    SettingsViewState& state_;
    ReportsDirectory reportsDirectory_;
};

}  // namespace quillora
