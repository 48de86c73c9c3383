#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/views/QtHostedViews.h"
#include "menubar/onboarding/views/EngineCard.h"
#include "menubar/onboarding/views/EngineChoiceStepWidget.h"
#include "menubar/onboarding/views/FeatureRow.h"
#include "menubar/onboarding/views/OnboardingButton.h"
#include "menubar/onboarding/views/OnboardingPainters.h"
#include "menubar/onboarding/views/PermissionCard.h"
#include "menubar/onboarding/views/PermissionReminderViewWidget.h"
#include "menubar/onboarding/views/WelcomeButton.h"
#include "menubar/onboarding/views/WelcomeNavigationWidget.h"
#include "menubar/onboarding/views/WelcomePermissionStepViewWidget.h"
#include "menubar/onboarding/views/WelcomeViewWidget.h"
#include "menubar/views/LineLimitedLabel.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "overlay/views/QtScreenGeometry.h"
#include "settings/views/DownloadableModelCatalogWidget.h"
#include "settings/views/SettingsForm.h"
#include "support/GeometryPrinting.h"
#include "support/OnboardingServicesFixture.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora::testing {
namespace {

using Kind = QuilloraPermissionKind;
using Engine = SuggestionEngineKind;

// The frame of a widget on the screen, y up, as a frame reader measures it.
foundation::Rect screenFrame(const QWidget& widget)
{
    return yUpFrameOfQtGeometry(QRectF(QPointF(widget.mapToGlobal(QPoint(0, 0))), QSizeF(widget.size())));
}

class OnboardingViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureQtWidgetsApplication();
        desktopPalette_ = QApplication::palette();
        QApplication::setPalette(schemePalette(false));
    }
    void TearDown() override
    {
        widget_.reset();
        reminderWidget_.reset();
        view_.reset();
        reminder_.reset();
        QApplication::setPalette(desktopPalette_);
    }

    // Lets Qt and the main executor run what each posted to the other.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            settleQtEvents();
            services.settle();
        }
    }
    WelcomeViewWidget& showWizard(WelcomeViewWidget::Options options = {}, QSize size = {820, 700})
    {
        view_ = std::make_unique<WelcomeView>(
            services.services(), [this](foundation::Size reported) { sizes.push_back(reported); },
            [this] { ++dismissals; });
        widget_ = std::make_unique<WelcomeViewWidget>(*view_, std::move(options));
        widget_->resize(size);
        widget_->show();
        settle();
        return *widget_;
    }
    void grantRequired()
    {
        services.grant(Kind::accessibility, true);
        services.grant(Kind::inputMonitoring, true);
        settle();
    }
    void finishAnimations()
    {
        services.desktop.executor.advance(1.0);
        settle();
    }
    void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        button->click();
        settle();
    }
    PermissionReminderViewWidget& showReminder()
    {
        reminder_ = std::make_unique<PermissionReminderView>(services.permissionManager, services.guidance,
                                                             [this] { ++dismissals; });
        reminderWidget_ = std::make_unique<PermissionReminderViewWidget>(*reminder_);
        reminderWidget_->adjustSize();
        reminderWidget_->show();
        settle();
        return *reminderWidget_;
    }
    const RecordedOverlayWindow* overlay() const
    {
        return services.overlayWindows.windows().empty() ? nullptr : services.overlayWindows.windows().back().get();
    }
    void bringSystemSettingsToFront()
    {
        services.desktop.desktop.activate(services.systemSettings);
        settle();
    }

    OnboardingServicesFixture services;
    QPalette desktopPalette_;
    std::unique_ptr<WelcomeView> view_;
    std::unique_ptr<WelcomeViewWidget> widget_;
    std::unique_ptr<PermissionReminderView> reminder_;
    std::unique_ptr<PermissionReminderViewWidget> reminderWidget_;
    std::vector<foundation::Size> sizes;
    int dismissals = 0;
};

// --- Controls --------------------------------------------------------------------------------

