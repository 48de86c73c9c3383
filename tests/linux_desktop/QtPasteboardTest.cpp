#include "platform/linux/QtPasteboard.h"

#include "support/desktop/DesktopSuite.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"
#include "support/linux/QtApplicationForTests.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <memory>
#include <optional>
#include <string>

namespace quillora::platform {
namespace {

using foundation::Bytes;
using testing::TestField;
using testing::TestFieldOptions;
using testing::TestFieldToolkit;
using testing::waitUntil;

QUILLORA_DESKTOP_SUITE(QtPasteboardTest, "--no-a11y --wm");
QUILLORA_DESKTOP_SUITE(QtPasteboardWithoutApplicationTest, "--no-a11y");

std::unique_ptr<TestField> startField(TestFieldToolkit toolkit)
{
    TestFieldOptions options;
    options.qtAccessibility = false;
    return TestField::start(toolkit, options);
}

// The bytes that the Qt field reports for a format after "clipboard".
std::optional<Bytes> reportedFormat(TestField& field, const std::string& format)
{
    const std::size_t before = field.lines().size();
    field.send("clipboard");
    if (!field.waitFor([&] { return field.lines().size() > before && field.lines().back() == "clipboard end"; })) {
        return std::nullopt;
    }
    const std::string prefix = "clipboard " + format + " ";
    for (std::size_t index = before; index < field.lines().size(); ++index) {
        const std::string& line = field.lines()[index];
        if (line.starts_with(prefix)) {
            const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(line.substr(prefix.size())));
            return Bytes(bytes.begin(), bytes.end());
        }
    }
    return std::nullopt;
}

Bytes pngBytes()
{
    QImage image(3, 2, QImage::Format_RGBA8888);
    image.fill(QColor(10, 200, 30, 255));
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(encoded.begin(), encoded.end());
}

class QtPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureX11QtApplication(); }

    QtPasteboard pasteboard;
};

TEST_F(QtPasteboardTest, WritesTextThatAnotherProgramPastes)
{
    auto field = startField(TestFieldToolkit::gtk);
    ASSERT_TRUE(pasteboard.clearContents());
    ASSERT_TRUE(pasteboard.setString("hello clipboard", Pasteboard::plainTextType));
    field->send("set multi ");
    field->send("focus multi");
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "multi"; }));
    testing::XTestKeyboard keyboard;
    keyboard.press("Control_L");
    keyboard.type("v");
    keyboard.release("Control_L");
    EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == "hello clipboard"; }))
        << field->text("multi").value_or("(none)");
}

TEST_F(QtPasteboardTest, WritesSeveralItemsAsOneThatRoundTripsByteForByte)
{
    auto reader = startField(TestFieldToolkit::qt);
    const std::string text = "zwei Typen — ✓";
    const Bytes png = pngBytes();
    ASSERT_TRUE(pasteboard.clearContents());
    ASSERT_TRUE(pasteboard.writeItems(
        {{{Pasteboard::plainTextType, Bytes(text.begin(), text.end())}}, {{Pasteboard::pngType, png}}}));

    EXPECT_EQ(reportedFormat(*reader, "text/plain;charset=utf-8"), Bytes(text.begin(), text.end()));
    EXPECT_EQ(reportedFormat(*reader, "image/png"), png);
    // Read back as one item.
    const auto items = pasteboard.items();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].at(Pasteboard::plainTextType), Bytes(text.begin(), text.end()));
    EXPECT_EQ(items[0].at(Pasteboard::pngType), png);
}

TEST_F(QtPasteboardTest, CountsEachClearEachWriteAndAnotherProgramsCopy)
{
    auto field = startField(TestFieldToolkit::gtk);
    const int64_t start = pasteboard.changeCount();
    ASSERT_TRUE(pasteboard.clearContents());
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    ASSERT_TRUE(pasteboard.setString("one", Pasteboard::plainTextType));
    EXPECT_EQ(pasteboard.changeCount(), start + 2);
    ASSERT_TRUE(pasteboard.writeItems({{{Pasteboard::pngType, pngBytes()}}}));
    EXPECT_EQ(pasteboard.changeCount(), start + 3);
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{Pasteboard::plainTextType, Pasteboard::pngType}));

    field->send("set single copied");
    field->send("select single 0 6");
    field->send("focus single");
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single"; }));
    testing::XTestKeyboard keyboard;
    keyboard.press("Control_L");
    keyboard.type("c");
    keyboard.release("Control_L");
    ASSERT_TRUE(waitUntil([&] { return pasteboard.plainText() == "copied"; }));
    ASSERT_TRUE(field->sync());
    EXPECT_EQ(pasteboard.changeCount(), start + 4);
}

TEST(QtPasteboardWithoutApplicationTest, RefusesWritesAndKeepsTheCount)
{
    ASSERT_EQ(QGuiApplication::instance(), nullptr);
    QtPasteboard pasteboard;
    const int64_t before = pasteboard.changeCount();
    EXPECT_FALSE(pasteboard.clearContents());
    EXPECT_FALSE(pasteboard.setString("text", Pasteboard::plainTextType));
    EXPECT_FALSE(pasteboard.writeItems({{{Pasteboard::plainTextType, Bytes{'a'}}}}));
    EXPECT_EQ(pasteboard.changeCount(), before);
}

}  // namespace
}  // namespace quillora::platform
