#pragma once

#include <QWidget>

#include "menubar/onboarding/WelcomeStepPage.h"

namespace quillora {

class OnboardingText;
class OnboardingSymbol;

// A feature of the welcome page: a 36-point accent tile with its symbol, then the title over a
// line of explanation that wraps onto as many lines as it needs.
class FeatureRow final : public QWidget {
public:
    explicit FeatureRow(const FeatureRowContent& content, QWidget* parent = nullptr);

    OnboardingSymbol* symbol() const { return symbol_; }
    OnboardingText* titleText() const { return title_; }
    OnboardingText* subtitleText() const { return subtitle_; }

private:
    OnboardingSymbol* symbol_;
    OnboardingText* title_;
    OnboardingText* subtitle_;
};

}  // namespace quillora
