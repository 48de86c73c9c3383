#include "menubar/onboarding/OnboardingStyle.h"

namespace quillora {

namespace {

double pair(ColorScheme scheme, double light, double dark) { return scheme == ColorScheme::dark ? dark : light; }

OnboardingCardLook statusCard(ColorScheme scheme, MenuNamedColor tint, bool ultraThin, double sheenTint,
                              double sheenTintDark, double bar, double outlineTint, MenuShadow shadow)
{
    return {.ultraThinMaterial = ultraThin,
            .sheen = {{MenuNamedColor::white, pair(scheme, 0.22, 0.08)},
                      {tint, pair(scheme, sheenTint, sheenTintDark)},
                      {MenuNamedColor::black, pair(scheme, 0.01, 0.10)}},
            .accentBar = {tint, bar},
            .outline = {{tint, outlineTint}, {MenuNamedColor::separator, pair(scheme, 0.22, 0.12)}},
            .outlineWidth = 0.7,
            .shadow = shadow};
}

}  // namespace

OnboardingCardLook OnboardingStyle::permissionCard(ColorScheme scheme, bool granted)
{
    return statusCard(scheme, granted ? MenuNamedColor::green : MenuNamedColor::accent, false, 0.04, 0.08, 0.75, 0.5,
                      {pair(scheme, 0.04, 0.12), 6, 0, 2});
}

OnboardingCardLook OnboardingStyle::nativeAutocompleteCard(ColorScheme scheme)
{
    return statusCard(scheme, MenuNamedColor::orange, true, 0.05, 0.08, 0.78, 0.6, {pair(scheme, 0.03, 0.10), 6, 0, 2});
}

OnboardingCardLook OnboardingStyle::engineCard(ColorScheme scheme, bool selected)
{
    return {.ultraThinMaterial = selected,
            .sheen = {{MenuNamedColor::white, pair(scheme, 0.22, 0.08)},
                      {MenuNamedColor::accent, selected ? pair(scheme, 0.08, 0.12) : 0.0},
                      {MenuNamedColor::black, pair(scheme, 0.01, 0.10)}},
            .accentBar = {MenuNamedColor::clear, 0},
            .outline = {selected ? MenuGradientStop{MenuNamedColor::accent, 0.6}
                                 : MenuGradientStop{MenuNamedColor::white, pair(scheme, 0.35, 0.18)},
                        {MenuNamedColor::separator, pair(scheme, 0.22, 0.12)}},
            .outlineWidth = selected ? 1.2 : 0.7,
            .shadow = {selected ? pair(scheme, 0.06, 0.15) : 0.03, 6, 0, 2}};
}

OnboardingBackdrop OnboardingStyle::backdrop(ColorScheme scheme, bool reduceTransparency)
{
    // With less transparency the window colour is opaque under the wash; otherwise a faint tint.
    OnboardingBackdrop backdrop{.tint = {MenuNamedColor::clear, 0},
                                .base = {MenuNamedColor::clear, 0},
                                .wash = {{MenuNamedColor::white, pair(scheme, 0.22, 0.08)},
                                         {MenuNamedColor::accent, pair(scheme, 0.04, 0.06)},
                                         {MenuNamedColor::black, pair(scheme, 0.01, 0.1)}}};
    if (reduceTransparency) {
        backdrop.base = {MenuNamedColor::windowBackground, 1};
    } else {
        backdrop.tint = {MenuNamedColor::windowBackground, 0.1};
    }
    return backdrop;
}

MenuGradient OnboardingStyle::border(ColorScheme scheme)
{
    return {{MenuNamedColor::white, pair(scheme, 0.45, 0.2)}, {MenuNamedColor::separator, pair(scheme, 0.2, 0.12)}};
}

}  // namespace quillora