TEST_F(OnboardingViewsTest, TheNavigationBarShowsBackContinueAndItsTooltipByItsRule)
{
    struct Case {
        bool canGoBack;
        bool hasOnBack;
        bool canContinue;
        std::optional<std::string> hint;
        bool backShown;
        QString toolTip;
    };
    for (const Case& test : std::vector<Case>{{true, true, true, std::nullopt, true, ""},
                                              {true, false, false, "Grant first.", false, "Grant first."},
                                              {false, true, false, std::nullopt, false, ""},
                                              {true, true, true, "Grant first.", true, ""}}) {
        int backs = 0;
        int continues = 0;
        WelcomeNavigationWidget bar({.canGoBack = test.canGoBack,
                                     .canContinue = test.canContinue,
                                     .disabledHint = test.hint,
                                     .onBack = test.hasOnBack ? std::function<void()>([&] { ++backs; }) : nullptr,
                                     .onContinue = [&] { ++continues; }});
        bar.resize(500, 40);
        bar.show();
        settle();
        EXPECT_EQ(bar.backButton()->isVisible(), test.backShown);
        EXPECT_EQ(bar.continueButton()->isEnabled(), test.canContinue);
        EXPECT_EQ(bar.continueButton()->toolTip(), test.toolTip);
        EXPECT_EQ(bar.continueButton()->geometry().right(), bar.width() - 1) << "at the trailing edge";
        EXPECT_EQ(bar.backButton()->title(), "Back");
        EXPECT_EQ(bar.backButton()->symbol(), "chevron.left");
        EXPECT_EQ(bar.continueButton()->title(), "Continue");
        EXPECT_EQ(bar.continueButton()->symbol(), "chevron.right");
        if (test.backShown) {
            click(bar.backButton());
        }
        click(bar.continueButton());
        EXPECT_EQ(backs, test.backShown ? 1 : 0);
        EXPECT_EQ(continues, test.canContinue ? 1 : 0);
    }
}

TEST_F(OnboardingViewsTest, AWelcomeButtonCentresItsLabelAcrossItsWidthAndRunsItsActionOnce)
{
    int runs = 0;
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* plain = new WelcomeButton("Done", std::nullopt, [&] { ++runs; });
    auto* withSymbol = new WelcomeButton("Set Up Quillora", std::string("arrow.forward"), [] {});
    layout->addWidget(plain);
    layout->addWidget(withSymbol);
    holder.resize(400, 80);
    holder.show();
    settle();
    EXPECT_EQ(plain->width(), 400);
    EXPECT_FALSE(plain->symbolRect().has_value());
    EXPECT_NEAR(plain->titleRect().center().x(), 200, 1);
    ASSERT_TRUE(withSymbol->symbolRect().has_value());
    EXPECT_GT(withSymbol->symbolRect()->left(), withSymbol->titleRect().right()) << "the title, then the symbol";
    EXPECT_NEAR((withSymbol->titleRect().left() + withSymbol->symbolRect()->right()) / 2, 200, 1);
    click(plain);
    EXPECT_EQ(runs, 1);
}

// --- Welcome page ----------------------------------------------------------------------------

