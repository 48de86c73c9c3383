#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/WallTime.h"

namespace quillora {

// The "Diagnostics & Support" section: the user hands the safe debug report to support by
// their own hand (copied, saved where they choose or put in a mail draft); nothing is sent by
// the application.
// Every action (a member of SettingsView) builds a fresh report and sets the one-line message
// under the buttons.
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
        "No mail client could be opened. Copy or save the safe debug report instead.";
    static constexpr std::string_view savePanelTitle = "Save Debug Report";
    static constexpr std::string_view savePanelButton = "Save";
    static constexpr std::string_view saveUnavailableMessage =
        "No save dialog can be shown here. Copy the safe debug report instead.";
};

// Where the save panel starts: the home folder, else Quillora's reports folder in the data
// folder (created when missing).
std::filesystem::path debugReportSaveFolder();

// The greeting, the note that the user reviewed and sends it, and the report, one line feed
// between each.
std::string debugReportEmailBody(std::string_view report);

// "mailto:<support address>?subject=...&body=...", each value percent-encoded as a query
// component (everything but letters, digits and "-._~"), so that it decodes back exactly.
std::string debugReportMailURL(std::string_view report, std::string_view versionText);

// "Quillora-Debug-" + the moment in UTC to the second with its colons made hyphens + ".md".
std::string debugReportFileName(foundation::WallTime moment);

}  // namespace quillora
