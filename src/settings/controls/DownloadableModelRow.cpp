#include "settings/controls/DownloadableModelRow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/diagnostics/DiagnosticRedactor.h"

namespace quillora {

std::string modelFileStem(std::string_view filename)
{
    return std::filesystem::path(filename).filename().stem().string();
}

std::string approximateSizeText(double gigabytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "~%.1f GB", gigabytes);
    return text;
}

DownloadableModelRowPresentation presentation(const DownloadableModelRow& row)
{
    using Row = DownloadableModelRow;
    DownloadableModelRowPresentation shown;
    shown.filename = row.model.filename;
    shown.displayName = row.model.displayName;
    const std::string stem = modelFileStem(row.model.filename);
    if (row.model.displayName != stem) {
        shown.stemText = "(" + stem + ")";
    }
    shown.isRecommended = row.recommendation.filename == row.model.filename;
    shown.isSelected = row.selectedModelFilename && *row.selectedModelFilename == row.model.filename;
    shown.borderWidth = shown.isSelected ? Row::selectedBorderWidth : Row::borderWidth;

    std::string status;
    const auto& stateCase = row.state.stateCase();
    if (const auto* downloading = std::get_if<ModelDownloadState::Downloading>(&stateCase)) {
        status = row.state.displayText();
        shown.statusColor = ModelRowColorRole::blue;
        shown.control = Row::Control::progress;
        if (downloading->progress) {
            shown.percentText = std::to_string(std::llround(*downloading->progress * 100)) + "%";
            shown.bar = Row::Bar::determinate;
            shown.barValue = std::clamp(*downloading->progress, 0.0, 1.0);
        } else {
            shown.bar = Row::Bar::indeterminate;
        }
    } else if (const auto* failed = std::get_if<ModelDownloadState::Failed>(&stateCase)) {
        status = "Download failed";
        shown.statusColor = ModelRowColorRole::red;
        shown.control = Row::Control::retry;
        shown.failureMessage = DiagnosticRedactor::redact(failed->message);
    } else if (std::holds_alternative<ModelDownloadState::Downloaded>(stateCase)) {
        status = "Installed";
        shown.statusColor = ModelRowColorRole::green;
        shown.control = Row::Control::installedMark;
    } else {
        status = "Not installed";
    }
    shown.statusLine =
        status + std::string(Row::statusSeparator) + approximateSizeText(row.model.approximateSizeInGigabytes);
    return shown;
}

}  // namespace quillora