TEST_F(OnboardingViewsTest, TheWelcomePageInANarrowPaneLimitsItsHeadlineAndScrollsItsParagraph)
{
    WelcomeViewWidget& widget = showWizard({}, {420, 300});
    // The page's button stands in the footer under the pane: in view however far the page scrolls.
    ASSERT_TRUE(widget.isAncestorOf(widget.setUpButton()));
    EXPECT_FALSE(widget.contentPane()->isAncestorOf(widget.setUpButton()));
    EXPECT_TRUE(widget.setUpButton()->isVisibleTo(&widget));
    const QWidget& button = *widget.setUpButton();
    EXPECT_LE(button.mapTo(&widget, QPoint(0, button.height())).y(), widget.height());
    EXPECT_EQ(widget.headline()->text(), "Autocomplete that feels native to your desktop.");
    EXPECT_EQ(widget.paragraph()->text(),
              "Quillora watches the field you are already typing in, predicts a short continuation, and lets you "
              "accept only when it is useful.");
    const std::vector<FeatureRow*>& rows = widget.featureRows();
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::pair<std::string, QString>> expected{{"keyboard", "Universal Autocomplete"},
                                                                {"sparkles", "Caret-Inline UI"},
                                                                {"lock.shield", "Local-First & Private"}};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(rows[index]->symbol()->symbol(), expected[index].first);
        EXPECT_EQ(rows[index]->titleText()->text(), expected[index].second);
        if (index > 0) {
            EXPECT_GT(rows[index]->y(), rows[index - 1]->y());
        }
    }
    EXPECT_EQ(widget.setUpButton()->title(), "Set Up Quillora");
    EXPECT_EQ(widget.setUpButton()->symbol(), "arrow.forward");

    // The window is smaller than its minimum here: the pane is what narrows.
    widget.setMinimumSize(0, 0);
    widget.resize(420, 300);
    settle();
    const QStringList lines = widget.headline()->shownLines(widget.headline()->width());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)))
        << widget.headline()->width() << " " << widget.width() << " " << lines.join("|").toStdString();
    EXPECT_GE(widget.paragraph()->height(), widget.paragraph()->heightForWidth(widget.paragraph()->width()));
    EXPECT_GT(widget.contentPane()->verticalScrollBar()->maximum(), 0);

    // The button leads on whatever the grants; Back shows this page again, unchanged.
    click(widget.setUpButton());
    EXPECT_EQ(view_->step(), WelcomeStep::permissions);
    finishAnimations();
    click(widget.permissionsPage()->navigation()->backButton());
    EXPECT_EQ(view_->step(), WelcomeStep::welcome);
    EXPECT_TRUE(widget.currentPage()->isAncestorOf(widget.featureRows().front()));
    EXPECT_EQ(widget.headline()->text(), "Autocomplete that feels native to your desktop.");
}

// --- Permissions page ------------------------------------------------------------------------

TEST_F(OnboardingViewsTest, PermissionCardsShowTheirFormsAndFollowAGrantWithoutAnyAction)
{
    services.grant(Kind::screenRecording, true);
    services.grant(Kind::screenRecording, false);  // granted once: re-approval
    WelcomeViewWidget& widget = showWizard();
    click(widget.setUpButton());
    finishAnimations();
    WelcomePermissionStepViewWidget& page = *widget.permissionsPage();

    PermissionCard* accessibility = page.card(Kind::accessibility);
    EXPECT_EQ(accessibility->badge()->symbol()->symbol(), "accessibility");
    EXPECT_EQ(accessibility->detailText()->text(), "Read text fields and caret position.");
    ASSERT_NE(accessibility->actionButton(), nullptr);
    EXPECT_EQ(accessibility->actionButton()->title(), "Open Card");
    EXPECT_FALSE(accessibility->doneBadge()->isVisible());
    PermissionCard* screen = page.card(Kind::screenRecording);
    EXPECT_EQ(screen->actionButton()->title(), "Re-approve");
    EXPECT_EQ(screen->detailText()->color(), MenuColor::orange);
    EXPECT_TRUE(screen->detailText()->text().startsWith("This access was granted before and is missing now."));

    // "Optional context" comes before the screen access card.
    PermissionGroupLabel* group = page.optionalGroupLabel();
    ASSERT_NE(group, nullptr);
    EXPECT_LT(group->y(), screen->y());
    EXPECT_GT(group->y(), page.card(Kind::inputMonitoring)->y());
    EXPECT_FALSE(page.navigation()->continueButton()->isEnabled());
    EXPECT_EQ(page.navigation()->continueButton()->toolTip(), "Grant all required permissions to continue.");
    EXPECT_TRUE(page.navigation()->backButton()->isEnabled());

    // Grants that the manager's own polling publishes.
    services.desktop.accessibility.setTrusted(true);
    services.desktop.eventTaps.setListenEventAccess(true);
    services.desktop.executor.advance(PermissionManager::pollInterval);
    settle();
    EXPECT_TRUE(accessibility->doneBadge()->isVisible());
    // Quillora turned accessibility on; X11 gives key access to every program without asking.
    EXPECT_EQ(accessibility->doneBadge()->title()->text(), "On");
    EXPECT_EQ(page.card(Kind::inputMonitoring)->doneBadge()->title()->text(), "Available");
    EXPECT_EQ(accessibility->actionButton(), nullptr);
    EXPECT_EQ(accessibility->badge()->symbol()->symbol(), "checkmark");
    EXPECT_EQ(accessibility->badge()->symbol()->color(), MenuColor::green);
    EXPECT_TRUE(page.navigation()->continueButton()->isEnabled());
    EXPECT_EQ(page.navigation()->continueButton()->toolTip(), "");
    EXPECT_EQ(screen->actionButton()->title(), "Re-approve") << "screen access never blocks";
}

