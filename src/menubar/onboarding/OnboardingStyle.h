#pragma once

#include "menubar/MenuSurfaceStyle.h"
#include "overlay/ColorScheme.h"

namespace quillora {

// The look of a card of the onboarding pages: a material, a diagonal sheen over it, an accent bar
// on its leading edge (none on the engine cards), a diagonal outline and a soft shadow. Light and
// dark differ in opacities only.
struct OnboardingCardLook {
    bool ultraThinMaterial = false;
    MenuGradient sheen;
    // Absent when the opacity is 0.
    MenuGradientStop accentBar;
    MenuGradient outline;
    double outlineWidth = 0.7;
    MenuShadow shadow;

    bool operator==(const OnboardingCardLook&) const = default;
};

// The wizard's backdrop: the material, then a tint and a base over it, then the wash.
struct OnboardingBackdrop {
    MenuGradientStop tint;
    MenuGradientStop base;
    MenuGradient wash;

    bool operator==(const OnboardingBackdrop&) const = default;
};

struct OnboardingStyle {
    static constexpr double cardCornerRadius = 12;
    static constexpr double cardPadding = 14;
    static constexpr double accentBarWidth = 4;
    static constexpr double accentBarRadius = 3;
    static constexpr double accentBarInset = 12;
    static constexpr double borderWidth = 0.8;
    static constexpr double sidebarWidth = 214;
    static constexpr double minimumWidth = 640;
    static constexpr double minimumHeight = 420;
    // Step changes and the catalogue panel: springs of these responses and damping.
    static constexpr double stepSpringResponse = 0.24;
    static constexpr double catalogueSpringResponse = 0.22;
    static constexpr double springDampingFraction = 0.85;

    // A permission card, green when granted, else in the accent colour.
    static OnboardingCardLook permissionCard(ColorScheme scheme, bool granted);
    // The card about the desktop's own predictive text, in orange.
    static OnboardingCardLook nativeAutocompleteCard(ColorScheme scheme);
    static OnboardingCardLook engineCard(ColorScheme scheme, bool selected);

    static OnboardingBackdrop backdrop(ColorScheme scheme, bool reduceTransparency);
    // The wizard's outline over everything.
    static MenuGradient border(ColorScheme scheme);
};

}  // namespace quillora
