#include "context/ClipboardContextProvider.h"

#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedPasteboard.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using platform::PasteboardBitmap;
using platform::PasteboardImage;
using platform::ScriptedPasteboard;

PasteboardImage imageOf(int64_t width, int64_t height)
{
    return {static_cast<double>(width) / 2, static_cast<double>(height) / 2, {{width, height, {}}}};
}

class ClipboardContextProviderTest : public ::testing::Test {
protected:
    foundation::VirtualTimeExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    ScriptedPasteboard pasteboard;
    // What the recognizer reads from images, by pixel width; it takes one second.
    std::map<int64_t, std::optional<std::string>> recognizedText;
    int recognitions = 0;
    ClipboardContextProvider provider{pasteboard, [this](PasteboardBitmap bitmap) {
                                          ++recognitions;
                                          return recognize(recognizedText[bitmap.pixelsWide]);
                                      }};

    static foundation::Task<std::optional<std::string>> recognize(std::optional<std::string> text)
    {
        co_await foundation::sleepFor(1);
        co_return text;
    }

    void copyImage(PasteboardImage image, std::vector<std::string> types = {"public.png"})
    {
        pasteboard.setContents({std::move(types), std::nullopt, std::move(image), {}});
    }
};

TEST_F(ClipboardContextProviderTest, CopiedTextWinsOverAnImageAndStartsNoRecognition)
{
    pasteboard.setContents({{"public.utf8-plain-text", "public.png"}, "  Quarterly report\n", imageOf(10, 10), {}});
    EXPECT_EQ(provider.currentContext(), "Quarterly report");
    executor.advance(2);
    EXPECT_EQ(recognitions, 0);
    EXPECT_EQ(provider.changeCount(), pasteboard.changeCount());
}

TEST_F(ClipboardContextProviderTest, ImageIsDescribedUntilItsRecognisedTextArrivesOncePerChange)
{
    recognizedText[1200] = "Invoice   42\n\nDue   Friday";
    pasteboard.setContents({{"public.tiff", "public.png"}, " \n ", imageOf(1200, 800), {}});
    EXPECT_EQ(provider.currentContext(), "Image (PNG, 1200x800 px)");
    EXPECT_EQ(provider.currentContext(), "Image (PNG, 1200x800 px)");
    executor.advance(1);
    EXPECT_EQ(provider.currentContext(), "Invoice 42\nDue Friday");
    EXPECT_EQ(recognitions, 1);
}

TEST_F(ClipboardContextProviderTest, ImageWithoutTextKeepsItsDescriptionUntilThePasteboardChanges)
{
    copyImage(imageOf(300, 200));
    EXPECT_EQ(provider.currentContext(), "Image (PNG, 300x200 px)");
    executor.advance(5);
    EXPECT_EQ(provider.currentContext(), "Image (PNG, 300x200 px)");
    EXPECT_EQ(recognitions, 1);
}

TEST_F(ClipboardContextProviderTest, ANewCopyDropsTheLateResultOfTheOldOne)
{
    recognizedText[300] = "Old screenshot text";
    recognizedText[640] = "New screenshot text";
    copyImage(imageOf(300, 200));
    provider.currentContext();
    executor.advance(0.5);
    copyImage(imageOf(640, 480), {"public.jpeg"});
    EXPECT_EQ(provider.currentContext(), "Image (JPEG, 640x480 px)");
    executor.advance(1);
    EXPECT_EQ(provider.currentContext(), "New screenshot text");
    EXPECT_EQ(recognitions, 2);
}

TEST_F(ClipboardContextProviderTest, ResultForAChangedPasteboardIsNotStored)
{
    recognizedText[300] = "Screenshot text";
    copyImage(imageOf(300, 200));
    provider.currentContext();
    pasteboard.setContents({{"public.utf8-plain-text"}, "copied text", std::nullopt, {}});
    executor.advance(2);
    EXPECT_EQ(provider.cachedImageText(), std::nullopt);
}

TEST_F(ClipboardContextProviderTest, DescriptionsFallBackFromPixelsToPointsToTheTypeName)
{
    struct Case {
        PasteboardImage image;
        std::optional<std::string> type;
        const char* description;
    };
    const std::vector<Case> cases{
        {{10, 10, {{2, 2, {}}, {1200, 800, {}}, {800, 1200, {}}}}, "PNG", "Image (PNG, 1200x800 px)"},
        {{99.5, 40.4, {{0, 0, {}}}}, "GIF", "Image (GIF, 100x40 pt)"},
        {{0, 0, {}}, "HEIC", "Image (HEIC)"},
        {{0.4, 30, {}}, std::nullopt, "Image"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipboardContextProvider::imageDescription(c.image, c.type), c.description);
    }
}

TEST_F(ClipboardContextProviderTest, CopiedFilesGiveImageDescriptionsWithTheirNames)
{
    pasteboard.setImageFile("/home/ann/photo.jpg", imageOf(640, 480));
    struct Case {
        std::vector<std::string> files;
        std::optional<std::string> context;
    };
    const std::vector<Case> cases{
        {{"/home/ann/notes.txt", "/home/ann/photo.jpg"}, "Image (JPG, 640x480 px): photo.jpg"},
        {{"/home/ann/broken.png"}, "Image file: broken.png"},
        {{"/home/ann/notes.txt"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        pasteboard.setContents({{}, std::nullopt, std::nullopt, c.files});
        EXPECT_EQ(provider.currentContext(), c.context);
    }
    EXPECT_EQ(recognitions, 0);
}

TEST_F(ClipboardContextProviderTest, PasswordManagerCopiesAndSecretsNeverLeaveTheProvider)
{
    for (const char* marker : {ScriptedPasteboard::concealedType, ScriptedPasteboard::transientType}) {
        pasteboard.setContents({{"public.utf8-plain-text", marker}, "correct horse battery staple", std::nullopt, {}});
        EXPECT_EQ(provider.currentContext(), std::nullopt);
    }
    pasteboard.setContents(
        {{"public.utf8-plain-text"}, "key: sk-proj-abcdefghijklmnopqrstuvwxyz0123456789", std::nullopt, {}});
    const std::optional<std::string> context = provider.currentContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->find("sk-proj-"), std::string::npos);
    EXPECT_NE(context->find("redacted credential"), std::string::npos);
}

}  // namespace
}  // namespace quillora
