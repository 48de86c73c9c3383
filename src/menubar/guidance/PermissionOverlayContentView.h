#pragma once

#include "app/QuilloraPermissionKind.h"
#include "menubar/guidance/GuidanceShade.h"
#include "menubar/guidance/PermissionHostApp.h"
#include "menubar/guidance/PermissionOverlayForm.h"
#include "overlay/ColorScheme.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace quillora {

// The content of the permission overlay panel: a glass card naming the task, one line of
// instruction, the access card and a dismiss button that ends the whole guidance. In the steps
// form, where no settings window opened to lie over, three numbered lines in a taller panel say
// what this desktop asks instead of the card.
//
// This is the content's texts, colours and metrics; PermissionOverlayContentViewWidget draws it.
// Main thread only.
class PermissionOverlayContentView {
public:
    static constexpr std::string_view title = "Add Quillora access";
    static constexpr std::string_view dismissSymbol = "xmark";
    static constexpr std::string_view dismissAccessibilityDescription = "Dismiss";
    static constexpr std::string_view badgeSymbol = "checkmark.seal.fill";

    // The colours that follow the colour scheme.
    struct Appearance {
        std::array<GuidanceShade, 3> sheen;
        GuidanceShade materialBorder;
        GuidanceShade dismissChromeBackground;
        GuidanceShade dismissChromeBorder;

        bool operator==(const Appearance&) const = default;
    };

    // Metrics, in points.
    static constexpr double width = 580;
    static constexpr double height = 134;
    static constexpr double cornerRadius = 24;
    static constexpr double borderWidth = 0.8;
    static constexpr double accentBarWidth = 5;
    static constexpr GuidanceShade accentBar{MenuNamedColor::pink, 0.70};
    static constexpr double dismissChromeInset = 16;
    static constexpr double dismissChromeSize = 32;
    static constexpr double dismissChromeBorderWidth = 0.5;
    static constexpr double dismissSymbolSize = 14;
    static constexpr GuidanceShade dismissTint{MenuNamedColor::label, 0.72};
    static constexpr double iconBadgeLeading = 20;
    static constexpr double iconBadgeTop = 18;
    static constexpr double iconBadgeSize = 36;
    static constexpr GuidanceShade iconBadgeBackground{MenuNamedColor::pink, 0.13};
    static constexpr double badgeSymbolSize = 20;
    static constexpr double badgeSymbolPointSize = 18;
    static constexpr double titleSpacing = 12;
    static constexpr double titleTop = 18;
    static constexpr double titleFontSize = 15;
    static constexpr GuidanceShade titleColor{MenuNamedColor::label, 0.90};
    static constexpr double instructionSpacing = 3;
    static constexpr double instructionFontSize = 12.5;
    static constexpr double cardInset = 20;
    static constexpr double cardSpacing = 14;
    static constexpr double cardHeight = 56;
    // The steps take the card's place, 18 points taller, and the panel grows with them.
    static constexpr double stepsHeight = 74;
    static constexpr double stepsPadding = 9;
    static constexpr double stepsLeading = 12;
    static constexpr double stepHeight = 16;
    static constexpr double stepSpacing = 4;
    static constexpr double stepNumberSize = 16;
    static constexpr double stepNumberFontSize = 10.5;
    static constexpr double stepNumberSpacing = 8;
    static constexpr double stepFontSize = 12;
    static constexpr double stepsPanelHeight = height + stepsHeight - cardHeight;

    PermissionOverlayContentView(PermissionHostApp hostApp, QuilloraPermissionKind permission,
                                 std::function<void()> onDismiss)
        : hostApp_(std::move(hostApp)), permission_(permission), onDismiss_(std::move(onDismiss))
    {
    }

    // What to do for the permission on this desktop, naming the application: turn the
    // accessibility bus on (and restart the applications opened before), or, for keys and the
    // screen, which X11 gives without a prompt, use an X11 session.
    static std::string instructionText(QuilloraPermissionKind permission, const PermissionHostApp& hostApp);
    // What to do, one step a line, where the desktop has no settings window with a list to
    // drop the card on: what Quillora asked of the session and what answered, what the user
    // does about it, and what follows.
    static std::array<std::string, 3> steps(QuilloraPermissionKind permission, const PermissionHostApp& hostApp);
    static Appearance appearance(ColorScheme scheme);
    static double panelHeight(PermissionOverlayForm form)
    {
        return form == PermissionOverlayForm::steps ? stepsPanelHeight : height;
    }

    const PermissionHostApp& hostApp() const { return hostApp_; }
    QuilloraPermissionKind permission() const { return permission_; }
    std::string instructionText() const { return instructionText(permission_, hostApp_); }
    std::array<std::string, 3> steps() const { return steps(permission_, hostApp_); }

    void dismissPressed() const
    {
        if (onDismiss_) {
            onDismiss_();
        }
    }

private:
    PermissionHostApp hostApp_;
    QuilloraPermissionKind permission_;
    std::function<void()> onDismiss_;
};

}  // namespace quillora