TEST_F(OnboardingViewsTest, PermissionButtonsStartTheGuideFromTheirMeasuredFrameAndLeavingEndsIt)
{
    WelcomeViewWidget& widget = showWizard();
    click(widget.setUpButton());
    finishAnimations();
    WelcomePermissionStepViewWidget& page = *widget.permissionsPage();
    OnboardingButton* button = page.card(Kind::inputMonitoring)->actionButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(view_->permissionStep().actionButtonFrame(Kind::inputMonitoring), screenFrame(*button));

    click(button);
    bringSystemSettingsToFront();
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->permission, Kind::inputMonitoring);
    EXPECT_EQ(overlay()->frame, screenFrame(*button)) << "the launch's first frame";

    // "Keyboard" opens the keyboard link once, whatever the answer.
    services.urls.setAnswer(false);
    const std::size_t links = services.urls.openedURLs().size();
    click(page.nativeAutocompleteCard()->keyboardButton());
    ASSERT_EQ(services.urls.openedURLs().size(), links + 1);
    EXPECT_EQ(services.urls.openedURLs().back(), "x-apple.systempreferences:com.apple.Keyboard-Settings.extension");

    // The window closes while the panel shows: the panel goes and the guide is idle.
    widget.hide();
    settle();
    EXPECT_EQ(services.overlayWindows.liveCount(), 0u);
    EXPECT_FALSE(services.guidance->isTracking());
}

// --- Engine page -----------------------------------------------------------------------------

