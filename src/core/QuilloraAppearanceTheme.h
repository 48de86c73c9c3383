#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// The appearance of the program's own windows.
enum class QuilloraAppearanceTheme {
    system,
    light,
    dark,
};

template <>
inline constexpr std::array<QuilloraAppearanceTheme, 3> allCases<QuilloraAppearanceTheme>{
    QuilloraAppearanceTheme::system,
    QuilloraAppearanceTheme::light,
    QuilloraAppearanceTheme::dark,
};

constexpr std::string_view toRawValue(QuilloraAppearanceTheme theme)
{
    switch (theme) {
    case QuilloraAppearanceTheme::system: return "system";
    case QuilloraAppearanceTheme::light: return "light";
    case QuilloraAppearanceTheme::dark: return "dark";
    }
    return {};
}

}  // namespace quillora
