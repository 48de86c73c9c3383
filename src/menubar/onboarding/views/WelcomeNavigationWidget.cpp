#include "menubar/onboarding/views/WelcomeNavigationWidget.h"

#include <QHBoxLayout>

#include "menubar/onboarding/views/OnboardingButton.h"
#include "menubar/onboarding/views/OnboardingPainters.h"

namespace quillora {

WelcomeNavigationWidget::WelcomeNavigationWidget(WelcomeNavigation navigation, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    back_ = new OnboardingButton(onboardingText(WelcomeNavigation::backTitle),
                                 std::string(WelcomeNavigation::backSymbol), OnboardingButton::SymbolPlacement::leading,
                                 OnboardingButton::Style::standard, OnboardingButton::ControlSize::large);
    continue_ = new OnboardingButton(onboardingText(WelcomeNavigation::continueTitle),
                                     std::string(WelcomeNavigation::continueSymbol),
                                     OnboardingButton::SymbolPlacement::leading, OnboardingButton::Style::prominent,
                                     OnboardingButton::ControlSize::large);
    // Why Continue waits, beside it: a tooltip alone is found by few, and never by touch or
    // keyboard.
    hint_ = new OnboardingText(QString(), 12, QFont::Normal, MenuColor::secondaryLabel, true);
    hint_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    QSizePolicy takesTheRoom = hint_->sizePolicy();
    takesTheRoom.setHorizontalPolicy(QSizePolicy::Expanding);
    hint_->setSizePolicy(takesTheRoom);
    row->addWidget(back_);
    // Keeps Continue at the trailing edge while the hint is hidden.
    row->addStretch(0);
    row->addWidget(hint_, 1);
    row->addWidget(continue_);
    // A copy runs: the action may rebuild this bar with new values.
    connect(back_, &QAbstractButton::clicked, this, [this] { WelcomeNavigation(navigation_).back(); });
    connect(continue_, &QAbstractButton::clicked, this, [this] { WelcomeNavigation(navigation_).continueForward(); });
    setNavigation(std::move(navigation));
}

void WelcomeNavigationWidget::setNavigation(WelcomeNavigation navigation)
{
    navigation_ = std::move(navigation);
    back_->setVisible(navigation_.showsBack());
    continue_->setEnabled(navigation_.isContinueEnabled());
    const std::string toolTip = navigation_.continueToolTip();
    continue_->setToolTip(QString::fromStdString(toolTip));
    hint_->setText(QString::fromStdString(toolTip));
    hint_->setVisible(!toolTip.empty());
}

}  // namespace quillora