TEST_F(OnboardingViewsTest, TheEnginePageOpensANewCompactCatalogueUnderOpenSource)
{
    struct Made {
        EngineCatalogPanelFields fields;
        QWidget* view;
    };
    std::vector<Made> made;
    WelcomeViewWidget::Options options;
    options.makeCatalogView = [&made](const EngineCatalogPanelFields& fields, const auto&) {
        auto* view = new QLabel("catalogue");
        made.push_back({fields, view});
        return view;
    };
    services.settings->setSelectedEngine(Engine::hybridLocalCloud);
    services.setOnDeviceModelAvailable(false);
    grantRequired();
    WelcomeViewWidget& widget = showWizard(std::move(options));
    click(widget.setUpButton());
    click(widget.permissionsPage()->navigation()->continueButton());
    finishAnimations();
    EngineChoiceStepWidget& page = *widget.enginePage();
    EXPECT_EQ(view_->step(), WelcomeStep::chooseModel);
    EXPECT_EQ(page.cataloguePanel(), nullptr);
    EXPECT_FALSE(page.appleCard()->isEnabled());
    EXPECT_DOUBLE_EQ(page.appleCard()->thumbnail()->imageOpacity(), 0.55);
    EXPECT_EQ(page.appleCard()->subtitleText()->text(), "No on-device system model on Linux.");
    EXPECT_EQ(page.openSourceCard()->selectionMark()->symbol(), "circle");
    EXPECT_EQ(page.navigation()->continueButton()->toolTip(), "Add or download at least one model to continue.");

    // A click on the unavailable card does nothing.
    services.settingsDefaults.clearWrites();
    click(page.appleCard());
    EXPECT_TRUE(services.settingsDefaults.writtenKeys().empty());

    click(page.openSourceCard());
    EXPECT_EQ(services.settings->selectedEngine.value(), Engine::llamaOpenSource);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].fields.selectedModelFilename, services.runtimeModel->selectedModelFilename());
    ASSERT_NE(page.cataloguePanel(), nullptr);
    EXPECT_TRUE(page.isPanelAnimating());
    EXPECT_LT(page.panelOpacity(), 1.0);
    finishAnimations();
    EXPECT_FALSE(page.isPanelAnimating());
    EXPECT_DOUBLE_EQ(page.panelOpacity(), 1.0);
    EXPECT_EQ(page.catalogueView(), made[0].view);
    EXPECT_EQ(page.openSourceCard()->selectionMark()->symbol(), "checkmark.circle.fill");
    EXPECT_EQ(sizes.back(), (foundation::Size{820, 700}));

    // Away and back: with Reduce Motion the panel goes and comes at once, a new catalogue each time.
    services.appearance.setReduceMotion(true);
    services.settings->setSelectedEngine(Engine::openAICloud);
    settle();
    EXPECT_EQ(page.cataloguePanel(), nullptr);
    EXPECT_TRUE(page.navigation()->continueButton()->isEnabled());
    click(page.openSourceCard());
    EXPECT_FALSE(page.isPanelAnimating());
    EXPECT_DOUBLE_EQ(page.panelOpacity(), 1.0);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[1].view, made[0].view);

    // A download reaching the folder enables Continue at the next publish.
    services.placeDownloadedModel(OnboardingServicesFixture::firstCatalogueModel);
    settle();
    EXPECT_TRUE(page.navigation()->continueButton()->isEnabled());
}

// --- Done page and the wizard ----------------------------------------------------------------

// Without a network: the engine page opens at its top, shows where models go and why Continue
// waits, and a model put into the folder by hand is listed after Refresh and lets the user on.
TEST_F(OnboardingViewsTest, AModelAddedToTheFolderByHandIsListedAfterRefreshAndEnablesContinue)
{
    grantRequired();
    services.settings->setSelectedEngine(Engine::llamaOpenSource);
    WelcomeViewWidget::Options options;
    options.makeCatalogView = QtHostedViews::engineCatalogue(&services.urls);
    WelcomeViewWidget& widget = showWizard(std::move(options));
    widget.activateWindow();
    click(widget.setUpButton());
    finishAnimations();
    // The permissions page scrolled to its end, its Continue focused and pressed...
    QScrollBar* scroll = widget.contentPane()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << "the page is taller than the pane";
    scroll->setValue(scroll->maximum());
    OnboardingButton* onwards = widget.permissionsPage()->navigation()->continueButton();
    onwards->setFocus();
    click(onwards);
    finishAnimations();
    // ...the engine page opens at its top all the same; the focus goes to its bar, to Back while
    // Continue waits.
    EXPECT_EQ(scroll->value(), 0);
    WelcomeNavigationWidget* navigation = widget.enginePage()->navigation();
    if (QApplication::activeWindow() == &widget) {
        EXPECT_EQ(QApplication::focusWidget(), navigation->backButton());
    }
    auto* catalogue = dynamic_cast<DownloadableModelCatalogWidget*>(widget.enginePage()->catalogueView());
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(catalogue->folderPath()->text().toStdString(), catalogue->catalogue().folderText());
    EXPECT_TRUE(catalogue->folderRows().empty());
    EXPECT_FALSE(navigation->continueButton()->isEnabled());
    EXPECT_EQ(navigation->hint()->text(), "Add or download at least one model to continue.");
    EXPECT_TRUE(navigation->hint()->isVisibleTo(&widget)) << "said where it is seen, not only as a tooltip";

    services.placeModelByHand("my-own-model.gguf");
    click(catalogue->refreshButton());
    ASSERT_EQ(catalogue->folderRows().size(), 1u);
    EXPECT_EQ(catalogue->folderRows()[0]->presentation().displayName, "my-own-model");
    EXPECT_TRUE(catalogue->folderRows()[0]->statusLine()->text().startsWith("Installed"));
    EXPECT_EQ(catalogue->folderNote()->text(), "1 model is ready in the models folder.");
    EXPECT_TRUE(navigation->continueButton()->isEnabled());
    EXPECT_FALSE(navigation->hint()->isVisibleTo(&widget));
}

