#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "local_models/DownloadableRuntimeModel.h"
#include "local_models/ModelDownloadState.h"
#include "local_models/RuntimeModelRecommendation.h"

namespace quillora {

// How a catalogue's rows are drawn: full in the settings window, compact in onboarding. Both
// draw the same row; the style is handed to every row for an embedding that wants to differ.
enum class ModelCatalogRowStyle { full, compact };

// The colours of a row's texts and marks.
enum class ModelRowColorRole { secondary, blue, green, red };

// One model of the download catalogue, drawn from its inputs alone; its two buttons call the
// callbacks.
struct DownloadableModelRow {
    // The one control at the trailing end of the top line.
    enum class Control {
        // The prominent "Get" button.
        get,
        // The percentage (or a spinner) and the cancel button.
        progress,
        // The green "checkmark.circle.fill" mark; no button.
        installedMark,
        // The bordered "Retry" button.
        retry,
    };
    // The bar under the top line while downloading.
    enum class Bar { none, indeterminate, determinate };

    static constexpr std::string_view getButton = "Get";
    static constexpr std::string_view retryButton = "Retry";
    static constexpr std::string_view retrySymbol = "arrow.counterclockwise";
    static constexpr std::string_view cancelSymbol = "xmark.circle.fill";
    static constexpr std::string_view cancelHelp = "Cancel download";
    static constexpr std::string_view installedSymbol = "checkmark.circle.fill";
    static constexpr std::string_view failureSymbol = "exclamationmark.triangle.fill";
    static constexpr std::string_view recommendedBadge = "Recommended";
    static constexpr std::string_view recommendedSymbol = "star.fill";
    static constexpr std::string_view recommendedHelp =
        "Based on this computer's processor and memory, this is the model we recommend.";
    static constexpr std::string_view statusSeparator = "  \u2022  ";

    // Border and fill of the row's rounded background, by selection.
    static constexpr double selectedBorderWidth = 1.5;
    static constexpr double borderWidth = 1;
    static constexpr double selectedBorderOpacity = 0.58;
    static constexpr double borderOpacity = 0.08;
    static constexpr double selectedTintOpacity = 0.1;
    static constexpr double tintOpacity = 0.025;

    DownloadableRuntimeModel model;
    ModelDownloadState state;
    RuntimeModelRecommendation recommendation;
    std::optional<std::string> selectedModelFilename;
    ModelCatalogRowStyle rowStyle = ModelCatalogRowStyle::full;
    std::function<void()> onDownload;
    std::function<void()> onCancel;
};

// What a row shows, worked out at each drawing.
struct DownloadableModelRowPresentation {
    std::string filename;
    std::string displayName;
    // "(" + file stem + ")", only when the display name differs from the stem.
    std::optional<std::string> stemText;
    bool isRecommended = false;
    bool isSelected = false;
    // The status text, "  •  " and "~0.6 GB", in statusColor.
    std::string statusLine;
    ModelRowColorRole statusColor = ModelRowColorRole::secondary;
    DownloadableModelRow::Control control = DownloadableModelRow::Control::get;
    // While downloading with a value: "13%" at the trailing end; none: a spinner instead.
    std::optional<std::string> percentText;
    DownloadableModelRow::Bar bar = DownloadableModelRow::Bar::none;
    // The determinate bar's value, clamped to 0...1.
    double barValue = 0;
    // The redacted failure message, in red under the top line.
    std::optional<std::string> failureMessage;
    double borderWidth = DownloadableModelRow::borderWidth;

    bool operator==(const DownloadableModelRowPresentation&) const = default;
};

// The last path component of a file name without its extension: "my-model.Q4_K_M" for
// "my-model.Q4_K_M.gguf".
std::string modelFileStem(std::string_view filename);

// The size as "~%.1f GB" of the catalogue's gigabytes.
std::string approximateSizeText(double gigabytes);

DownloadableModelRowPresentation presentation(const DownloadableModelRow& row);

}  // namespace quillora
