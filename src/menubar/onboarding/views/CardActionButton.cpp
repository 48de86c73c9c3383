#include "menubar/onboarding/views/CardActionButton.h"

#include <QBoxLayout>

#include "menubar/onboarding/views/OnboardingButton.h"
#include "menubar/views/ScreenFrameReader.h"

namespace quillora {

CardActionButton::CardActionButton(QBoxLayout& row, std::function<void()> onPress,
                                   std::function<void(foundation::Rect)> onFrame)
    : row_(row), onPress_(std::move(onPress)), onFrame_(std::move(onFrame))
{
}

void CardActionButton::add(const QString& title, std::optional<std::string> symbol)
{
    if (button_ != nullptr) {
        return;
    }
    button_ = new OnboardingButton(title, std::move(symbol), OnboardingButton::SymbolPlacement::leading,
                                   OnboardingButton::Style::prominent, OnboardingButton::ControlSize::regular);
    row_.addWidget(button_);
    QObject::connect(button_, &QAbstractButton::clicked, button_, [this] {
        if (onPress_) {
            onPress_();
        }
    });
    frameReader_ = new ScreenFrameReader(button_, onFrame_);
}

void CardActionButton::remove()
{
    if (button_ == nullptr) {
        return;
    }
    // The reader is the button's child and goes with it.
    button_->hide();
    button_->deleteLater();
    button_ = nullptr;
    frameReader_ = nullptr;
}

void CardActionButton::cardChanged()
{
    if (frameReader_ != nullptr) {
        frameReader_->update();
    }
}

void CardActionButton::cardMoved()
{
    if (frameReader_ != nullptr) {
        frameReader_->reportFrame();
    }
}

}  // namespace quillora
