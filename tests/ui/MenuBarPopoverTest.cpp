#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "core/SuggestionSettingsModel.h"
#include "menubar/views/LineLimitedLabel.h"
#include "menubar/views/MenuBarExtra.h"
#include "menubar/views/MenuBarModeSurface.h"
#include "menubar/views/MenuBarStatusLabelViewWidget.h"
#include "menubar/views/MenuBarViewWidget.h"
#include "menubar/views/MenuContentWidgets.h"
#include "menubar/views/MenuRows.h"
#include "menubar/views/MenuSectionCard.h"
#include "menubar/views/MenuViewParts.h"
#include "menubar/views/SwitchToggle.h"
#include "menubar/views/TrayItem.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/sim/InMemoryDesktopAppearance.h"
#include "support/GeometryPrinting.h"
#include "support/MenuBarViewFixture.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora::testing {
namespace {

using foundation::Rect;
using Permission = QuilloraPermissionKind;

// A tray item on the offscreen platform, which has no system tray: the test says whether there
// is a tray and where the icon lies, and clicks it.
class FakeTrayItem final : public TrayItem {
public:
    bool isSystemTrayAvailable() const override { return available; }
    void setIcon(const QIcon& newIcon) override { icon = newIcon; }
    void setToolTip(const QString& newToolTip) override { toolTip = newToolTip; }
    void setVisible(bool shown) override { visible = shown; }
    QRect geometry() const override { return iconGeometry; }
    void click() const { activated(); }

    bool available = true;
    QIcon icon;
    QString toolTip;
    bool visible = false;
    QRect iconGeometry;
};

// The timing card of a ready local model after one suggestion.
AutocompleteTimingCard readyTimingCard()
{
    return {.status = {.kind = MenuBarStatusKind::ready,
                       .symbol = "checkmark.circle.fill",
                       .tint = MenuTint::green,
                       .title = "READY",
                       .detailHeading = "Loaded",
                       .detail = MenuText{"tiny", 1, ""}},
            .summary = "debounce 15ms · AX 3ms · gen 120ms · dropped 1"};
}

class MenuBarPopoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureQtWidgetsApplication();
        desktopPalette_ = QApplication::palette();
        QApplication::setPalette(schemePalette(false));
    }
    // The other suites draw in the desktop's own palette.
    void TearDown() override { QApplication::setPalette(desktopPalette_); }
    void settle()
    {
        settleQtEvents();
        f.executor.runUntilIdle();
        settleQtEvents();
    }

    platform::InMemoryDesktopAppearance appearance;
    platform::DesktopAppearance::Install appearanceInstall{appearance};
    MenuBarViewFixture f;

private:
    QPalette desktopPalette_;
};

// --- Rows -----------------------------------------------------------------------------------

