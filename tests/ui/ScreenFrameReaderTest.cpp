#include "menubar/views/ScreenFrameReader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "foundation/VirtualTimeExecutor.h"
#include "support/GeometryPrinting.h"
#include "ui/QtWidgetsApplicationForTests.h"

namespace quillora::testing {
namespace {

class ScreenFrameReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ensureQtWidgetsApplication(); }

    // The owner's state: starts as all zeros; every write is recorded.
    foundation::Rect frame{};
    std::vector<foundation::Rect> writes;
    ScreenFrameReader::Write write()
    {
        return [this](foundation::Rect measured) {
            writes.push_back(measured);
            frame = measured;
        };
    }

    foundation::VirtualTimeExecutor executor;
};

TEST_F(ScreenFrameReaderTest, AButtonNeverShownKeepsTheZeroRectangle)
{
    QWidget window;
    auto* button = new QPushButton("Grant", &window);
    ScreenFrameReader reader(button, write());
    button->resize(100, 30);
    button->move(10, 10);
    reader.update();
    settleQtEvents();
    executor.runUntilIdle();
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(frame, foundation::Rect{});
}

TEST_F(ScreenFrameReaderTest, AShownButtonReportsItsYUpRectangleOnTheNextTurn)
{
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(0, screenHeight - 50, 200, 50);
    auto* button = new QPushButton("Grant", &window);
    button->setGeometry(10, 0, 100, 30);
    new ScreenFrameReader(button, write());
    window.show();
    settleQtEvents();
    ASSERT_EQ(button->mapToGlobal(QPoint(0, 0)), QPoint(10, screenHeight - 50));
    EXPECT_TRUE(writes.empty()) << "never during the event that caused it";
    executor.runUntilIdle();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(frame, (foundation::Rect{10, 20, 100, 30}));

    // A move of the window moves the button on the screen.
    window.move(window.x() + 5, window.y() - 10);
    settleQtEvents();
    executor.runUntilIdle();
    EXPECT_EQ(frame, (foundation::Rect{15, 30, 100, 30}));
}

TEST_F(ScreenFrameReaderTest, AButtonMovedByContentGrowingAboveItReportsItsNewRectangle)
{
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 200, 200);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* above = new QWidget;
    above->setFixedHeight(20);
    column->addWidget(above);
    auto* button = new QPushButton("Allow");
    button->setFixedSize(100, 30);
    column->addWidget(button, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch();
    new ScreenFrameReader(button, write());
    window.show();
    settleQtEvents();
    executor.runUntilIdle();
    const foundation::Rect before = frame;

    above->setFixedHeight(60);
    settleQtEvents();
    executor.runUntilIdle();
    EXPECT_EQ(frame.x, before.x);
    EXPECT_EQ(frame.y, before.y - 40) << "y up: moving down lowers y";
    EXPECT_EQ(frame.width, 100);
}

TEST_F(ScreenFrameReaderTest, AnOwnerThatIgnoresAnEqualRectangleSettlesAfterOneRound)
{
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(40, 40, 200, 60);
    auto* button = new QPushButton("Grant", &window);
    button->setGeometry(10, 10, 100, 30);
    ScreenFrameReader* reader = nullptr;
    int ownerUpdates = 0;
    // The owner updates (and with it the reader) only when the rectangle changed.
    const auto owner = [&](foundation::Rect measured) {
        writes.push_back(measured);
        if (measured == frame) {
            return;
        }
        frame = measured;
        ++ownerUpdates;
        reader->update();
    };
    reader = new ScreenFrameReader(button, owner);
    window.show();
    settleQtEvents();
    executor.runUntilIdle();
    EXPECT_EQ(ownerUpdates, 1);
    ASSERT_GE(writes.size(), 2U);
    EXPECT_EQ(writes.back(), writes.front()) << "the report after the update repeats the rectangle";
    const std::size_t settled = writes.size();
    executor.runUntilIdle();
    EXPECT_EQ(writes.size(), settled);
}

}  // namespace
}  // namespace quillora::testing