TEST_F(OnboardingViewsTest, TheWizardCountsItsStepsAnimatesThemAndFinishesOnTheLastPage)
{
    services.settings->setSelectedEngine(Engine::openAICloud);
    WelcomeViewWidget& widget = showWizard();
    EXPECT_EQ(sizes, (std::vector<foundation::Size>{WelcomeView::windowContentSize}));
    EXPECT_EQ(widget.counterLabel()->text(), "1 of 4");
    EXPECT_EQ(widget.minimumSize(), QSize(640, 420));

    click(widget.setUpButton());
    EXPECT_TRUE(widget.isAnimatingStep());
    EXPECT_LT(widget.contentOpacity(), 1.0);
    finishAnimations();
    EXPECT_FALSE(widget.isAnimatingStep());
    EXPECT_DOUBLE_EQ(widget.contentOpacity(), 1.0);
    EXPECT_EQ(widget.counterLabel()->text(), "2 of 4");

    services.appearance.setReduceMotion(true);
    grantRequired();
    click(widget.permissionsPage()->navigation()->continueButton());
    EXPECT_FALSE(widget.isAnimatingStep());
    EXPECT_EQ(widget.counterLabel()->text(), "3 of 4");
    EXPECT_EQ(widget.minimumSize(), QSize(640, 420));
    const struct {
        WelcomeStep step;
        std::string_view symbol;
        MenuColor color;
    } rows[] = {{WelcomeStep::welcome, "checkmark", MenuColor::secondaryLabel},
                {WelcomeStep::permissions, "checkmark", MenuColor::secondaryLabel},
                {WelcomeStep::chooseModel, "cpu", MenuColor::accent},
                {WelcomeStep::done, "checkmark.seal", MenuColor::secondaryLabel}};
    for (const auto& row : rows) {
        WelcomeStepRowWidget* shown = widget.sidebarRow(row.step);
        EXPECT_EQ(shown->shownSymbol(), row.symbol);
        EXPECT_EQ(shown->symbolColor(), MenuColors::color(row.color, shown->palette()));
    }

    click(widget.enginePage()->navigation()->continueButton());
    EXPECT_EQ(widget.counterLabel()->text(), "4 of 4");
    EXPECT_TRUE(widget.usageSentence()->text().endsWith(
        QString::fromStdString(" press " + services.settings->acceptanceKeyLabel.value() + " only when you want it.")));
    services.settings->acceptanceKeyLabel.set("F6");
    settle();
    EXPECT_TRUE(widget.usageSentence()->text().contains("press F6 only when you want it."));
    const QList<QWidget*> shown = widget.currentPage()->findChildren<QWidget*>();
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](QWidget* child) {
        return dynamic_cast<WelcomeNavigationWidget*>(child) != nullptr;
    })) << "no Back or Continue";
    EXPECT_EQ(widget.startButton()->title(), "Start Using Quillora");
    EXPECT_EQ(widget.startButton()->symbol(), "checkmark");
    click(widget.startButton());
    EXPECT_EQ(dismissals, 1);
}