TEST_F(MenuBarPopoverTest, AToggleRowShowsTheBindingAndFlippingOnlyWritesIt)
{
    bool stored = true;
    std::vector<bool> writes;
    bool refuses = false;
    MenuToggleRow row(
        "Clipboard", "Optional local clipboard context, and a detail far too long for the row", "doc.on.clipboard",
        [&] { return stored; },
        [&](bool value) {
            writes.push_back(value);
            if (!refuses) {
                stored = value;
            }
        });
    row.resize(340, row.sizeHint().height());
    EXPECT_EQ(row.title()->text(), "Clipboard");
    EXPECT_EQ(row.detail()->maximumLines(), 1);
    EXPECT_EQ(row.detail()->shownLines(200).size(), 1);
    EXPECT_TRUE(row.detail()->shownLines(200).front().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(row.toggle()->isChecked());

    row.toggle()->click();
    EXPECT_EQ(writes, std::vector<bool>{false});
    EXPECT_FALSE(row.toggle()->isChecked());

    refuses = true;
    row.toggle()->click();
    EXPECT_EQ(writes, (std::vector<bool>{false, true}));
    EXPECT_FALSE(row.toggle()->isChecked()) << "shows what the binding reads back";
}

TEST_F(MenuBarPopoverTest, APermissionRowShowsItsStatusAndGrantHandsOnOnlyAMeasuredFrame)
{
    std::vector<std::optional<Rect>> calls;
    PermissionRowWidget row("Accessibility", true, [&](std::optional<Rect> frame) { calls.push_back(frame); });
    EXPECT_EQ(row.statusSymbol()->symbol(), "checkmark.circle.fill");
    EXPECT_EQ(row.statusSymbol()->tint(), MenuTint::green);
    EXPECT_TRUE(row.grantButton()->isHidden());

    row.setGranted(false);
    EXPECT_EQ(row.statusSymbol()->symbol(), "xmark.circle");
    EXPECT_EQ(row.statusSymbol()->tint(), MenuTint::orange);
    EXPECT_FALSE(row.grantButton()->isHidden());
    EXPECT_EQ(row.grantButton()->text(), "Grant");

    struct Case {
        Rect measured;
        std::optional<Rect> handed;
    };
    const std::vector<Case> cases = {
        {Rect{}, std::nullopt},
        {Rect{40, 500, 0, 18}, std::nullopt},
        {Rect{40, 500, 44, 0}, std::nullopt},
        {Rect{40, 500, 44, 18}, Rect{40, 500, 44, 18}},
        {Rect{-30, 890, 44, 18}, Rect{-30, 890, 44, 18}},
    };
    for (const Case& c : cases) {
        row.row().actionButtonFrame = c.measured;
        row.grantButton()->click();
    }
    ASSERT_EQ(calls.size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(calls[index], cases[index].handed) << index;
    }
}

TEST_F(MenuBarPopoverTest, GrantOnAShownRowHandsOnTheFrameTheReaderMeasured)
{
    std::vector<std::optional<Rect>> calls;
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(&window);
    auto* row = new PermissionRowWidget("Keyboard access", false, [&](auto frame) { calls.push_back(frame); });
    layout->addWidget(row);
    window.setGeometry(100, 100, 300, 60);
    window.show();
    row->grantButton()->click();
    EXPECT_EQ(calls.back(), std::nullopt) << "before any report";

    settle();
    const Rect measured = row->row().actionButtonFrame;
    ASSERT_FALSE(measured.isEmpty());
    row->grantButton()->click();
    EXPECT_EQ(calls.back(), measured);
}

TEST_F(MenuBarPopoverTest, TheNoticeReadsItsTextAndAllowCallsItsActionOnEveryClick)
{
    int calls = 0;
    ScreenContextPermissionNotice notice([&] { ++calls; });
    EXPECT_EQ(notice.label()->text(), "Screen context is paused.");
    EXPECT_EQ(notice.allowButton()->text(), "Allow");
    for (int click = 0; click < 3; ++click) {
        notice.allowButton()->click();
    }
    EXPECT_EQ(calls, 3);
}

// --- Contents -------------------------------------------------------------------------------

TEST_F(MenuBarPopoverTest, CompactGrantAsksForTheShownPermissionWithoutFrame)
{
    f.settings.setMenuBarDisplayMode(MenuBarDisplayMode::minimal);
    f.accessibilityGranted.set(false);
    f.inputMonitoringGranted.set(false);
    auto view = f.makeView();
    CompactMenuContentWidget content(*view);
    EXPECT_EQ(content.permissionName()->text(), "Accessibility");
    content.grantButton()->click();

    f.accessibilityGranted.set(true);
    content.refresh();
    EXPECT_EQ(content.permissionName()->text(), "Keyboard access");
    content.grantButton()->click();
    EXPECT_EQ(f.requests, (decltype(f.requests){{Permission::accessibility, std::nullopt},
                                                {Permission::inputMonitoring, std::nullopt}}));

    EXPECT_EQ(content.moreMenu()->toolTip(), "More");
    EXPECT_EQ(content.moreMenu()->menu()->actions().size(), 7);
    EXPECT_TRUE(content.moreMenu()->text().isEmpty());
}

TEST_F(MenuBarPopoverTest, DetailedNoticeSettingsAndPermissionRowsThatKeepTheirFrame)
{
    f.settings.setMenuBarDisplayMode(MenuBarDisplayMode::detailed);
    f.settings.setScreenContextEnabled(true);
    f.accessibilityGranted.set(false);
    auto view = f.makeView();
    DetailedMenuContentWidget content(*view);
    EXPECT_FALSE(content.notice()->isHidden());
    EXPECT_EQ(content.switches()[3]->detail()->text(), "Off until screen access is allowed");
    content.notice()->allowButton()->click();
    content.settingsButton()->click();
    EXPECT_EQ(f.settingsOpened, 1);
    EXPECT_EQ(content.moreMenu()->text(), "More");
    EXPECT_EQ(content.moreMenu()->menu()->actions().size(), 6);

    ASSERT_EQ(content.permissionRows().size(), 2u);
    PermissionRowWidget* accessibility = content.permissionRows()[0];
    accessibility->row().actionButtonFrame = Rect{30, 40, 44, 18};
    f.screenRecordingGranted.set(true);
    content.refresh();
    EXPECT_TRUE(content.notice()->isHidden());
    EXPECT_EQ(content.switches()[3]->detail()->text(), "Optional visible context");
    ASSERT_EQ(content.permissionRows().front(), accessibility) << "the row keeps its identity";
    accessibility->grantButton()->click();

    // Both granted: the card goes; when it comes back its rows start from the zero rectangle.
    f.accessibilityGranted.set(true);
    content.refresh();
    EXPECT_TRUE(content.permissionCard()->isHidden());
    f.inputMonitoringGranted.set(false);
    content.refresh();
    ASSERT_EQ(content.permissionRows().size(), 2u);
    EXPECT_EQ(content.permissionRows()[0]->row().actionButtonFrame, Rect{});
    EXPECT_TRUE(content.permissionRows()[0]->grantButton()->isHidden());
    content.permissionRows()[1]->grantButton()->click();

    EXPECT_EQ(f.requests, (decltype(f.requests){{Permission::screenRecording, std::nullopt},
                                                {Permission::accessibility, Rect{30, 40, 44, 18}},
                                                {Permission::inputMonitoring, std::nullopt}}));
}

TEST_F(MenuBarPopoverTest, TheTimingCardShowsTheSummaryUnderItsAccessibleName)
{
    AutocompleteTimingCardWidget card;
    card.apply(readyTimingCard());
    EXPECT_FALSE(card.statusRow()->heading()->isHidden());
    EXPECT_EQ(card.statusRow()->detail()->text(), "tiny");
    EXPECT_EQ(card.summary()->text(), "debounce 15ms · AX 3ms · gen 120ms · dropped 1");
    EXPECT_EQ(card.summary()->accessibleName(), "Autocomplete timing");
    EXPECT_EQ(card.summary()->maximumLines(), 2);

    card.apply({.status = {.kind = MenuBarStatusKind::failed,
                           .symbol = "xmark.octagon.fill",
                           .tint = MenuTint::red,
                           .title = "FAILED",
                           .detail = MenuText{"Model crashed.", 3, "Model crashed."}}});
    EXPECT_TRUE(card.summary()->isHidden());
    EXPECT_TRUE(card.statusRow()->heading()->isHidden());
    EXPECT_EQ(card.statusRow()->detail()->maximumLines(), 3);
    EXPECT_EQ(card.statusRow()->detail()->toolTip(), "Model crashed.");
}

// --- Popover and tray -----------------------------------------------------------------------

class MenuBarExtraTest : public MenuBarPopoverTest {
protected:
    void SetUp() override
    {
        MenuBarPopoverTest::SetUp();
        f.settings.setMenuBarDisplayMode(MenuBarDisplayMode::minimal);
        view = f.makeView();
        auto item = std::make_unique<FakeTrayItem>();
        tray = item.get();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        tray->iconGeometry = QRect(screen.center().x() - 11, screen.top(), 22, 22);
        extra = std::make_unique<MenuBarExtra>(*view, std::move(item),
                                               [this](std::string_view line) { logged.emplace_back(line); });
    }
    void TearDown() override
    {
        extra.reset();
        settle();
        MenuBarPopoverTest::TearDown();
    }

    std::unique_ptr<MenuBarView> view;
    FakeTrayItem* tray = nullptr;
    std::unique_ptr<MenuBarExtra> extra;
    std::vector<std::string> logged;
};

TEST_F(MenuBarExtraTest, EveryPresentationRefreshesTheGrantsSoAFreshGrantShows)
{
    f.accessibilityGranted.set(false);
    settle();
    bool grantedOnTheDesktop = false;
    // The permission manager's refresh reads the desktop at once.
    auto operations = f.operations();
    int refreshes = 0;
    operations.refreshPermissions = [&] {
        ++refreshes;
        f.accessibilityGranted.set(grantedOnTheDesktop);
    };
    MenuBarView freshView(f.viewSources(), operations, f.urls);
    auto item = std::make_unique<FakeTrayItem>();
    FakeTrayItem* freshTray = item.get();
    MenuBarExtra freshExtra(freshView, std::move(item));

    grantedOnTheDesktop = true;
    freshTray->click();
    settle();
    EXPECT_GE(refreshes, 1);
    auto* compact = dynamic_cast<CompactMenuContentWidget*>(freshExtra.body()->content());
    ASSERT_NE(compact, nullptr);
    EXPECT_TRUE(compact->permissionCard()->isHidden()) << "shown as granted without the poll";

    const int afterShow = refreshes;
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(freshExtra.popup(), &activate);
    EXPECT_EQ(refreshes, afterShow + 1);
    freshExtra.closePopover();
}

TEST_F(MenuBarExtraTest, SwitchingToDetailedWhileOpenSwapsTheSurfaceAndTheLabelGainsItsBadge)
{
    tray->click();
    settle();
    EXPECT_EQ(extra->body()->surface()->width(), 282);
    EXPECT_TRUE(tray->toolTip.isEmpty()) << "minimal";
    const int refreshes = f.permissionRefreshes;

    auto* compact = dynamic_cast<CompactMenuContentWidget*>(extra->body()->content());
    ASSERT_NE(compact, nullptr);
    compact->moreMenu()->menu()->actions()[4]->trigger();
    settle();
    EXPECT_EQ(f.defaults.stringValue("quilloraMenuBarDisplayMode"), "detailed");
    EXPECT_TRUE(extra->isPopoverShown());
    EXPECT_EQ(extra->body()->surface()->mode(), MenuBarDisplayMode::detailed);
    EXPECT_EQ(extra->body()->surface()->width(), 392);
    EXPECT_NE(dynamic_cast<DetailedMenuContentWidget*>(extra->body()->content()), nullptr);
    EXPECT_GT(f.permissionRefreshes, refreshes) << "the new surface came on screen";
    EXPECT_FALSE(extra->label()->badge()->isHidden());
    EXPECT_EQ(tray->toolTip, "Quillora is ready.");
}

TEST_F(MenuBarExtraTest, TheDarkThemeMakesThePopoverDarkUnderALightDesktop)
{
    ASSERT_EQ(colorScheme(QApplication::palette()), ColorScheme::light);
    f.settings.setAppearanceTheme(QuilloraAppearanceTheme::dark);
    tray->click();
    settle();
    EXPECT_EQ(colorScheme(extra->body()->palette()), ColorScheme::dark);
    EXPECT_EQ(colorScheme(extra->body()->content()->palette()), ColorScheme::dark);
    f.settings.setAppearanceTheme(QuilloraAppearanceTheme::system);
    settle();
    EXPECT_EQ(colorScheme(extra->body()->palette()), ColorScheme::light);
}

TEST_F(MenuBarExtraTest, PublishesRebuildOnceWhileShownAndNothingWhileHidden)
{
    tray->click();
    settle();
    const int shown = extra->body()->refreshCount();
    for (int64_t i = 0; i < 100; ++i) {
        f.diagnostics.set(SuggestionPipelineDiagnostics{.generationMilliseconds = i});
    }
    settle();
    EXPECT_EQ(extra->body()->refreshCount(), shown + 1);

    extra->closePopover();
    settle();
    for (int64_t i = 0; i < 100; ++i) {
        f.diagnostics.set(SuggestionPipelineDiagnostics{.generationMilliseconds = i});
    }
    settle();
    EXPECT_EQ(extra->body()->refreshCount(), shown + 1);
    EXPECT_TRUE(extra->body()->isStale());

    extra->showPopover();
    settle();
    EXPECT_EQ(extra->body()->refreshCount(), shown + 2);
    EXPECT_FALSE(extra->body()->isStale());
}

TEST_F(MenuBarExtraTest, ClicksEscapeAndCloseToggleThePopupWhoseClassNameSaysStatusItem)
{
    EXPECT_TRUE(extra->hasSystemTray());
    EXPECT_TRUE(tray->visible);
    EXPECT_FALSE(tray->icon.isNull());
    EXPECT_NE(std::string(extra->popup()->metaObject()->className()).find("StatusItem"), std::string::npos);

    tray->click();
    settle();
    EXPECT_TRUE(extra->isPopoverShown());
    tray->click();
    settle();
    EXPECT_FALSE(extra->isPopoverShown());

    tray->click();
    settle();
    QTest::keyClick(extra->popup(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(extra->isPopoverShown());

    tray->click();
    settle();
    extra->closePopover();
    EXPECT_FALSE(extra->isPopoverShown());

    tray->click();
    settle();
    QTest::keyClick(extra->body()->content(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(f.application.isTerminated());
}

TEST_F(MenuBarExtraTest, AClickOutsideClosesThePopupAndTheSameClickOnTheIconDoesNotReopenIt)
{
    QWidget elsewhere;
    elsewhere.setGeometry(tray->iconGeometry);
    elsewhere.show();
    settle();
    tray->click();
    settle();
    ASSERT_TRUE(extra->isPopoverShown());
    QTest::mouseClick(extra->popup(), Qt::LeftButton, {}, extra->popup()->mapFromGlobal(tray->iconGeometry.center()));
    settle();
    EXPECT_FALSE(extra->isPopoverShown());
    tray->click();
    settle();
    EXPECT_FALSE(extra->isPopoverShown()) << "the closing click itself";

    f.executor.advance(MenuBarExtra::reopenGuardSeconds);
    tray->click();
    settle();
    EXPECT_TRUE(extra->isPopoverShown());
    extra->closePopover();
}

TEST_F(MenuBarExtraTest, ThePopupLiesBelowAnIconAtTheTopAboveOneAtTheBottomAndInsideTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QRect available(0, 0, 1000, 770);
    const QSize size(282, 300);
    struct Case {
        const char* name;
        QRect icon;
        QRect expected;
    };
    const std::vector<Case> cases = {
        {"top", QRect(489, 0, 22, 22), QRect(359, 22, 282, 300)},
        {"bottom", QRect(489, 775, 22, 22), QRect(359, 470, 282, 300)},
        {"top right corner", QRect(980, 0, 20, 20), QRect(718, 20, 282, 300)},
        {"bottom left corner", QRect(0, 780, 20, 20), QRect(0, 470, 282, 300)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(statusItemPopupGeometry(size, c.icon, screen, available), c.expected) << c.name;
    }

    tray->click();
    settle();
    const QRect popup = extra->popup()->geometry();
    EXPECT_EQ(popup.top(), tray->iconGeometry.bottom() + 1);
    EXPECT_LE(std::abs(popup.center().x() - tray->iconGeometry.center().x()), 1);
    extra->closePopover();

    // No geometry from the tray: at the pointer.
    tray->iconGeometry = QRect();
    const QPoint pointer = QGuiApplication::primaryScreen()->geometry().center() + QPoint(-50, -100);
    QCursor::setPos(pointer);
    if (QCursor::pos() != pointer) {
        GTEST_SKIP() << "the platform does not move the pointer";
    }
    tray->click();
    settle();
    EXPECT_EQ(extra->popup()->geometry().top(), pointer.y() + 1);
    EXPECT_LE(std::abs(extra->popup()->geometry().center().x() - pointer.x()), 1);
}

TEST_F(MenuBarExtraTest, WithoutASystemTrayNothingIsShownAndOneLineIsLogged)
{
    auto item = std::make_unique<FakeTrayItem>();
    item->available = false;
    FakeTrayItem* none = item.get();
    std::vector<std::string> lines;
    MenuBarExtra trayless(*view, std::move(item), [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_FALSE(trayless.hasSystemTray());
    EXPECT_FALSE(none->visible);
    none->click();
    settle();
    EXPECT_FALSE(trayless.isPopoverShown());
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(logged.empty());
}

// --- Screenshots ----------------------------------------------------------------------------

TEST_F(MenuBarPopoverTest, Screenshots)
{
    struct Fixture {
        const char* name;
        std::function<void(MenuBarViewFixture&)> arrange;
    };
    const std::vector<Fixture> fixtures = {
        {"missing-permissions",
         [](MenuBarViewFixture& s) {
             s.accessibilityGranted.set(false);
             s.inputMonitoringGranted.set(false);
         }},
        {"local-ready",
         [](MenuBarViewFixture& s) {
             s.latestExternalApplication.set(FocusedApplicationIdentity{"Mail", "com.apple.mail"});
             s.diagnostics.set(SuggestionPipelineDiagnostics{.focusRefreshMilliseconds = 3,
                                                             .generationMilliseconds = 120,
                                                             .debounceMilliseconds = 15,
                                                             .staleResultDropCount = 1});
         }},
        {"hybrid-without-key",
         [](MenuBarViewFixture& s) {
             s.settings.setSelectedEngine(SuggestionEngineKind::hybridLocalCloud);
             s.settings.setScreenContextEnabled(true);
         }},
    };
    for (const bool dark : {false, true}) {
        QApplication::setPalette(schemePalette(dark));
        const std::string scheme = dark ? "dark" : "light";
        for (const Fixture& fixture : fixtures) {
            for (const MenuBarDisplayMode mode : {MenuBarDisplayMode::minimal, MenuBarDisplayMode::detailed}) {
                MenuBarViewFixture s;
                s.settings.setMenuBarDisplayMode(mode);
                fixture.arrange(s);
                auto screenshotView = s.makeView();
                MenuBarViewWidget body(*screenshotView);
                body.adjustSize();
                checkScreenshots(body,
                                 std::string("popover-") + toRawValue(mode).data() + "-" + fixture.name + "-" + scheme);
            }
        }
        std::vector<std::unique_ptr<QWidget>> rows;
        rows.push_back(std::make_unique<MenuToggleRow>(
            "Low Power", "Slower wake, lower battery impact", "leaf", [] { return true; }, [](bool) {}));
        rows.push_back(std::make_unique<PermissionRowWidget>("Accessibility", true, [](auto) {}));
        rows.push_back(std::make_unique<PermissionRowWidget>("Keyboard access", false, [](auto) {}));
        rows.push_back(std::make_unique<ScreenContextPermissionNotice>([] {}));
        auto timing = std::make_unique<AutocompleteTimingCardWidget>();
        timing->apply(readyTimingCard());
        rows.push_back(std::move(timing));
        const std::vector<std::string> names = {"toggle-row", "permission-row-granted", "permission-row-missing",
                                                "screen-context-notice", "timing-card"};
        for (std::size_t index = 0; index < rows.size(); ++index) {
            rows[index]->resize(364, rows[index]->sizeHint().height());
            checkScreenshots(*rows[index], "menu-" + names[index] + "-" + scheme);
        }
    }
}

}  // namespace
}  // namespace quillora::testing
