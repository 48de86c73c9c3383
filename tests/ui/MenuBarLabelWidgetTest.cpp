#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPalette>

#include "menubar/views/MenuBarGlyphView.h"
#include "menubar/views/MenuBarStatusLabelViewWidget.h"
#include "menubar/views/MenuColors.h"
#include "support/MenuBarServicesFixture.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora::testing {
namespace {

const char* schemeName(bool dark) { return dark ? "dark" : "light"; }

class MenuBarLabelWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { ensureQtWidgetsApplication(); }

    MenuBarServicesFixture services;
};

// Pixels close to the colour, within a small tolerance for antialiasing.
int countNear(const QImage& image, const QRect& area, const QColor& color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) < 12 && std::abs(pixel.green() - color.green()) < 12 &&
                std::abs(pixel.blue() - color.blue()) < 12 && pixel.alpha() > 200) {
                ++count;
            }
        }
    }
    return count;
}

TEST_F(MenuBarLabelWidgetTest, TheGlyphReadsQBesideAThinBar)
{
    MenuBarGlyphView glyph;
    glyph.resize(glyph.sizeHint());
    EXPECT_EQ(std::string(MenuBarGlyphView::letter), "Q");
    EXPECT_EQ(glyph.barRect().size(), QSizeF(1.5, 13));
    EXPECT_DOUBLE_EQ(glyph.barRect().left(), glyph.letterRect().right() + 1);
    EXPECT_NEAR(glyph.barRect().center().y(), glyph.letterRect().center().y(), 0.5);
    for (const bool dark : {false, true}) {
        glyph.setPalette(schemePalette(dark));
        const auto [single, doubled] = checkScreenshots(glyph, std::string("glyph-") + schemeName(dark));
        // The bar is drawn in the primary colour, at its place.
        const QRect bar = QRectF(glyph.barRect().topLeft() * 2, glyph.barRect().size() * 2).toAlignedRect();
        EXPECT_GT(countNear(doubled, bar.adjusted(0, 4, 0, -4), schemePalette(dark).color(QPalette::WindowText)), 10);
    }
}

TEST_F(MenuBarLabelWidgetTest, TheDetailedRowShowsTheWordInItsColourAndCarriesTheTooltip)
{
    struct Case {
        const char* name;
        MenuBarDisplayMode mode;
        bool failed;
        const char* word;
        const char* tooltip;
    };
    const std::vector<Case> cases = {
        {"minimal-ready", MenuBarDisplayMode::minimal, false, nullptr, ""},
        {"minimal-failed", MenuBarDisplayMode::minimal, true, nullptr, ""},
        {"detailed-ready", MenuBarDisplayMode::detailed, false, "READY", "Quillora is ready."},
        {"detailed-failed", MenuBarDisplayMode::detailed, true, "FAILED", "The model file is damaged."},
    };
    for (const Case& c : cases) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + " " + schemeName(dark));
            MenuBarServicesFixture f;
            f.settings.setMenuBarDisplayMode(c.mode);
            if (c.failed) {
                f.runtimeState.set(RuntimeBootstrapState::failed("The model file is damaged."));
            }
            MenuBarStatusLabelViewWidget label(f.sources());
            label.setPalette(schemePalette(dark));
            label.ensurePolished();
            label.adjustSize();
            EXPECT_EQ(label.toolTip().toStdString(), c.tooltip);
            EXPECT_EQ(label.badge()->isVisibleTo(&label), c.word != nullptr);
            if (c.word != nullptr) {
                EXPECT_EQ(label.badge()->text().toStdString(), c.word);
                const QColor expected = MenuColors::color(
                    c.failed ? MenuBarStatusColorRole::red : MenuBarStatusColorRole::green, label.palette());
                EXPECT_EQ(label.badge()->palette().color(QPalette::WindowText), expected);
                EXPECT_GT(label.width(), label.glyph()->width() + 4);
            }
            checkScreenshots(label, std::string("label-") + c.name + "-" + schemeName(dark));
        }
    }
}

TEST_F(MenuBarLabelWidgetTest, TheLabelRedrawsOnTheTurnAfterAPublish)
{
    services.settings.setMenuBarDisplayMode(MenuBarDisplayMode::detailed);
    MenuBarStatusLabelViewWidget label(services.sources());
    EXPECT_EQ(label.badge()->text(), "READY");
    services.runtimeState.set(RuntimeBootstrapState::loading("Loading..."));
    EXPECT_EQ(label.badge()->text(), "READY");
    services.executor.runUntilIdle();
    EXPECT_EQ(label.badge()->text(), "LOADING");
    EXPECT_EQ(label.toolTip(), "Loading...");
}

TEST_F(MenuBarLabelWidgetTest, TheTrayIconCarriesABadgeDotInTheDetailedMode)
{
    struct Case {
        const char* name;
        MenuBarDisplayMode mode;
        RuntimeBootstrapState state;
    };
    const std::vector<Case> cases = {
        {"detailed-ready", MenuBarDisplayMode::detailed, RuntimeBootstrapState::idle()},
        {"detailed-working", MenuBarDisplayMode::detailed, RuntimeBootstrapState::loading("Loading...")},
        {"detailed-failed", MenuBarDisplayMode::detailed, RuntimeBootstrapState::failed("Broken.")},
        {"minimal", MenuBarDisplayMode::minimal, RuntimeBootstrapState::idle()},
    };
    for (const Case& c : cases) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + " " + schemeName(dark));
            MenuBarServicesFixture f;
            f.settings.setMenuBarDisplayMode(c.mode);
            f.runtimeState.set(c.state);
            MenuBarStatusLabelViewWidget label(f.sources());
            label.setPalette(schemePalette(dark));
            const auto [single, doubled] = checkScreenshots(
                [&label](double ratio) { return label.trayIcon(22, ratio).toImage(); }, QSize(22, 22),
                label.palette().color(QPalette::Window), std::string("tray-") + c.name + "-" + schemeName(dark));
            const QColor green = MenuColors::color(MenuBarStatusColorRole::green, label.palette());
            const QColor orange = MenuColors::color(MenuBarStatusColorRole::orange, label.palette());
            const QColor red = MenuColors::color(MenuBarStatusColorRole::red, label.palette());
            const QRect dotArea(doubled.width() / 2, doubled.height() / 2, doubled.width() / 2, doubled.height() / 2);
            const bool detailed = c.mode == MenuBarDisplayMode::detailed;
            const RuntimeBootstrapState::Kind kind = c.state.kind();
            // The dot takes the kind's colour: a model that loads is no failure.
            EXPECT_EQ(countNear(doubled, dotArea, green) > 20, detailed && kind == RuntimeBootstrapState::Kind::idle);
            EXPECT_EQ(countNear(doubled, dotArea, orange) > 20,
                      detailed && kind == RuntimeBootstrapState::Kind::loading);
            EXPECT_EQ(countNear(doubled, dotArea, red) > 20, detailed && kind == RuntimeBootstrapState::Kind::failed);
            EXPECT_EQ(label.trayToolTip(), label.toolTip());
        }
    }
}

}  // namespace
}  // namespace quillora::testing
