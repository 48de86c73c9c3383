#include "settings/views/SettingsTextStyles.h"

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>
#include <array>

namespace quillora {

namespace {

constexpr std::array<SettingsTextStyleEntry, 6> styles{{
    {SettingsTextStyle::body, 13, QFont::Normal},
    {SettingsTextStyle::callout, 12, QFont::Normal},
    {SettingsTextStyle::subheadline, 12, QFont::Normal},
    {SettingsTextStyle::headline, 13, QFont::DemiBold},
    {SettingsTextStyle::caption, 11, QFont::Normal},
    {SettingsTextStyle::caption2, 10, QFont::Normal},
}};

QFont withSize(QFont font, int pixelSize, QFont::Weight weight)
{
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace

std::span<const SettingsTextStyleEntry> SettingsTextStyles::table() { return styles; }

const SettingsTextStyleEntry& SettingsTextStyles::entry(SettingsTextStyle style)
{
    for (const SettingsTextStyleEntry& candidate : styles) {
        if (candidate.style == style) {
            return candidate;
        }
    }
    return styles.front();
}

QFont SettingsTextStyles::font(SettingsTextStyle style)
{
    const SettingsTextStyleEntry& e = entry(style);
    return withSize(QApplication::font(), e.pixelSize, e.weight);
}

QFont SettingsTextStyles::monospaced(SettingsTextStyle style)
{
    const SettingsTextStyleEntry& e = entry(style);
    return withSize(QFontDatabase::systemFont(QFontDatabase::FixedFont), e.pixelSize, e.weight);
}

QFont SettingsTextStyles::sized(int pixelSize, QFont::Weight weight)
{
    return withSize(QApplication::font(), pixelSize, weight);
}

void SettingsTextStyles::apply(QWidget& widget, SettingsTextStyle style) { widget.setFont(font(style)); }

}  // namespace quillora
