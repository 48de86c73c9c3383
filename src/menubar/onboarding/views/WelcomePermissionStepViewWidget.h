#pragma once

#include <QWidget>
#include <map>

#include "menubar/onboarding/WelcomePermissionStepView.h"

namespace quillora {

class NativeAutocompleteCard;
class PermissionCard;
class PermissionGroupLabel;
class WelcomeNavigationWidget;

// The permissions step drawn: header, the required cards, the optional group with its card, the
// predictive-text card, the Screen Recording note and the navigation bar at the bottom. It reads
// everything from its step on refresh() and hands every press to it.
class WelcomePermissionStepViewWidget final : public QWidget {
public:
    explicit WelcomePermissionStepViewWidget(WelcomePermissionStepView& step, QWidget* parent = nullptr);

    // Rebuilds the cards and the navigation bar from the step's values as they stand.
    void refresh();

    PermissionCard* card(QuilloraPermissionKind permission) const { return cards_.at(permission); }
    NativeAutocompleteCard* nativeAutocompleteCard() const { return nativeCard_; }
    PermissionGroupLabel* optionalGroupLabel() const { return groupLabel_; }
    WelcomeNavigationWidget* navigation() const { return navigation_; }

private:
    WelcomePermissionStepView& step_;
    std::map<QuilloraPermissionKind, PermissionCard*> cards_;
    NativeAutocompleteCard* nativeCard_;
    PermissionGroupLabel* groupLabel_ = nullptr;
    WelcomeNavigationWidget* navigation_;
};

}  // namespace quillora
