#pragma once

#include <cstdint>
#include <optional>

#include "core/QuilloraAppearanceTheme.h"
#include "platform/WindowAppearance.h"

namespace quillora {

// Gives the window a view belongs to its own appearance from the theme: none for System (the
// window follows the desktop), light or dark otherwise. Applied when the view is created and
// on every update; a view in no window yet sets nothing, and the next update after it is
// placed does.
struct QuilloraWindowAppearanceConfigurator {
    QuilloraAppearanceTheme theme = QuilloraAppearanceTheme::system;

    static std::optional<platform::WindowAppearanceName> windowAppearance(QuilloraAppearanceTheme theme);

    void apply(std::optional<std::uint64_t> window) const;
};

}  // namespace quillora
