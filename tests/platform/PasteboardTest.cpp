#include "platform/sim/ScriptedPasteboard.h"

#include <gtest/gtest.h>

namespace quillora::platform {
namespace {

foundation::Bytes bytes(std::initializer_list<std::uint8_t> values) { return foundation::Bytes(values); }

TEST(PasteboardTest, ItemsRoundTripByteForByteAndEveryClearAndWriteCountsOnce)
{
    ScriptedPasteboard pasteboard;
    const std::vector<PasteboardItem> items{
        {{Pasteboard::plainTextType, foundation::utf8Bytes("caf\u00E9")},
         {"public.html", foundation::utf8Bytes("<b>")}},
        {{Pasteboard::pngType, bytes({0x89, 0x50, 0x00, 0xFF})}, {"com.example.private", bytes({})}},
    };
    ASSERT_TRUE(pasteboard.clearContents());
    EXPECT_EQ(pasteboard.changeCount(), 1);
    ASSERT_TRUE(pasteboard.writeItems(items));
    EXPECT_EQ(pasteboard.changeCount(), 2);
    EXPECT_EQ(pasteboard.items(), items);
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{"public.html", Pasteboard::plainTextType,
                                                            "com.example.private", Pasteboard::pngType}));
    EXPECT_EQ(pasteboard.plainText(), "caf\u00E9");

    ASSERT_TRUE(pasteboard.setString("replaced", Pasteboard::plainTextType));
    EXPECT_EQ(pasteboard.changeCount(), 3);
    EXPECT_EQ(pasteboard.stringForType(Pasteboard::plainTextType), "replaced");
    EXPECT_EQ(pasteboard.items()[1], items[1]) << "a string goes on the first item";

    ASSERT_TRUE(pasteboard.clearContents());
    ASSERT_TRUE(pasteboard.setString("new", Pasteboard::plainTextType));
    EXPECT_EQ(pasteboard.changeCount(), 5);
    EXPECT_EQ(pasteboard.items(),
              (std::vector<PasteboardItem>{{{Pasteboard::plainTextType, foundation::utf8Bytes("new")}}}));
}

TEST(PasteboardTest, ARefusedWriteChangesNeitherContentsNorCount)
{
    ScriptedPasteboard pasteboard;
    pasteboard.setContents({{Pasteboard::plainTextType}, "mine", std::nullopt, {}});
    const std::vector<PasteboardItem> before = pasteboard.items();
    pasteboard.setRefusesWrites(true);
    EXPECT_FALSE(pasteboard.setString("theirs", Pasteboard::plainTextType));
    EXPECT_FALSE(pasteboard.writeItems({{{Pasteboard::plainTextType, foundation::utf8Bytes("theirs")}}}));
    EXPECT_FALSE(pasteboard.clearContents());
    EXPECT_EQ(pasteboard.items(), before);
    EXPECT_EQ(pasteboard.changeCount(), 1);
    EXPECT_EQ(pasteboard.plainText(), "mine");
}

TEST(PasteboardTest, ACopiedImageHasNoTextAndSurvivesBeingReadAndWrittenBack)
{
    ScriptedPasteboard pasteboard;
    const PasteboardImage image{64, 32, {{128, 64, std::vector<std::uint8_t>(128 * 64 * 4, 7)}}};
    pasteboard.setContents({{Pasteboard::pngType, Pasteboard::tiffType}, std::nullopt, image, {}});
    EXPECT_EQ(pasteboard.plainText(), std::nullopt);
    EXPECT_EQ(pasteboard.stringForType(Pasteboard::plainTextType), std::nullopt);
    EXPECT_EQ(pasteboard.image(), image);

    const std::vector<PasteboardItem> saved = pasteboard.items();
    ASSERT_TRUE(pasteboard.clearContents());
    EXPECT_EQ(pasteboard.image(), std::nullopt);
    ASSERT_TRUE(pasteboard.writeItems(saved));
    EXPECT_EQ(pasteboard.image(), image);

    ASSERT_TRUE(pasteboard.clearContents());
    ASSERT_TRUE(pasteboard.writeItems({{{Pasteboard::pngType, bytes({0x89, 0x50})}}}));
    EXPECT_EQ(pasteboard.image(), std::nullopt) << "bytes of another origin are not this pasteboard's images";
}

TEST(PasteboardTest, CopiedFilesAreItemsOfFileURLs)
{
    ScriptedPasteboard pasteboard;
    pasteboard.setContents({{}, std::nullopt, std::nullopt, {"/home/ann/My photo.jpg", "/tmp/100%.png"}});
    ASSERT_EQ(pasteboard.items().size(), 2U);
    EXPECT_EQ(pasteboard.stringForType(Pasteboard::fileURLType), "file:///home/ann/My%20photo.jpg");
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{Pasteboard::fileURLType});
    EXPECT_EQ(pasteboard.filePaths(), (std::vector<std::string>{"/home/ann/My photo.jpg", "/tmp/100%.png"}));
}

}  // namespace
}  // namespace quillora::platform
