#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "foundation/Geometry.h"

class QBoxLayout;

namespace quillora {

class OnboardingButton;
class ScreenFrameReader;

// The prominent button at the end of a permission card's row, with the reader that reports the
// button's frame on the screen, which the permission guide starts from. The card adds it while
// it asks for an action and removes it when it no longer does; a new button measures afresh.
class CardActionButton {
public:
    CardActionButton(QBoxLayout& row, std::function<void()> onPress, std::function<void(foundation::Rect)> onFrame);

    // None while the card shows no action.
    OnboardingButton* button() const { return button_; }

    // Adds the button with this title and symbol unless the card shows one; pressing it runs
    // `onPress`.
    void add(const QString& title, std::optional<std::string> symbol);
    void remove();
    // The card changed or moved: the button may stand elsewhere on the screen.
    void cardChanged();
    void cardMoved();

private:
    QBoxLayout& row_;
    std::function<void()> onPress_;
    std::function<void(foundation::Rect)> onFrame_;
    OnboardingButton* button_ = nullptr;
    ScreenFrameReader* frameReader_ = nullptr;
};

}  // namespace quillora
