#pragma once

#include <QFont>
#include <span>

class QWidget;

namespace quillora {

// The named text styles of the settings window. Sizes are pixels (a point of the window is
// one device-independent pixel); caption2 stays smaller than caption.
enum class SettingsTextStyle { body, callout, subheadline, headline, caption, caption2 };

struct SettingsTextStyleEntry {
    SettingsTextStyle style;
    int pixelSize;
    QFont::Weight weight;
};

struct SettingsTextStyles {
    // Every style with its size and weight: the one table the window's fonts come from.
    static std::span<const SettingsTextStyleEntry> table();
    static const SettingsTextStyleEntry& entry(SettingsTextStyle style);

    // The system font in the style.
    static QFont font(SettingsTextStyle style);
    // The system's fixed-width font in the style's size and weight.
    static QFont monospaced(SettingsTextStyle style);
    // The system font at `pixelSize` in `weight`, for the few explicit sizes of the window
    // (the tab title is 16 semibold; the "rounded design" is the system font).
    static QFont sized(int pixelSize, QFont::Weight weight = QFont::Normal);

    // Gives the widget the style's font.
    static void apply(QWidget& widget, SettingsTextStyle style);
};

}  // namespace quillora
