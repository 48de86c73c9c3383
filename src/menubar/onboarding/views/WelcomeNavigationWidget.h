#pragma once

#include <QWidget>

#include "menubar/onboarding/WelcomeNavigation.h"

namespace quillora {

class OnboardingButton;

// The Back and Continue bar of a step as its navigation rule says: Back at the leading edge when
// it exists, Continue always at the trailing edge, its tooltip the hint only while disabled.
// Neither button carries a keyboard shortcut.
class WelcomeNavigationWidget final : public QWidget {
public:
    explicit WelcomeNavigationWidget(WelcomeNavigation navigation, QWidget* parent = nullptr);

    // The owner's rebuild with new values.
    void setNavigation(WelcomeNavigation navigation);

    OnboardingButton* backButton() const { return back_; }
    OnboardingButton* continueButton() const { return continue_; }

private:
    WelcomeNavigation navigation_;
    OnboardingButton* back_;
    OnboardingButton* continue_;
};

}  // namespace quillora
