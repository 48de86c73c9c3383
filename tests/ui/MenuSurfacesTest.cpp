#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include "menubar/MenuSurfaceStyle.h"
#include "menubar/views/MenuBarModeSurface.h"
#include "menubar/views/MenuBarPresentationObserver.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuPainters.h"
#include "menubar/views/MenuSectionCard.h"
#include "platform/sim/InMemoryDesktopAppearance.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora::testing {
namespace {

// A content of a given ideal size.
class SizedContent final : public QWidget {
public:
    explicit SizedContent(QSize ideal) : ideal_(ideal) {}
    QSize sizeHint() const override { return ideal_; }
    void grow(int height)
    {
        ideal_.rheight() += height;
        updateGeometry();
    }

private:
    QSize ideal_;
};

class MenuSurfacesTest : public ::testing::Test {
protected:
    void SetUp() override { ensureQtWidgetsApplication(); }

    platform::InMemoryDesktopAppearance appearance;
    platform::DesktopAppearance::Install install{appearance};
};

TEST_F(MenuSurfacesTest, TheSurfaceTakesItsModesWidthPaddingAndRadius)
{
    struct Case {
        MenuBarDisplayMode mode;
        QSize size;
        int padding;
        int contentWidth;
        double radius;
    };
    for (const Case c : {Case{MenuBarDisplayMode::minimal, {282, 120}, 10, 262, 20},
                         Case{MenuBarDisplayMode::detailed, {392, 128}, 14, 364, 26}}) {
        auto* content = new SizedContent({200, 100});
        MenuBarModeSurface surface(
            c.mode, [] {}, content);
        EXPECT_EQ(surface.size(), c.size);
        EXPECT_EQ(content->geometry(), QRect(c.padding, c.padding, c.contentWidth, 100));
        EXPECT_DOUBLE_EQ(surface.metrics().cornerRadius, c.radius);
    }
    auto* wide = new SizedContent({900, 40});
    MinimalMenuBarView minimal([] {}, wide);
    EXPECT_EQ(minimal.size(), QSize(282, 60)) << "whatever the width of the content";
    EXPECT_EQ(DetailedMenuBarView([] {}, new SizedContent({1, 1})).mode(), MenuBarDisplayMode::detailed);
}

TEST_F(MenuSurfacesTest, ACardPadsItsContentFillsTheWidthAndKeepsRoomForItsShadow)
{
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new SizedContent({100, 30});
    auto* card = new MenuSectionCard(content);
    layout->addWidget(card);
    column.resize(364, card->sizeHint().height());
    column.show();
    settleQtEvents();

    EXPECT_EQ(card->width(), 364);
    const QRectF outline = card->outlineRect();
    EXPECT_EQ(QRectF(content->geometry()).left(), outline.left() + 12);
    EXPECT_GE(QRectF(content->geometry()).top(), outline.top() + 12);
    const QMarginsF room = MenuPainters::shadowMargins(MenuSurfaceStyle::cardShadow(ColorScheme::dark));
    EXPECT_GE(outline.left(), room.left());
    EXPECT_GE(card->height() - outline.bottom(), room.bottom());
    EXPECT_EQ(outline.width(), 364 - outline.left() - (card->width() - outline.right()));
}

TEST_F(MenuSurfacesTest, TheResolvedColoursFollowTheTables)
{
    const QPalette dark = schemePalette(true);
    const QPalette light = schemePalette(false);
    const QRectF box(0, 0, 100, 100);
    const QGradientStops rim =
        MenuPainters::diagonalGradient(box, MenuSurfaceStyle::surfaceRim(ColorScheme::dark), dark).stops();
    ASSERT_EQ(rim.size(), 2);
    EXPECT_NEAR(rim[0].second.alphaF(), 0.22, 0.005);
    EXPECT_EQ(rim[0].second.rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(MenuSurfaceStyle::surfaceRim(ColorScheme::dark)[1], (MenuGradientStop{MenuNamedColor::separator, 0.20}));
    EXPECT_NEAR(rim[1].second.alphaF(), MenuColors::color(MenuColor::separator, dark).alphaF() * 0.20, 0.005);
    EXPECT_DOUBLE_EQ(MenuSurfaceStyle::cardShadow(ColorScheme::dark).opacity, 0.15);
    EXPECT_DOUBLE_EQ(MenuSurfaceStyle::cardShadow(ColorScheme::light).opacity, 0.05);
    const QGradientStops sheen =
        MenuPainters::diagonalGradient(box, MenuSurfaceStyle::surfaceSheen(ColorScheme::light), light).stops();
    ASSERT_EQ(sheen.size(), 3);
    EXPECT_NEAR(sheen[1].second.alphaF(), 0.06, 0.005);
    EXPECT_EQ(sheen[1].second.rgb(), light.color(QPalette::Highlight).rgb());
}

// The surface drawn alone, on a transparent image.
QImage renderAlone(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST_F(MenuSurfacesTest, ReduceTransparencyMakesTheInsideOpaqueAndStillDrawsSheenAndRim)
{
    for (const bool reduce : {false, true}) {
        appearance.setReduceTransparency(reduce);
        MenuBarModeSurface surface(
            MenuBarDisplayMode::minimal, [] {}, new SizedContent({200, 100}));
        surface.setPalette(schemePalette(false));
        const QImage image = renderAlone(surface);
        // Inside the outline, away from the corners.
        int opaque = 0;
        int inside = 0;
        for (int y = 20; y < image.height() - 20; y += 5) {
            for (int x = 20; x < image.width() - 20; x += 5) {
                ++inside;
                opaque += image.pixelColor(x, y).alpha() == 255 ? 1 : 0;
            }
        }
        EXPECT_EQ(opaque == inside, reduce);
        // The sheen: the top-leading corner is lighter than the bottom-trailing one.
        EXPECT_GT(image.pixelColor(25, 25).lightness(),
                  image.pixelColor(image.width() - 25, image.height() - 25).lightness());
        // The rim: the edge differs from the inside next to it.
        EXPECT_NE(image.pixelColor(image.width() / 2, 0), image.pixelColor(image.width() / 2, 3));
        // Outside the rounded corner nothing is drawn.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    }
}

TEST_F(MenuSurfacesTest, Screenshots)
{
    for (const bool reduce : {false, true}) {
        appearance.setReduceTransparency(reduce);
        for (const bool dark : {false, true}) {
            for (const MenuBarDisplayMode mode : {MenuBarDisplayMode::minimal, MenuBarDisplayMode::detailed}) {
                auto* content = new QWidget;
                auto* column = new QVBoxLayout(content);
                column->setContentsMargins(0, 0, 0, 0);
                column->addWidget(new QLabel("Quillora"));
                column->addWidget(new MenuSectionCard(new QLabel("Autocomplete timing")));
                MenuBarModeSurface surface(
                    mode, [] {}, content);
                surface.setPalette(schemePalette(dark));
                surface.setAttribute(Qt::WA_TranslucentBackground);
                const std::string name = std::string("surface-") + std::string(toRawValue(mode)) + "-" +
                                         (dark ? "dark" : "light") + (reduce ? "-reduce-transparency" : "");
                checkScreenshots(surface, name);
            }
        }
    }
}

// --- Presentation ---------------------------------------------------------------------------------

class PresentationTest : public MenuSurfacesTest {
protected:
    void TearDown() override { settleQtEvents(); }

    int presented = 0;
};

TEST_F(PresentationTest, ShowingAndEveryLaterActivationPresent)
{
    QWidget window;
    auto* content = new SizedContent({200, 100});
    new MenuBarModeSurface(
        MenuBarDisplayMode::minimal, [this] { ++presented; }, content, &window);
    EXPECT_EQ(presented, 0);
    window.show();
    settleQtEvents();
    EXPECT_GE(presented, 1);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));

    const int afterShow = presented;
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    EXPECT_EQ(presented, afterShow + 1) << "no de-duplication";
    QApplication::sendEvent(&window, &activate);
    EXPECT_EQ(presented, afterShow + 2);

    window.hide();
    const int hidden = presented;
    QApplication::sendEvent(&window, &activate);
    EXPECT_EQ(presented, hidden) << "a hidden window is not presented";
}

TEST_F(PresentationTest, ASurfaceBuiltIntoAVisibleWindowPresentsOnceShownThere)
{
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(100, 100);
    window.show();
    settleQtEvents();
    auto* surface = new MenuBarModeSurface(
        MenuBarDisplayMode::detailed, [this] { ++presented; }, new SizedContent({200, 100}), &window);
    EXPECT_EQ(presented, 0);
    surface->show();
    settleQtEvents();
    EXPECT_GE(presented, 1);
    EXPECT_EQ(surface->presentationObserver()->observedWindow(), &window);
}

TEST_F(PresentationTest, ItFollowsAChangeOfWindowAndLeavesTheOldOneAlone)
{
    QWidget first;
    QWidget second;
    auto* surface = new MenuBarModeSurface(
        MenuBarDisplayMode::minimal, [this] { ++presented; }, new SizedContent({200, 100}), &first);
    first.show();
    second.show();
    settleQtEvents();
    surface->setParent(&second);
    surface->show();
    settleQtEvents();
    EXPECT_EQ(surface->presentationObserver()->observedWindow(), &second);
    EXPECT_EQ(second.size(), QSize(282, 120));

    QEvent activate(QEvent::WindowActivate);
    const int before = presented;
    QApplication::sendEvent(&first, &activate);
    EXPECT_EQ(presented, before);
    QApplication::sendEvent(&second, &activate);
    EXPECT_EQ(presented, before + 1);

    delete surface;
    QApplication::sendEvent(&second, &activate);
    EXPECT_EQ(presented, before + 1);
}

TEST_F(PresentationTest, TheWindowFollowsTheContentKeepingItsTopEdge)
{
    QWidget window;
    auto* content = new SizedContent({200, 100});
    auto* surface = new MenuBarModeSurface(
        MenuBarDisplayMode::minimal, [] {}, content, &window);
    window.move(300, 200);
    window.show();
    settleQtEvents();
    ASSERT_EQ(window.size(), QSize(282, 120));
    const int top = window.geometry().top();

    content->grow(30);
    settleQtEvents();
    EXPECT_EQ(surface->size(), QSize(282, 150));
    EXPECT_EQ(window.size(), QSize(282, 150));
    EXPECT_EQ(window.geometry().top(), top);

    // An unchanged size sets no geometry.
    struct GeometryCounter final : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Resize || event->type() == QEvent::Move ? 1 : 0;
            return false;
        }
    } counter;
    window.installEventFilter(&counter);
    content->grow(0);
    QEvent request(QEvent::LayoutRequest);
    QApplication::sendEvent(surface, &request);
    settleQtEvents();
    EXPECT_EQ(counter.count, 0);
    window.removeEventFilter(&counter);
}

TEST_F(PresentationTest, WithoutAWindowOrWithAZeroSizedSurfaceNothingIsResized)
{
    // The surface as its own window: nothing else to fit.
    auto* content = new SizedContent({200, 100});
    MenuBarModeSurface alone(
        MenuBarDisplayMode::minimal, [this] { ++presented; }, content);
    content->grow(30);
    QEvent request(QEvent::LayoutRequest);
    QApplication::sendEvent(&alone, &request);
    EXPECT_EQ(alone.size(), QSize(282, 150));
    EXPECT_EQ(presented, 0) << "never shown";

    // A zero-sized observer leaves the window alone.
    QWidget window;
    window.resize(50, 50);
    auto* holder = new QWidget(&window);
    auto* observer = new MenuBarPresentationObserver([] {}, holder);
    observer->resize(0, 0);
    window.show();
    settleQtEvents();
    EXPECT_EQ(observer->observedWindow(), &window);
    EXPECT_EQ(window.size(), QSize(50, 50));
}

}  // namespace
}  // namespace quillora::testing