TEST_F(OnboardingViewsTest, TheThemeAndAccessibilityPreferencesReachTheWizardsBackdrop)
{
    // Dark theme under a light desktop palette: the whole window is dark.
    services.settings->setAppearanceTheme(QuilloraAppearanceTheme::dark);
    WelcomeViewWidget& widget = showWizard();
    EXPECT_EQ(colorScheme(widget.palette()), ColorScheme::dark);
    EXPECT_EQ(colorScheme(widget.sidebarRow(WelcomeStep::done)->palette()), ColorScheme::dark);
    services.settings->setAppearanceTheme(QuilloraAppearanceTheme::system);
    settle();
    EXPECT_EQ(colorScheme(widget.palette()), ColorScheme::light);

    // The backdrop's look by scheme and transparency.
    const OnboardingBackdrop dark = OnboardingStyle::backdrop(ColorScheme::dark, false);
    const OnboardingBackdrop light = OnboardingStyle::backdrop(ColorScheme::light, false);
    EXPECT_DOUBLE_EQ(dark.wash[0].opacity, 0.08);
    EXPECT_DOUBLE_EQ(light.wash[0].opacity, 0.22);
    EXPECT_DOUBLE_EQ(OnboardingStyle::border(ColorScheme::dark)[0].opacity, 0.2);
    EXPECT_DOUBLE_EQ(OnboardingStyle::border(ColorScheme::light)[0].opacity, 0.45);
    const OnboardingBackdrop opaque = OnboardingStyle::backdrop(ColorScheme::light, true);
    EXPECT_EQ(opaque.base, (MenuGradientStop{MenuNamedColor::windowBackground, 1}));
    EXPECT_EQ(opaque.tint.opacity, 0);

    // With Reduce Transparency a corner under the wash is the window colour, opaque.
    services.appearance.setReduceTransparency(true);
    widget.update();
    settle();
    const QImage image = widget.grab().toImage();
    EXPECT_EQ(qAlpha(image.pixel(image.width() - 3, image.height() / 2)), 255);

    // A window smaller than its content scrolls the content pane.
    widget.resize(640, 420);
    settle();
    EXPECT_GT(widget.contentPane()->verticalScrollBar()->maximum(), 0);
}

// --- Reminder --------------------------------------------------------------------------------

TEST_F(OnboardingViewsTest, TheReminderShowsBothRequiredPermissionsAndItsButtonByTheGrants)
{
    PermissionReminderViewWidget& widget = showReminder();
    EXPECT_EQ(widget.width(), 540);
    EXPECT_EQ(widget.headerDetail()->text(),
              "Quillora needs these permissions to work.\nAllow turns them on; then restart the apps you type in.");
    struct Case {
        bool accessibility;
        bool inputMonitoring;
        bool screenRecording;
        QString bottom;
    };
    for (const Case& test : std::vector<Case>{{false, false, false, "I'll do this later"},
                                              {true, false, false, "I'll do this later"},
                                              {true, true, false, "Done"},
                                              {false, false, true, "I'll do this later"}}) {
        services.grant(Kind::accessibility, test.accessibility);
        services.grant(Kind::inputMonitoring, test.inputMonitoring);
        services.grant(Kind::screenRecording, test.screenRecording);
        settle();
        for (const auto& [kind, granted] : {std::pair{Kind::accessibility, test.accessibility},
                                            std::pair{Kind::inputMonitoring, test.inputMonitoring}}) {
            ReminderPermissionCard* card = widget.card(kind);
            EXPECT_EQ(card->doneMark()->isVisible(), granted);
            EXPECT_EQ(card->allowButton() != nullptr, !granted);
            EXPECT_EQ(card->badge()->tint(), granted ? MenuColor::green : MenuColor::orange);
        }
        EXPECT_EQ(widget.bottomButton()->title(), test.bottom);
    }
    click(widget.bottomButton());
    services.grant(Kind::accessibility, true);
    services.grant(Kind::inputMonitoring, true);
    settle();
    click(widget.bottomButton());
    EXPECT_EQ(dismissals, 2);
}

TEST_F(OnboardingViewsTest, TheRemindersAllowPassesItsMeasuredFrame)
{
    PermissionReminderViewWidget& widget = showReminder();
    OnboardingButton* allow = widget.card(Kind::accessibility)->allowButton();
    ASSERT_NE(allow, nullptr);
    EXPECT_EQ(reminder_->actionButtonFrame(Kind::accessibility), screenFrame(*allow));
    click(allow);
    bringSystemSettingsToFront();
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->frame, screenFrame(*allow));
}

