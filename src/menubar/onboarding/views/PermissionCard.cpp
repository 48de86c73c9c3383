#include "menubar/onboarding/views/PermissionCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "menubar/PermissionPresentation.h"
#include "menubar/onboarding/OnboardingStyle.h"
#include "menubar/onboarding/views/OnboardingButton.h"
#include "menubar/onboarding/views/OnboardingPainters.h"
#include "menubar/views/MenuPainters.h"
#include "overlay/views/QtClickThroughPanels.h"

namespace quillora {

namespace {

// The row of a card: padded on every side inside the room of its shadow.
QHBoxLayout* cardRow(QWidget* card)
{
    auto* row = new QHBoxLayout(card);
    const auto padding = static_cast<int>(OnboardingStyle::cardPadding);
    row->setContentsMargins(OnboardingPainters::cardShadowRoom() + QMargins(padding, padding, padding, padding));
    row->setSpacing(14);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return row;
}

QRectF cardOutline(const QWidget& card)
{
    return QRectF(card.rect()).marginsRemoved(QMarginsF(OnboardingPainters::cardShadowRoom()));
}

}  // namespace

PermissionIconBadge::PermissionIconBadge(std::string_view systemImage, bool granted, QWidget* parent) : QWidget(parent)
{
    setFixedSize(38, 38);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tile_ = new SymbolTile(new OnboardingSymbol(systemImage, 15, MenuColor::accent), 38, 9, MenuColor::accent, 0.12);
    layout->addWidget(tile_);
    setState(systemImage, granted);
}

void PermissionIconBadge::setState(std::string_view systemImage, bool granted)
{
    tile_->setTint(granted ? MenuColor::green : MenuColor::accent, granted ? 0.14 : 0.12);
    tile_->symbol()->setSymbol(granted ? "checkmark" : systemImage);
    tile_->symbol()->setColor(granted ? MenuColor::green : MenuColor::accent);
}

OnboardingSymbol* PermissionIconBadge::symbol() const { return tile_->symbol(); }

PermissionDoneBadge::PermissionDoneBadge(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new OnboardingSymbol("checkmark.circle.fill", 12, MenuColor::green));
    title_ = new OnboardingText(QString(), 12, QFont::DemiBold, MenuColor::green, false);
    row->addWidget(title_);
}

void PermissionDoneBadge::setTitle(const QString& title) { title_->setText(title); }

PermissionGroupLabel::PermissionGroupLabel(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(8);
    row->addWidget(new OnboardingText(title, 11, QFont::DemiBold, MenuColor::secondaryLabel, false));
    row->addWidget(new OnboardingText(detail, 11, QFont::Normal, MenuColor::secondaryLabel, false));
    row->addStretch(1);
}

PermissionCard::PermissionCard(const PermissionCardPresentation& presentation, std::function<void()> onAction,
                               std::function<void(foundation::Rect)> onFrame, QWidget* parent)
    : QWidget(parent), presentation_(presentation), row_(cardRow(this)),
      action_(*row_, std::move(onAction), std::move(onFrame))
{
    badge_ = new PermissionIconBadge(presentation.badgeSymbol, presentation.form == PermissionCardForm::granted);
    row_->addWidget(badge_);
    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    title_ = new OnboardingText(onboardingText(presentation.title), 14, QFont::DemiBold, MenuColor::label, false);
    detail_ = new OnboardingText(QString(), 12, QFont::Normal, MenuColor::secondaryLabel, true);
    column->addWidget(title_);
    column->addWidget(detail_);
    // The text column takes its width before the other elements.
    row_->addLayout(column, 1);
    done_ = new PermissionDoneBadge();
    row_->addWidget(done_);
    setPresentation(presentation);
}

void PermissionCard::setPresentation(const PermissionCardPresentation& presentation)
{
    const bool granted = presentation.form == PermissionCardForm::granted;
    presentation_ = presentation;
    badge_->setState(permissionPresentation(presentation.permission).symbol, granted);
    detail_->setText(onboardingText(presentation.detail));
    const bool reapproval = presentation.form == PermissionCardForm::reapproval;
    detail_->setFont(MenuPainters::font(detail_->font(), 12, reapproval ? QFont::Medium : QFont::Normal));
    detail_->setColor(reapproval ? MenuColor::orange : MenuColor::secondaryLabel);
    done_->setTitle(onboardingText(presentation.badgeTitle));
    done_->setVisible(granted);
    const QString actionTitle = onboardingText(presentation.actionTitle);
    if (action_.button() != nullptr && (granted || action_.button()->title() != actionTitle)) {
        action_.remove();
    }
    if (!granted) {
        action_.add(actionTitle, std::string(WelcomePermissionStepView::actionSymbol));
    }
    action_.cardChanged();
    update();
}

void PermissionCard::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    action_.cardMoved();
}

QRectF PermissionCard::outlineRect() const { return cardOutline(*this); }

void PermissionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OnboardingPainters::paintCard(
        painter, outlineRect(),
        OnboardingStyle::permissionCard(colorScheme(palette()), presentation_.form == PermissionCardForm::granted),
        palette());
}

NativeAutocompleteCard::NativeAutocompleteCard(std::function<void()> onKeyboard, QWidget* parent) : QWidget(parent)
{
    QHBoxLayout* row = cardRow(this);
    row->addWidget(new PermissionIconBadge(WelcomePermissionStepView::nativeCardSymbol, false));
    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    column->addWidget(new OnboardingText(onboardingText(WelcomePermissionStepView::nativeCardTitle), 14,
                                         QFont::DemiBold, MenuColor::label, false));
    // Wrapped onto as many lines as it needs: the advice is only useful whole.
    auto* detail = new OnboardingText(onboardingText(WelcomePermissionStepView::nativeCardDetail), 12, QFont::Normal,
                                      MenuColor::secondaryLabel, true);
    column->addWidget(detail);
    row->addLayout(column, 1);
    row->addSpacing(12);
    keyboard_ = new OnboardingButton(onboardingText(WelcomePermissionStepView::keyboardButtonTitle),
                                     std::string(WelcomePermissionStepView::keyboardButtonSymbol),
                                     OnboardingButton::SymbolPlacement::leading, OnboardingButton::Style::standard,
                                     OnboardingButton::ControlSize::regular);
    keyboard_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(keyboard_);
    connect(keyboard_, &QAbstractButton::clicked, this, [onKeyboard = std::move(onKeyboard)] {
        if (onKeyboard) {
            onKeyboard();
        }
    });
}

void NativeAutocompleteCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OnboardingPainters::paintCard(painter, cardOutline(*this),
                                  OnboardingStyle::nativeAutocompleteCard(colorScheme(palette())), palette());
}

}  // namespace quillora
