#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>
#include <string>
#include <vector>

#include "settings/views/FlowBoxLayout.h"
#include "settings/views/TagBubbleWidget.h"
#include "settings/views/TagsInputWidget.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"
#include <QToolButton>

namespace quillora::testing {
namespace {

// Types into the field as the keyboard would, one key press per character.
void typeText(QLineEdit* field, const QString& text)
{
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &press);
    }
}

void pressReturn(QLineEdit* field)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(field, &press);
}

class SettingsTagsInputWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureQtWidgetsApplication();
        editor = std::make_unique<TagsInputWidget>(
            [this] { return tags; }, [this](const std::vector<std::string>& list) { tags = list; }, "Add a rule");
        editor->resize(320, 120);
        editor->show();
        settleQtEvents();
    }

    std::vector<std::string> tags;
    std::unique_ptr<TagsInputWidget> editor;
};

TEST_F(SettingsTagsInputWidgetTest, TypingACommaOrReturnAddsABubbleAndEmptiesTheField)
{
    EXPECT_EQ(editor->field()->placeholderText(), "Add a rule");
    EXPECT_FALSE(editor->bubbleArea()->isVisible()) << "no bubbles without tags";

    typeText(editor->field(), "one,");
    EXPECT_EQ(tags, std::vector<std::string>{"one"});
    EXPECT_EQ(editor->field()->text(), "");
    typeText(editor->field(), "  ");
    pressReturn(editor->field());
    EXPECT_EQ(editor->field()->text(), "");
    typeText(editor->field(), "two");
    pressReturn(editor->field());
    EXPECT_EQ(tags, (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(editor->bubbles().size(), 2U);
    EXPECT_TRUE(editor->bubbleArea()->isVisible());
    EXPECT_EQ(editor->bubbles()[1]->text(), "two");

    // Leaving the field commits nothing and keeps its text.
    typeText(editor->field(), "half");
    editor->field()->clearFocus();
    settleQtEvents();
    EXPECT_EQ(editor->field()->text(), "half");
    EXPECT_EQ(tags.size(), 2U);
    checkScreenshots(*editor, "settings-tags-input");
}

TEST_F(SettingsTagsInputWidgetTest, RemovingTheLastBubbleHidesTheBubbleArea)
{
    tags = {"only"};
    editor->refresh();
    ASSERT_EQ(editor->bubbles().size(), 1U);
    TagBubbleWidget* bubble = editor->bubbles()[0];
    EXPECT_EQ(bubble->removeControlOpacity(), 0.6);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(bubble, &enter);
    EXPECT_EQ(bubble->removeControlOpacity(), 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bubble, &leave);
    EXPECT_EQ(bubble->removeControlOpacity(), 0.6);

    bubble->removeButton()->click();
    settleQtEvents();
    EXPECT_TRUE(tags.empty());
    EXPECT_TRUE(editor->bubbles().empty());
    EXPECT_FALSE(editor->bubbleArea()->isVisible());
}

// A child of a fixed ideal size.
class Fixed final : public QWidget {
public:
    explicit Fixed(QSize size) : size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

TEST_F(SettingsTagsInputWidgetTest, TheFlowLayoutWrapsItsChildrenAndGrowsInHeightForANarrowerWidth)
{
    QWidget container;
    auto* layout = new FlowBoxLayout(&container, 8);
    for (int index = 0; index < 3; ++index) {
        layout->addWidget(new Fixed({60, 20}));
    }
    EXPECT_EQ(layout->heightForWidth(300), 20);
    EXPECT_EQ(layout->heightForWidth(130), 48);
    EXPECT_EQ(layout->heightForWidth(60), 76);
    layout->setGeometry(QRect(5, 5, 130, 48));
    EXPECT_EQ(layout->itemAt(1)->geometry(), QRect(73, 5, 60, 20));
    EXPECT_EQ(layout->itemAt(2)->geometry(), QRect(5, 33, 60, 20));
}

}  // namespace
}  // namespace quillora::testing