TEST_F(OnboardingViewsTest, WithoutASettingsWindowEveryGrantButtonBringsTheStepsFromItself)
{
    // As on a desktop without a settings program: the privacy links open nothing.
    services.desktop.desktop.quit(services.systemSettings);
    services.urls.setAnswer(false);
    settle();
    const auto expectStepsFrom = [this](QAbstractButton* button, Kind kind) {
        ASSERT_NE(button, nullptr);
        const std::size_t made = services.overlayWindows.windows().size();
        click(button);
        ASSERT_EQ(services.overlayWindows.windows().size(), made + 1);
        EXPECT_EQ(overlay()->permission, kind);
        EXPECT_TRUE(overlay()->visible);
        EXPECT_EQ(overlay()->form, PermissionOverlayForm::steps);
        EXPECT_EQ(overlay()->frame, screenFrame(*button)) << "the launch's first frame";
        services.guidance->dismiss();
    };

    WelcomeViewWidget& widget = showWizard();
    click(widget.setUpButton());
    finishAnimations();
    for (const Kind kind : {Kind::accessibility, Kind::inputMonitoring, Kind::screenRecording}) {
        SCOPED_TRACE(std::string("onboarding ") + std::string(toRawValue(kind)));
        expectStepsFrom(widget.permissionsPage()->card(kind)->actionButton(), kind);
    }
    widget.hide();
    settle();

    PermissionReminderViewWidget& reminder = showReminder();
    for (const Kind kind : PermissionReminderView::permissions) {
        SCOPED_TRACE(std::string("reminder ") + std::string(toRawValue(kind)));
        expectStepsFrom(reminder.card(kind)->allowButton(), kind);
    }
}

// --- Screenshots -----------------------------------------------------------------------------

TEST_F(OnboardingViewsTest, ScreenshotsOfEveryStepAndTheReminderAreNotBlank)
{
    services.grant(Kind::screenRecording, true);
    services.grant(Kind::screenRecording, false);
    for (const bool dark : {false, true}) {
        const std::string scheme = dark ? "dark" : "light";
        services.settings->setAppearanceTheme(dark ? QuilloraAppearanceTheme::dark : QuilloraAppearanceTheme::light);
        services.grant(Kind::accessibility, false);
        services.grant(Kind::inputMonitoring, false);
        services.settings->setSelectedEngine(Engine::llamaOpenSource);
        WelcomeViewWidget& widget = showWizard();
        checkScreenshots(widget, "onboarding-welcome-" + scheme);
        click(widget.setUpButton());
        finishAnimations();
        checkScreenshots(widget, "onboarding-permissions-" + scheme);
        grantRequired();
        click(widget.permissionsPage()->navigation()->continueButton());
        finishAnimations();
        ASSERT_NE(widget.enginePage()->cataloguePanel(), nullptr);
        checkScreenshots(widget, "onboarding-engine-" + scheme);
        services.placeModelByHand("mine.gguf");
        services.runtimeManager->refreshAvailableModels();
        settle();
        click(widget.enginePage()->navigation()->continueButton());
        finishAnimations();
        ASSERT_EQ(view_->step(), WelcomeStep::done);
        checkScreenshots(widget, "onboarding-done-" + scheme);
        widget_.reset();
        std::filesystem::remove(services.runtimeFolder / "mine.gguf");
        services.runtimeManager->refreshAvailableModels();

        QApplication::setPalette(schemePalette(dark));
        services.grant(Kind::accessibility, false);
        services.grant(Kind::inputMonitoring, false);
        PermissionReminderViewWidget& reminder = showReminder();
        checkScreenshots(reminder, "reminder-missing-" + scheme);
        services.grant(Kind::accessibility, true);
        settle();
        checkScreenshots(reminder, "reminder-one-granted-" + scheme);
        services.grant(Kind::inputMonitoring, true);
        settle();
        checkScreenshots(reminder, "reminder-granted-" + scheme);
        reminderWidget_.reset();
        QApplication::setPalette(schemePalette(false));
    }
}

}  // namespace
}  // namespace quillora::testing
