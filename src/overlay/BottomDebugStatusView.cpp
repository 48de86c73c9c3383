#include "overlay/BottomDebugStatusView.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "app/diagnostics/DiagnosticRedactor.h"

namespace quillora {

namespace {

using Kind = VisualContextStatus::Kind;
using State = VisualContextStageDisplayState;
using Weight = platform::Font::Weight;

platform::Font monospaced(double size, Weight weight)
{
    return platform::Font::system(size, weight, platform::Font::Design::monospaced);
}

platform::Color white(double opacity) { return withOpacity(platform::Color::white(), opacity); }

// One item of a row: a drawing of a fixed size standing on `baseline`, or a one-line text that
// is cut when the row is too narrow.
struct RowItem {
    PanelDrawing drawing{};
    double baseline = 0;
    std::optional<PanelDrawing::Text> text{};
};

RowItem textItem(std::string text, platform::Font font, platform::Color color)
{
    return {.text = PanelDrawing::Text{.text = std::move(text), .font = std::move(font), .color = color}};
}

RowItem fixedItem(PanelDrawing drawing) { return {.drawing = std::move(drawing)}; }

enum class RowAlignment { center, firstBaseline };

struct Row {
    std::vector<RowItem> items;
    double spacing = 0;
    RowAlignment alignment = RowAlignment::center;
};

double itemWidth(const RowItem& item, platform::TextMeasurer& measurer)
{
    return item.text ? measurer.width(item.text->text, item.text->font) : item.drawing.size.width;
}

double idealWidth(const Row& row, platform::TextMeasurer& measurer)
{
    double width = row.items.empty() ? 0 : row.spacing * static_cast<double>(row.items.size() - 1);
    for (const RowItem& item : row.items) {
        width += itemWidth(item, measurer);
    }
    return width;
}

// Lays the row out from the left within `available` points: when it is too wide, the texts
// share what the fixed items leave, each offered an equal part of the rest in order of width,
// so short texts stay whole and long ones are cut.
PanelDrawing layout(const Row& row, double available, platform::TextMeasurer& measurer)
{
    std::vector<double> widths;
    for (const RowItem& item : row.items) {
        widths.push_back(itemWidth(item, measurer));
    }
    if (idealWidth(row, measurer) > available) {
        std::vector<size_t> texts;
        double rest = available - (row.items.empty() ? 0 : row.spacing * static_cast<double>(row.items.size() - 1));
        for (size_t index = 0; index < row.items.size(); ++index) {
            if (row.items[index].text) {
                texts.push_back(index);
            } else {
                rest -= widths[index];
            }
        }
        std::stable_sort(texts.begin(), texts.end(), [&](size_t a, size_t b) { return widths[a] < widths[b]; });
        for (size_t offered = 0; offered < texts.size(); ++offered) {
            const double share = std::max(rest, 0.0) / static_cast<double>(texts.size() - offered);
            double& width = widths[texts[offered]];
            width = std::min(width, share);
            rest -= width;
        }
    }

    // Every item as a drawing with its baseline.
    std::vector<RowItem> laid;
    for (size_t index = 0; index < row.items.size(); ++index) {
        const RowItem& item = row.items[index];
        if (!item.text) {
            laid.push_back(item);
            continue;
        }
        const TextLineExtent line = textLineExtent(item.text->font, measurer);
        PanelDrawing::Text text = *item.text;
        text.text = oneLineText(text.text, text.font, widths[index], measurer);
        text.origin = {0, line.ascent};
        laid.push_back({.drawing = {.size = {widths[index], line.height()}, .items = {text}}, .baseline = line.ascent});
    }

    double ascent = 0;
    double descent = 0;
    double height = 0;
    for (const RowItem& item : laid) {
        ascent = std::max(ascent, item.baseline);
        descent = std::max(descent, item.drawing.size.height - item.baseline);
        height = std::max(height, item.drawing.size.height);
    }
    if (row.alignment == RowAlignment::firstBaseline) {
        height = ascent + descent;
    }
    PanelDrawing drawing;
    double x = 0;
    for (size_t index = 0; index < laid.size(); ++index) {
        const PanelDrawing& item = laid[index].drawing;
        const double y = row.alignment == RowAlignment::center ? (height - item.size.height) / 2
                                                               : ascent - laid[index].baseline;
        drawing.append(item, {x, y});
        x += item.size.width + (index + 1 < laid.size() ? row.spacing : 0);
    }
    drawing.size = {x, height};
    return drawing;
}

PanelDrawing dot(double size, platform::Color color)
{
    return {.size = {size, size},
            .items = {PanelDrawing::Shape{
                .kind = PanelDrawing::Shape::Kind::ellipse, .rect = {0, 0, size, size}, .fill = color}}};
}

}  // namespace

std::string BottomDebugStatusView::statusText(const VisualContextStatus& status)
{
    switch (status.kind()) {
    case Kind::unavailable: return "unavailable";
    case Kind::failed: return "failed";
    case Kind::idle: return "idle";
    case Kind::capturing: return "capturing screenshot";
    case Kind::extractingText: return "running OCR";
    case Kind::summarizingText: return "summarizing OCR";
    case Kind::ready: return "ready";
    }
    return {};
}

platform::Color BottomDebugStatusView::statusColor(const VisualContextStatus& status)
{
    switch (status.kind()) {
    case Kind::unavailable:
    case Kind::failed: return systemColors::red;
    case Kind::idle: return white(0.5);
    case Kind::capturing:
    case Kind::extractingText:
    case Kind::summarizingText: return systemColors::yellow;
    case Kind::ready: return systemColors::green;
    }
    return {};
}

VisualContextStageDisplayState BottomDebugStatusView::stageState(VisualContextStatus::Kind status,
                                                                 VisualContextDebugStage stage)
{
    // The stage that runs in each working status; those before it are done.
    std::optional<VisualContextDebugStage> active;
    switch (status) {
    case Kind::unavailable:
    case Kind::failed: return State::blocked;
    case Kind::idle: return State::pending;
    case Kind::ready: return State::completed;
    case Kind::capturing: active = VisualContextDebugStage::capture; break;
    case Kind::extractingText: active = VisualContextDebugStage::ocr; break;
    case Kind::summarizingText: active = VisualContextDebugStage::summarize; break;
    }
    if (stage == *active) {
        return State::active;
    }
    return stage < *active ? State::completed : State::pending;
}

std::string BottomDebugStatusView::detailText(const VisualContextStatus& status)
{
    switch (status.kind()) {
    case Kind::unavailable:
    case Kind::failed: return DiagnosticRedactor::redact(status.message());
    case Kind::idle: return "Waiting for focused text input.";
    case Kind::ready: return "All stages complete.";
    case Kind::capturing:
    case Kind::extractingText:
    case Kind::summarizingText: break;
    }
    std::string left;
    bool afterActive = false;
    for (VisualContextDebugStage stage : allVisualContextDebugStages) {
        if (afterActive) {
            left += (left.empty() ? "" : " -> ") + std::string(title(stage));
        }
        afterActive = afterActive || stageState(status.kind(), stage) == State::active;
    }
    return "Left: " + left;
}

std::array<VisualContextStagePill, 4> BottomDebugStatusView::stagePills() const
{
    std::array<VisualContextStagePill, 4> pills;
    for (size_t index = 0; index < pills.size(); ++index) {
        const VisualContextDebugStage stage = allVisualContextDebugStages[index];
        pills[index] = {title(stage), stageState(visualContextStatus.kind(), stage)};
    }
    return pills;
}

std::optional<std::string> BottomDebugStatusView::excerptText() const
{
    if (!excerptCharacterCount) {
        return std::nullopt;
    }
    return "context " + std::to_string(*excerptCharacterCount) + "c";
}

PanelDrawing BottomDebugStatusView::drawing(platform::TextMeasurer& measurer, const PanelAppearance&) const
{
    std::vector<Row> rows;
    rows.push_back(
        {{textItem("Visual context", monospaced(11, Weight::semibold), platform::Color::white()),
          textItem(statusText(visualContextStatus), monospaced(10, Weight::medium), statusColor(visualContextStatus))},
         headerSpacing,
         RowAlignment::firstBaseline});

    Row stages{{}, stageSpacing, RowAlignment::center};
    for (const VisualContextStagePill& pill : stagePills()) {
        stages.items.push_back(fixedItem(pill.drawing(measurer)));
    }
    rows.push_back(std::move(stages));

    Row detail{{textItem(detailText(visualContextStatus), monospaced(10, Weight::medium), white(0.72))},
               detailSpacing,
               RowAlignment::center};
    if (const std::optional<std::string> excerpt = excerptText()) {
        detail.items.push_back(textItem(*excerpt, monospaced(10, Weight::medium), white(0.55)));
    }
    rows.push_back(std::move(detail));

    std::optional<Row> poll;
    if (pollEvent) {
        const FocusPollingEvent& event = *pollEvent;
        char duration[64];
        std::snprintf(duration, sizeof duration, "AX %.1fms", event.durationMilliseconds);
        poll = Row{
            {fixedItem(dot(pollDotSize, event.didChangeFocusedInput ? systemColors::green : systemColors::cyan)),
             textItem("Poll " + std::to_string(event.sequence), monospaced(10, Weight::bold), systemColors::cyan),
             event.didChangeFocusedInput ? textItem("changed", monospaced(10, Weight::semibold), systemColors::green)
                                         : textItem("unchanged", monospaced(10, Weight::semibold), white(0.72)),
             textItem("focusSeq " + std::to_string(event.focusChangeSequence), monospaced(10, Weight::medium),
                      white(0.62)),
             textItem(duration, monospaced(10, Weight::medium), white(0.62)),
             textItem(event.applicationName + " / " + event.capabilitySummary, monospaced(10, Weight::medium),
                      white(0.82))},
            pollSpacing,
            RowAlignment::center};
    }

    double widest = 0;
    for (const Row& row : rows) {
        widest = std::max(widest, idealWidth(row, measurer));
    }
    if (poll) {
        widest = std::max(widest, idealWidth(*poll, measurer));
    }
    const double contentWidth = std::clamp(widest, 0.0, std::max(maxWidth - 2 * horizontalPadding, 0.0));

    std::vector<PanelDrawing> laid;
    for (const Row& row : rows) {
        laid.push_back(layout(row, contentWidth, measurer));
    }
    if (poll) {
        // The divider, white at 16 %, one point high across the card.
        laid.push_back({.size = {contentWidth, 1},
                        .items = {PanelDrawing::Shape{.rect = {0, 0, contentWidth, 1}, .fill = white(0.16)}}});
        laid.push_back(layout(*poll, contentWidth, measurer));
    }

    double height = 2 * verticalPadding + rowSpacing * static_cast<double>(laid.size() - 1);
    for (const PanelDrawing& row : laid) {
        height += row.size.height;
    }
    const double width = contentWidth + 2 * horizontalPadding;
    PanelDrawing drawing{.size = {width, height}};
    // The outline is stroked half a line inside the card, so all of it shows.
    drawing.items.push_back(PanelDrawing::Shape{.rect = {0.5, 0.5, width - 1, height - 1},
                                                .cornerRadius = cornerRadius,
                                                .fill = withOpacity(platform::Color::black(), 0.82),
                                                .stroke = white(0.18),
                                                .lineWidth = 1});
    double y = verticalPadding;
    for (const PanelDrawing& row : laid) {
        drawing.append(row, {horizontalPadding, y});
        y += row.size.height + rowSpacing;
    }
    return drawing;
}

}  // namespace quillora
