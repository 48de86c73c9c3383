#include "menubar/onboarding/views/WelcomePermissionStepViewWidget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "menubar/onboarding/views/OnboardingPainters.h"
#include "menubar/onboarding/views/PermissionCard.h"
#include "menubar/onboarding/views/WelcomeNavigationWidget.h"
#include "menubar/views/MenuPainters.h"
#include "platform/DesktopAppearance.h"

namespace quillora {

namespace {

// The note under the cards on a rounded material.
class NoteRow final : public QWidget {
public:
    NoteRow()
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        row->addWidget(new OnboardingSymbol("info.circle.fill", 13, MenuColor::secondaryLabel), 0, Qt::AlignTop);
        row->addWidget(new OnboardingText(onboardingText(WelcomePermissionStepView::noteText), 12, QFont::Normal,
                                          MenuColor::secondaryLabel, true),
                       1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.7);
        MenuPainters::paintMaterial(painter, MenuPainters::roundedRect(QRectF(rect()), 10), palette(),
                                    platform::DesktopAppearance::shared().reduceTransparency());
    }
};

}  // namespace

WelcomePermissionStepViewWidget::WelcomePermissionStepViewWidget(WelcomePermissionStepView& step, QWidget* parent)
    : QWidget(parent), step_(step)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto* header = new QVBoxLayout();
    header->setSpacing(6);
    header->addWidget(new OnboardingText(onboardingText(WelcomePermissionStepView::title), 24, QFont::DemiBold,
                                         MenuColor::label, true));
    header->addWidget(new OnboardingText(onboardingText(WelcomePermissionStepView::explanation), 13, QFont::Normal,
                                         MenuColor::secondaryLabel, true));
    column->addLayout(header);

    auto* cards = new QVBoxLayout();
    cards->setSpacing(10);
    const auto addCard = [this, cards](QuilloraPermissionKind permission) {
        auto* card = new PermissionCard(
            step_.card(permission), [this, permission] { step_.pressAction(permission); },
            [this, permission](foundation::Rect frame) { step_.setActionButtonFrame(permission, frame); });
        cards_[permission] = card;
        cards->addWidget(card);
    };
    for (const QuilloraPermissionKind permission : WelcomePermissionStepView::requiredPermissions) {
        addCard(permission);
    }
    if (!WelcomePermissionStepView::optionalPermissions.empty()) {
        groupLabel_ = new PermissionGroupLabel(onboardingText(WelcomePermissionStepView::optionalGroupTitle),
                                               onboardingText(WelcomePermissionStepView::optionalGroupDetail));
        cards->addWidget(groupLabel_);
        for (const QuilloraPermissionKind permission : WelcomePermissionStepView::optionalPermissions) {
            addCard(permission);
        }
    }
    nativeCard_ = new NativeAutocompleteCard([this] { step_.openKeyboardSettings(); });
    cards->addWidget(nativeCard_);
    column->addLayout(cards);
    column->addWidget(new NoteRow());
    column->addStretch(1);
    navigation_ = new WelcomeNavigationWidget(step_.navigation());
    column->addWidget(navigation_);
}

void WelcomePermissionStepViewWidget::refresh()
{
    for (const auto& [permission, card] : cards_) {
        card->setPresentation(step_.card(permission));
    }
    navigation_->setNavigation(step_.navigation());
}

}  // namespace quillora
