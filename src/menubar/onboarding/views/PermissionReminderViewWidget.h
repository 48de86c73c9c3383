#pragma once

#include <QWidget>
#include <functional>
#include <map>

#include "menubar/onboarding/PermissionReminderView.h"
#include "menubar/onboarding/views/CardActionButton.h"

class QHBoxLayout;

namespace quillora {

class OnboardingButton;
class OnboardingText;
class SymbolTile;
class WelcomeButton;

// A card of the reminder: the permission's badge (green when granted, else orange), its title
// and description, then "Done" in green or the "Allow" button, whose screen frame a reader
// behind it reports to `onFrame`.
class ReminderPermissionCard final : public QWidget {
public:
    ReminderPermissionCard(const ReminderCardPresentation& presentation, std::function<void()> onAllow,
                           std::function<void(foundation::Rect)> onFrame, QWidget* parent = nullptr);

    void setPresentation(const ReminderCardPresentation& presentation);
    const ReminderCardPresentation& presentation() const { return presentation_; }
    SymbolTile* badge() const { return badge_; }
    OnboardingButton* allowButton() const { return allow_.button(); }
    QWidget* doneMark() const { return done_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A move of the card moves its button on the screen.
    void moveEvent(QMoveEvent* event) override;

private:
    ReminderCardPresentation presentation_;
    QHBoxLayout* row_;
    SymbolTile* badge_;
    QWidget* done_;
    CardActionButton allow_;
};

// The permission reminder window's content drawn: 540 points wide with 36-point margins, the
// header, a card each for Accessibility and Input Monitoring whatever their state, and the bottom
// button.
class PermissionReminderViewWidget final : public QWidget {
public:
    static constexpr int fixedWidth = 540;
    static constexpr int edgeMargin = 36;

    explicit PermissionReminderViewWidget(PermissionReminderView& view, QWidget* parent = nullptr);
    ~PermissionReminderViewWidget() override;

    void refresh();
    ReminderPermissionCard* card(QuilloraPermissionKind permission) const { return cards_.at(permission); }
    WelcomeButton* bottomButton() const { return bottom_; }
    OnboardingText* headerDetail() const { return detail_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    PermissionReminderView& view_;
    std::map<QuilloraPermissionKind, ReminderPermissionCard*> cards_;
    OnboardingText* detail_;
    WelcomeButton* bottom_;
};

}  // namespace quillora
