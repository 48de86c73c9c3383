#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/MenuBarDisplayMode.h"
#include "menubar/MenuBarStatus.h"
#include "menubar/ViewRefreshScheduler.h"

namespace quillora {

// The badge of the detailed label: the status word in its colour, without background.
struct MenuBarStatusBadge {
    std::string_view word;
    MenuBarStatusColorRole color = MenuBarStatusColorRole::red;

    bool operator==(const MenuBarStatusBadge&) const = default;
};

// What the label shows: the glyph alone (minimal), or the glyph, the badge and a tooltip with
// the status sentence (detailed).
struct MenuBarStatusLabelContent {
    MenuBarDisplayMode mode = MenuBarDisplayMode::minimal;
    std::optional<MenuBarStatusBadge> badge{};
    // Empty in the minimal mode, which shows no tooltip.
    std::string tooltip{};

    bool operator==(const MenuBarStatusLabelContent&) const = default;
};

// The menu-bar label: the application's services, read through the published properties the
// status needs and the display mode. It keeps no state of its own; each refresh (by the refresh
// rule, on the executor turn after any of those properties changed) recomputes the content.
// Main thread only; the sources must outlive it.
class MenuBarStatusLabelView {
public:
    explicit MenuBarStatusLabelView(MenuBarStatusSources sources);

    MenuBarStatus status() const;
    MenuBarStatusLabelContent content() const;

    // Called on each refresh; the widget redraws there.
    void setOnRefresh(std::function<void()> onRefresh) { onRefresh_ = std::move(onRefresh); }

private:
    MenuBarStatusSources sources_;
    std::function<void()> onRefresh_;
    ViewRefreshScheduler refresh_;
};

}  // namespace quillora
