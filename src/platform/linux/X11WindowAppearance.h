#pragma once

#include <cstdint>
#include <optional>

#include "platform/WindowAppearance.h"

namespace quillora::platform {

class X11Display;

// A window's own appearance as the window property _GTK_THEME_VARIANT ("light" or "dark"),
// which GNOME-family window managers use for the window's title bar; none removes it. A window
// that no longer exists is ignored. Main thread only; the display must outlive this object.
class X11WindowAppearance final : public WindowAppearance {
public:
    static constexpr const char* propertyName = "_GTK_THEME_VARIANT";

    explicit X11WindowAppearance(X11Display& display) : display_(display) {}

    void setAppearance(std::uint64_t window, std::optional<WindowAppearanceName> appearance) override;

private:
    X11Display& display_;
};

}  // namespace quillora::platform
