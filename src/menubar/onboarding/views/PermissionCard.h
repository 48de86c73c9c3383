#pragma once

#include <QHBoxLayout>
#include <QWidget>
#include <functional>

#include "foundation/Geometry.h"
#include "menubar/onboarding/WelcomePermissionStepView.h"
#include "menubar/onboarding/views/CardActionButton.h"

namespace quillora {

class OnboardingButton;
class OnboardingText;
class SymbolTile;
class OnboardingSymbol;

// A 38-point badge: green with "checkmark" when granted, else the symbol in the accent colour.
class PermissionIconBadge final : public QWidget {
public:
    PermissionIconBadge(std::string_view systemImage, bool granted, QWidget* parent = nullptr);
    void setState(std::string_view systemImage, bool granted);
    OnboardingSymbol* symbol() const;

private:
    SymbolTile* tile_;
};

// The granted card's word ("On", "Available") with a filled check mark, in green.
class PermissionDoneBadge final : public QWidget {
public:
    explicit PermissionDoneBadge(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    OnboardingText* title() const { return title_; }

private:
    OnboardingText* title_;
};

// A small heading over a group of cards with its detail beside it.
class PermissionGroupLabel final : public QWidget {
public:
    PermissionGroupLabel(const QString& title, const QString& detail, QWidget* parent = nullptr);
};

// A card of the permissions step in one of its three forms. Its action button starts the guide
// through `onAction`; a frame reader behind that button reports its screen frame to `onFrame`.
class PermissionCard final : public QWidget {
public:
    PermissionCard(const PermissionCardPresentation& presentation, std::function<void()> onAction,
                   std::function<void(foundation::Rect)> onFrame, QWidget* parent = nullptr);

    void setPresentation(const PermissionCardPresentation& presentation);
    const PermissionCardPresentation& presentation() const { return presentation_; }

    PermissionIconBadge* badge() const { return badge_; }
    OnboardingText* titleText() const { return title_; }
    OnboardingText* detailText() const { return detail_; }
    OnboardingButton* actionButton() const { return action_.button(); }
    PermissionDoneBadge* doneBadge() const { return done_; }
    // The card's outline inside the room of its shadow.
    QRectF outlineRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A move of the card moves its button on the screen.
    void moveEvent(QMoveEvent* event) override;

private:
    PermissionCardPresentation presentation_;
    QHBoxLayout* row_;
    PermissionIconBadge* badge_;
    OnboardingText* title_;
    OnboardingText* detail_;
    PermissionDoneBadge* done_;
    CardActionButton action_;
};

// The card that asks to switch off the desktop's own inline predictive text; the same in every
// state. Its "Keyboard" button runs `onKeyboard`.
class NativeAutocompleteCard final : public QWidget {
public:
    explicit NativeAutocompleteCard(std::function<void()> onKeyboard, QWidget* parent = nullptr);
    OnboardingButton* keyboardButton() const { return keyboard_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingButton* keyboard_;
};

}  // namespace quillora
