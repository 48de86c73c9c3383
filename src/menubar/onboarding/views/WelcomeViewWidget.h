#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "menubar/onboarding/SpringTransition.h"
#include "menubar/onboarding/WelcomeView.h"
#include "menubar/onboarding/views/EngineChoiceStepWidget.h"

class QLabel;
class QScrollArea;

namespace quillora {

class BackdropVeil;
class FeatureRow;
class LineLimitedLabel;
class OnboardingText;
class SuggestionSettingsModel;
class WelcomeButton;
class WelcomePermissionStepViewWidget;
class WelcomeStepRowWidget;

// Gives a window's content the appearance theme chosen in the settings and keeps it following
// the theme; the settings window's appearance modifier in the application.
using OnboardingAppearanceModifier = std::function<void(QWidget& content, SuggestionSettingsModel& settings)>;

// The onboarding window's content drawn: the translucent backdrop with its wash, the header with
// the icon, the product name and the step counter, the 214-point sidebar of the steps, the
// scrolling content pane with the current step over a footer with the step's bottom controls, and
// the border. A step change fades the pane in and moves the sidebar's highlight with a spring on
// the main executor's clock, at once with Reduce Motion. It tells its view when it is shown and when it goes.
class WelcomeViewWidget final : public QWidget {
public:
    struct Options {
        EngineCatalogViewFactory makeCatalogView;
        OnboardingAppearanceModifier applyAppearance;
    };

    explicit WelcomeViewWidget(WelcomeView& view, Options options = {}, QWidget* parent = nullptr);
    ~WelcomeViewWidget() override;

    WelcomeView& view() const { return view_; }
    // Reads the view as it stands: the counter, the sidebar, the page shown and the pages' values.
    void refresh();

    QLabel* counterLabel() const;
    WelcomeStepRowWidget* sidebarRow(WelcomeStep step) const { return rows_[static_cast<std::size_t>(step)]; }
    QScrollArea* contentPane() const { return contentPane_; }
    QScrollArea* sidebar() const { return sidebar_; }
    QWidget* currentPage() const;
    LineLimitedLabel* headline() const { return headline_; }
    const std::vector<FeatureRow*>& featureRows() const { return featureRows_; }
    OnboardingText* paragraph() const { return paragraph_; }
    WelcomeButton* setUpButton() const { return setUpButton_; }
    WelcomePermissionStepViewWidget* permissionsPage() const { return permissionsPage_; }
    EngineChoiceStepWidget* enginePage() const { return enginePage_; }
    OnboardingText* usageSentence() const { return usageSentence_; }
    WelcomeButton* startButton() const { return startButton_; }
    bool isAnimatingStep() const { return stepSpring_.isRunning(); }
    double contentOpacity() const;

    // The smaller of the preferred size and 640 × 420.
    static QSize minimumContentSize(foundation::Size preferred);

    // The default appearance: the theme's light or dark palette on the content, or the
    // desktop's for the system theme.
    static void applyThemePalette(QWidget& content, SuggestionSettingsModel& settings);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeHeader();
    QScrollArea* makeSidebar();
    QWidget* makeWelcomePage();
    QWidget* makeDonePage();
    QWidget* makeFooter();
    // The control that moves on from a step: its button, its Continue, or Back while Continue
    // waits.
    QWidget* primaryControl(WelcomeStep step) const;
    void applyStepProgress(double progress);

    WelcomeView& view_;
    Options options_;
    WelcomeStep shownStep_;
    WelcomeStep previousStep_;
    QLabel* counter_ = nullptr;
    std::array<WelcomeStepRowWidget*, WelcomeView::stepCount> rows_{};
    QScrollArea* sidebar_ = nullptr;
    QScrollArea* contentPane_ = nullptr;
    QWidget* pages_ = nullptr;
    std::array<QWidget*, WelcomeView::stepCount> pageWidgets_{};
    std::array<QWidget*, WelcomeView::stepCount> footerWidgets_{};
    QWidget* paneColumn_ = nullptr;
    QWidget* footerDivider_ = nullptr;
    BackdropVeil* stepVeil_ = nullptr;
    LineLimitedLabel* headline_ = nullptr;
    std::vector<FeatureRow*> featureRows_;
    OnboardingText* paragraph_ = nullptr;
    WelcomeButton* setUpButton_ = nullptr;
    WelcomePermissionStepViewWidget* permissionsPage_ = nullptr;
    EngineChoiceStepWidget* enginePage_ = nullptr;
    OnboardingText* usageSentence_ = nullptr;
    WelcomeButton* startButton_ = nullptr;
    QWidget* border_ = nullptr;
    SpringTransition stepSpring_;
};

// A row of the sidebar: a 26-point circle with the step's symbol ("checkmark" once complete) and
// its title; accent and semibold while active, secondary otherwise. Not interactive.
class WelcomeStepRowWidget final : public QWidget {
public:
    explicit WelcomeStepRowWidget(WelcomeStep step, QWidget* parent = nullptr);

    void setState(const WelcomeStepRowState& state);
    const WelcomeStepRowState& state() const { return state_; }
    // How far the highlight has come to (1) or gone from (0) this row during a step change.
    void setEmphasis(double emphasis);
    std::string_view shownSymbol() const;
    QColor symbolColor() const;
    QColor circleColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WelcomeStepRowState state_;
    double emphasis_ = 0;
};

}  // namespace quillora
