#pragma once

#include <QWidget>

#include "menubar/onboarding/WelcomeNavigation.h"

namespace quillora {

class OnboardingButton;
class OnboardingText;

// The Back and Continue bar of a step as its navigation rule says: Back at the leading edge when
// it exists, Continue always at the trailing edge; the hint, as its tooltip and as a line beside
// it, only while it is disabled.
// Neither button carries a keyboard shortcut.
class WelcomeNavigationWidget final : public QWidget {
public:
    explicit WelcomeNavigationWidget(WelcomeNavigation navigation, QWidget* parent = nullptr);

    // The owner's rebuild with new values.
    void setNavigation(WelcomeNavigation navigation);

    OnboardingButton* backButton() const { return back_; }
    OnboardingButton* continueButton() const { return continue_; }
    // The hint of a disabled Continue, shown beside it; hidden while Continue is enabled.
    OnboardingText* hint() const { return hint_; }

private:
    WelcomeNavigation navigation_;
    OnboardingButton* back_;
    OnboardingButton* continue_;
    OnboardingText* hint_;
};

}  // namespace quillora
