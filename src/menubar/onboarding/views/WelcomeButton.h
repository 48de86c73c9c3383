#pragma once

#include <functional>

#include "menubar/onboarding/views/OnboardingButton.h"

namespace quillora {

// The wide prominent button that ends a page: the title, then its symbol when it has one, at
// 13 points semibold, centred across the whole width the button is given. A click runs the
// action once.
class WelcomeButton final : public OnboardingButton {
public:
    WelcomeButton(const QString& title, std::optional<std::string> systemImage, std::function<void()> action,
                  QWidget* parent = nullptr)
        : OnboardingButton(title, std::move(systemImage), SymbolPlacement::trailing, Style::prominent,
                           ControlSize::large, parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QObject::connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action) {
                action();
            }
        });
    }
};

}  // namespace quillora
